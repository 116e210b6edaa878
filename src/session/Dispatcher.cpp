// The response dispatcher and the first steps of every session: greeting, login, stat, list.
#include "session/MailSession.h"

#include "decode/Exceptions.h"
#include "decode/Text.h"

namespace vellmo {

namespace {

bool LoggedOp(SessionOp op)
{
    switch (op) {
    case opGreeting:
    case opUser:
    case opPass:
    case opStat:
    case opRetr:
    case opDele:
    case opQuit:
        return true;
    default:
        return false;
    }
}

} // namespace

void MailSession::HandleLine(const std::string &line)
{
    if (LoggedOp(s.PendingOp))
        LogLine("<Server> " + line);

    switch (s.PendingOp) {
    case opListData:
        ListLine(line);
        return;
    case opTopData:
        HeaderLine(line);
        return;
    case opRetrData:
        MessageLine(line);
        return;
    default:
        break;
    }

    const std::string word = GetToken(line, 1, ' ');
    if (word == "+OK") {
        switch (s.PendingOp) {
        case opGreeting: SendUser(); break;
        case opUser: SendPass(); break;
        case opPass: SendStat(); break;
        case opStat: HandleStat(line); break;
        case opList: SetBusy(opListData); break;
        case opTop: SetBusy(opTopData); break;
        case opRetr: ShowReader(); break;
        case opDele: DeleteReplied(); break;
        case opQuit: ReportStatus("Changes applied"); break;
        default: break;
        }
    } else if (word == "-ERR") {
        // Only the login reports a refusal; any other operation waits for the watchdog.
        if (s.PendingOp == opUser)
            InvalidUser();
        else if (s.PendingOp == opPass)
            InvalidPass();
    }
}

void MailSession::SendUser()
{
    ReportStatus("Logging in...");
    ProgressStart(2);
    ProgressStep();
    SetBusy(opUser);
    SendCommand("user " + w.FieldText(Field::User));
}

void MailSession::SendPass()
{
    ProgressStep();
    SetBusy(opPass);
    SendCommand("pass " + w.FieldText(Field::Pass));
}

void MailSession::SendStat()
{
    ReportStatus("Checking messages...");
    SendCommand("stat");
    SetBusy(opStat);
}

void MailSession::SendList()
{
    SendCommand("list");
    SetBusy(opList);
}

void MailSession::HandleStat(const std::string &line)
{
    try {
        s.Remaining = TextToInt(GetToken(line, 2, ' '));
    } catch (const EConvertError &e) {
        // A count we cannot read ends the operation; the connection stays usable.
        SetIdle();
        ProgressHide();
        ReportError(e.what());
        return;
    }
    if (s.Remaining < 1) {
        // An empty mailbox: rows of an earlier connection must not be counted as its messages.
        w.ClearRows();
        SetIdle();
        ProgressHide();
        ReportMessageCount();
        return;
    }
    ProgressStart(s.Remaining);
    s.HeadersPending = true;
    s.DeletesPending = false;
    w.SetButtonEnabled(Button::Delete, true);
    w.SetButtonEnabled(Button::Read, true);
    w.ClearRows();
    SendList();
    SetBusy(opList);
}

void MailSession::ListLine(const std::string &line)
{
    SetBusy(opListData);
    if (line == ".") {
        EndOfList();
        return;
    }
    ProgressStep();
    MessageRow row;
    row.caption = GetToken(line, 1, ' ');
    row.subItems[MessageRow::Size] = GetToken(line, 2, ' ');
    row.subItems[MessageRow::From] = "-";
    row.subItems[MessageRow::Subject] = "-";
    row.subItems[MessageRow::Date] = "-";
    w.AddRow(row);
}

void MailSession::EndOfList()
{
    if (w.HeadersChecked())
        StartHeaders();
    else
        FinishListing();
}

void MailSession::FinishListing()
{
    SetIdle();
    ProgressHide();
    ReportMessageCount();
}

void MailSession::InvalidUser()
{
    SetIdle();
    ReportError("Invalid username");
    w.FocusField(Field::User);
}

void MailSession::InvalidPass()
{
    SetIdle();
    ReportError("Invalid password");
    w.FocusField(Field::Pass);
}

void MailSession::EditUserKeyPress(int key)
{
    if (s.PendingOp == opIdle && key == 13)
        SendUser();
}

void MailSession::EditPassKeyPress(int key)
{
    // A server that refused a password has forgotten the user name too (RFC 1939 servers such
    // as Dovecot answer a lone "pass" with "-ERR"), so Enter in the password field logs in
    // again from the user name; its "+OK" sends the corrected password.
    if (s.PendingOp == opIdle && key == 13)
        SendUser();
}

} // namespace vellmo
