#include "pop3/ResponseCodes.h"

namespace vellmo {

namespace {

struct KnownCode {
    const char *name;
    ResponseCode code;
    const char *meaning;
};

constexpr KnownCode kKnownCodes[] = {
    {"IN-USE", ResponseCode::InUse,
     "The mailbox is in use by another session (perhaps another mail program); try again later"},
    {"LOGIN-DELAY", ResponseCode::LoginDelay,
     "The server allows no new login this soon after the last one; try again later"},
    {"SYS/TEMP", ResponseCode::SysTemp, "The server has a temporary problem; try again later"},
    {"SYS/PERM", ResponseCode::SysPerm,
     "The server has a problem that trying again will not mend; ask its administrator"},
    {"AUTH", ResponseCode::Auth, "The server did not accept the user name or password"},
};

// The code between the brackets that follow the status word, upper case; empty without one.
QByteArray codeText(const QByteArray &statusLine)
{
    const qsizetype space = statusLine.indexOf(' ');
    if (space < 0 || statusLine.size() < space + 2 || statusLine[space + 1] != '[')
        return {};
    const qsizetype close = statusLine.indexOf(']', space + 2);
    if (close < 0)
        return {};
    return statusLine.mid(space + 2, close - space - 2).toUpper();
}

} // namespace

ResponseCode responseCode(const QByteArray &statusLine)
{
    QByteArray code = codeText(statusLine);
    while (!code.isEmpty()) {
        for (const KnownCode &known : kKnownCodes) {
            if (code == known.name)
                return known.code;
        }
        const qsizetype slash = code.lastIndexOf('/');
        code.truncate(slash < 0 ? 0 : slash);
    }
    return ResponseCode::None;
}

QByteArray responseCodeMeaning(ResponseCode code)
{
    for (const KnownCode &known : kKnownCodes) {
        if (code == known.code)
            return known.meaning;
    }
    return {};
}

} // namespace vellmo
