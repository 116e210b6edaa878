// The server field: host, optional ":port", and the way in (connect or lookup first).
#include "session/MailSession.h"

#include "decode/Text.h"

namespace vellmo {

bool IsValidPort(const std::string &text)
{
    std::int32_t port = 0;
    return TextToInt(text, port) && port >= 1 && port < 65535;
}

bool IsValidOctet(const std::string &text, std::int32_t index)
{
    std::int32_t value = 0;
    return TextToInt(GetToken(text, index, '.'), value) && static_cast<std::uint32_t>(value) < 256;
}

bool IsDottedAddress(const std::string &text)
{
    for (std::int32_t index = 1; index <= 4; ++index) {
        if (!IsValidOctet(text, index))
            return false;
    }
    return true;
}

void MailSession::OpenConnection()
{
    // A Connect click while an attempt is pending replaces that attempt.
    AbandonPendingAttempt();

    const std::string server = w.FieldText(Field::Server);
    const auto colon = server.find(':');
    if (colon == std::string::npos) {
        s.Host = server;
        s.Port = "110";
    } else {
        s.Host = server.substr(0, colon);
        s.Port = server.substr(colon + 1);
    }
    if (!IsValidPort(s.Port)) {
        InvalidPort();
        return;
    }
    if (IsDottedAddress(s.Host))
        StartConnect(s.Host);
    else
        StartLookup(s.Host);
}

void MailSession::InvalidPort()
{
    ReportError("Invalid port");
    w.FocusField(Field::Server);
}

} // namespace vellmo
