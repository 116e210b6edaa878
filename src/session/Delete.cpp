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
    // Exactly the rows that this run marked leave the list, bottom to top so the indexes
    // stay valid. A row still marked by an earlier run that the server refused is not taken
    // for one of them.
    for (auto row = deleteRows.rbegin(); row != deleteRows.rend() && s.DeleteCount > 0; ++row) {
        if (*row > s.RowCursor || *row >= w.RowCount() || w.Row(*row).caption != "-")
            continue;
        w.DeleteRow(*row);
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
