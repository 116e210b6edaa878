// Deletion, commit with quit, and disconnection.
#include "session/MailSession.h"

#include "decode/Text.h"

#include <algorithm>

namespace vellmo {

void MailSession::ButtonDeleteClick()
{
    if (s.PendingOp != opIdle)
        return;
    // The messages to delete are the ones selected now; a selection made while the run
    // goes on (to read a message, say) must not add to it.
    deleteRows = w.SelectedRows();
    if (deleteRows.empty())
        return;
    s.Remaining = static_cast<std::int32_t>(deleteRows.size());
    ReportStatus("Deleting " + PluralText(s.Remaining, "message", "messages") + "...");
    ProgressStart(s.Remaining);
    s.RowCursor = deleteRows.front();
    s.DeleteCount = s.Remaining;
    DeleteNext();
}

void MailSession::DeleteNext()
{
    ProgressStep();
    SetBusy(opDele);
    SendCommand("dele " + w.Row(s.RowCursor).caption);
    w.SetRowCaption(s.RowCursor, "-");
}

void MailSession::DeleteReplied()
{
    --s.Remaining;
    if (s.Remaining <= 0) {
        DeleteDone();
        return;
    }
    const auto next = std::upper_bound(deleteRows.begin(), deleteRows.end(), s.RowCursor);
    if (next == deleteRows.end()) {
        DeleteDone();
        return;
    }
    s.RowCursor = *next;
    DeleteNext();
}

void MailSession::DeleteDone()
{
    SetIdle();
    RemoveMarked();
    ReportMessageCount();
    if (!s.DeletesPending) {
        s.DeletesPending = true;
        w.SetButtonEnabled(Button::Apply, true);
    }
}

void MailSession::RemoveMarked()
{
    std::int32_t start = 0;
    while (s.DeleteCount > 0) {
        const std::int32_t index = w.FindCaption("-", start);
        if (index < 0)
            break;
        start = index;
        w.DeleteRow(index);
        --s.DeleteCount;
    }
    ProgressHide();
}

void MailSession::ButtonApplyClick()
{
    if (s.PendingOp != opIdle)
        return;
    SetBusy(opQuit);
    SendCommand("quit");
}

void MailSession::Disconnect()
{
    if (w.ButtonEnabled(Button::Apply)) {
        const bool ok = w.AskOkCancel("Disconnect without applying deletes?\r\n"
                                      "(You must press Apply before disconnecting\r\n"
                                      "to actually remove the deleted messages from the server.)");
        if (!ok)
            return;
    }
    CloseConnection();
    ReportStatus("Disconnected");
    ResetDisconnected();
}

} // namespace vellmo
