// Response codes (RFC 2449 §8, RFC 3206): a "-ERR" may name in brackets why it refused, as
// in "-ERR [IN-USE] Mailbox is locked". The codes that change what the user should do are
// said in words; the others are left to the server's own text.
#pragma once

#include <QByteArray>

namespace vellmo {

enum class ResponseCode {
    None,       ///< no code, or one without a meaning here
    InUse,      ///< [IN-USE]: another session holds the mailbox
    LoginDelay, ///< [LOGIN-DELAY]: logged in too recently
    SysTemp,    ///< [SYS/TEMP]: a passing problem of the server
    SysPerm,    ///< [SYS/PERM]: a lasting problem of the server
    Auth,       ///< [AUTH]: the credentials were not accepted
};

// The code of a status line. A code more specific than one known (the codes are
// hierarchical, "SYS/TEMP/QUOTA") is its known parent; letter case does not count.
ResponseCode responseCode(const QByteArray &statusLine);

// What the code means, in words for the user; empty for None.
QByteArray responseCodeMeaning(ResponseCode code);

} // namespace vellmo
