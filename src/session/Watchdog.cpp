// The busy watchdog: every pending operation ends after 60 ticks (30 seconds) without a
// new SetBusy, with a time-out that depends on what was pending.
#include "session/MailSession.h"

namespace vellmo {

void MailSession::TimerTOTimer()
{
    ++s.WatchdogTicks;
    if (s.WatchdogTicks > 2) {
        const auto index = static_cast<std::size_t>(s.WatchdogTicks / 20.0 + 0.5);
        w.SetLedOnColor(Led::Timeout, kTimeoutRamp[index < kTimeoutRamp.size() ? index : kTimeoutRamp.size() - 1]);
        w.FlashLed(Led::Timeout);
    }
    if (s.WatchdogTicks >= kWatchdogLimit) {
        SetIdle();
        switch (s.LastOp) {
        case opLookup: LookupTimeout(); break;
        case opConnect: ConnectTimeout(); break;
        default: ResponseTimeout(); break;
        }
    }
}

void MailSession::LookupTimeout()
{
    ReportError("DNS lookup timed out");
    net.CancelLookup(s.LookupHandle);
    s.LookupHandle = 0;
    w.FocusField(Field::Server);
}

void MailSession::ConnectTimeout()
{
    ReportError("Connection attempt timed out");
    w.FocusField(Field::Server);
    Disconnect();
}

void MailSession::ResponseTimeout()
{
    ProgressHide();
    ReportError("Server response timed out");
}

} // namespace vellmo
