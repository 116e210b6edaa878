// Message retrieval: "retr n" into a reader window of its own.
#include "session/MailSession.h"

#include "decode/Text.h"

namespace vellmo {

void MailSession::ButtonReadClick()
{
    if (s.PendingOp != opIdle)
        return;
    const std::vector<std::int32_t> selected = w.SelectedRows();
    if (!selected.empty())
        StartRetrieve(selected.front());
}

void MailSession::ListViewDblClick()
{
    if (s.Connected)
        ButtonReadClick();
}

void MailSession::StartRetrieve(std::int32_t row)
{
    const MessageRow message = w.Row(row);
    ReportStatus("Retrieving message " + message.caption + "...");
    ProgressStart(TextToInt(message.subItems[MessageRow::Size]));
    s.Reader = w.CreateReader();
    w.SetReaderCaption(s.Reader, "Message " + message.caption);
    SetBusy(opRetr);
    SendCommand("retr " + message.caption);
}

void MailSession::ShowReader()
{
    w.ShowReader(s.Reader);
    SetBusy(opRetrData);
}

void MailSession::MessageLine(const std::string &line)
{
    SetBusy(opRetrData);
    // Only a line that is exactly "." ends the message; a doubled leading dot is unstuffed.
    if (line == ".") {
        RetrieveDone();
        return;
    }
    const bool stuffed = line.size() >= 2 && line[0] == '.' && line[1] == '.';
    const std::string text = stuffed ? line.substr(1) : line;
    w.AppendReaderLine(s.Reader, text);
    ProgressStepBy(static_cast<std::int32_t>(text.size()) + 2);
}

void MailSession::RetrieveDone()
{
    SetIdle();
    ProgressHide();
    ReportStatus("Done");
}

} // namespace vellmo
