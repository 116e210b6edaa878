// Session state, reporting and the disconnected state of the controls.
#include "session/MailSession.h"

#include "decode/Text.h"

namespace vellmo {

// Registers the session as the socket layer's event receiver; the destructor unregisters it, so no
// event reaches a destroyed session.
MailSession::MailSession(SessionWindow &window, SocketLayer &sockets) : w(window), net(sockets)
{
    net.SetEventReceiver(this);
}

MailSession::~MailSession()
{
    net.SetEventReceiver(nullptr);
}

void MailSession::SetBusy(SessionOp op)
{
    // Each new operation restarts the watchdog count from zero, so its time-out is measured from
    // this call.
    s.PendingOp = op;
    s.WatchdogTicks = 0;
    w.SetBusyCursor(true);
    // Writing what the timer already has must not restart its period.
    if (w.TimerInterval() != kWatchdogInterval)
        w.SetTimerInterval(kWatchdogInterval);
    if (!w.TimerEnabled())
        w.SetTimerEnabled(true);
}

void MailSession::SetIdle()
{
    // The finished operation stays readable as LastOp once PendingOp is back to opIdle.
    s.LastOp = s.PendingOp;
    s.PendingOp = opIdle;
    w.SetTimerEnabled(false);
    w.SetBusyCursor(false);
}

void MailSession::LogLine(const std::string &text)
{
    w.AppendLog(text);
}

void MailSession::ReportStatus(const std::string &text)
{
    w.SetStatusText(text);
    LogLine(text);
}

void MailSession::ReportError(const std::string &text)
{
    ReportStatus("Error - " + text);
}

void MailSession::ReportMessageCount()
{
    ReportStatus(PluralText(w.RowCount(), "message", "messages"));
}

void MailSession::ProgressStart(std::int32_t max)
{
    w.SetProgressMax(max);
    w.SetProgressVisible(true);
    w.SetProgressPosition(0);
}

void MailSession::ProgressStep()
{
    ProgressStepBy(1);
}

void MailSession::ProgressStepBy(std::int32_t delta)
{
    // Sums in 64 bits so position plus delta cannot overflow. For example, max 200, position 150
    // and delta 80 give 230, clamped to 200, and the hint reads "%100".
    const std::int64_t max = w.ProgressMax();
    std::int64_t position = std::int64_t{w.ProgressPosition()} + delta;
    // The bar never runs past its ends.
    if (position > max)
        position = max;
    if (position < 0)
        position = 0;
    w.SetProgressPosition(static_cast<std::int32_t>(position));
    // An empty range (a message listed with size 0) counts as complete.
    const std::int64_t percent = max > 0 ? static_cast<std::int64_t>(static_cast<double>(position) * 100.0 / static_cast<double>(max)) : 100;
    w.SetProgressHint("%" + std::to_string(percent));
}

void MailSession::ProgressHide()
{
    w.SetProgressVisible(false);
}

void MailSession::UpdateConnectEnabled()
{
    // Connect is enabled only when user, password and server are all non-empty; the button is
    // written only when its state changes.
    const bool filled = !w.FieldText(Field::User).empty() && !w.FieldText(Field::Pass).empty()
                        && !w.FieldText(Field::Server).empty();
    if (filled != w.ButtonEnabled(Button::Conn))
        w.SetButtonEnabled(Button::Conn, filled);
}

void MailSession::ResetDisconnected()
{
    s.Connected = false;
    SetIdle();
    ProgressHide();
    // Returns the controls to the disconnected state: Connect becomes the default button again,
    // while Delete, Read and Apply are disabled until a new listing.
    w.SetButtonCaption(Button::Conn, "&Connect");
    w.SetButtonDefault(Button::Conn, true);
    w.SetButtonEnabled(Button::Delete, false);
    w.SetButtonEnabled(Button::Read, false);
    w.SetButtonEnabled(Button::Apply, false);
    UpdateConnectEnabled();
}

} // namespace vellmo
