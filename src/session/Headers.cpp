// Header retrieval: "top n 0" for every row, filling From, Subject and Date.
#include "session/MailSession.h"

#include "decode/DateTimeDecode.h"
#include "decode/Exceptions.h"
#include "decode/MIMEDecode.h"
#include "decode/Text.h"

namespace vellmo {

void MailSession::StartHeaders()
{
    s.HeadersPending = false;
    ReportStatus("Retrieving headers...");
    ProgressStart(w.RowCount());
    s.RowCursor = 0;
    NextHeader();
}

void MailSession::NextHeader()
{
    ++s.RowCursor;
    if (s.RowCursor > w.RowCount()) {
        FinishListing();
        return;
    }
    SetBusy(opTop);
    ProgressStep();
    SendCommand("top " + w.Row(s.RowCursor - 1).caption + " 0");
}

void MailSession::HeaderLine(const std::string &line)
{
    SetBusy(opTopData);
    if (line == ".") {
        NextHeader();
        return;
    }
    const std::int32_t row = s.RowCursor - 1;
    if (row < 0 || row >= w.RowCount())
        return;
    // A header line that does not decode leaves its column as it was.
    try {
        const std::string name = GetToken(line, 1, ':');
        if (name == "From")
            w.SetRowSubItem(row, MessageRow::From, DecodeHeaderText(line.size() > 6 ? line.substr(6) : std::string()));
        else if (name == "Subject")
            w.SetRowSubItem(row, MessageRow::Subject, DecodeHeaderText(line.size() > 9 ? line.substr(9) : std::string()));
        else if (name == "Date")
            w.SetRowSubItem(row, MessageRow::Date, w.DateTimeText(ParseHeaderDate(line.size() > 6 ? line.substr(6) : std::string())));
    } catch (const Exception &) {
    }
}

void MailSession::CheckBoxHdrClick()
{
    if (s.Connected && w.HeadersChecked() && s.HeadersPending && s.PendingOp == opIdle && w.RowCount() > 0)
        StartHeaders();
}

} // namespace vellmo
