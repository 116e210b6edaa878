/*
 * Turns system error numbers and lookup results into Windows Sockets codes, and those codes into
 * the texts users see. socketErrorCode and lookupErrorCode map errno and getaddrinfo results onto
 * the codes. SocketError::text then joins a code with its text, sending TLS codes to the TLS table
 * and every other code through socketErrorText. A code with no fixed text still gets a fallback
 * text, so any code can be shown.
 */
#include "net/SocketErrors.h"

#include "net/Tls.h"

#include <array>
#include <cerrno>
#include <utility>

#include <netdb.h>

namespace vellmo {

namespace {

// In ascending order of code. 10013 is spelled "WSEACCES" on purpose: it is what users of
// this program have always seen.
constexpr std::array<std::pair<std::int32_t, const char *>, 44> kErrorTexts{{
    {10004, "WSAEINTR"},
    {10009, "WSAEBADF"},
    {10013, "WSEACCES"},
    {10014, "WSAEFAULT"},
    {10022, "WSAEINVAL"},
    {10024, "WSAEMFILE"},
    {10035, "WSAEWOULDBLOCK"},
    {10036, "WSAEINPROGRESS"},
    {10037, "WSAEALREADY"},
    {10038, "WSAENOTSOCK"},
    {10039, "WSAEDESTADDRREQ"},
    {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"},
    {10042, "WSAENOPROTOOPT"},
    {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"},
    {10045, "WSAEOPNOTSUPP"},
    {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE"},
    {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"},
    {10051, "WSAENETUNREACH"},
    {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"},
    {10054, "WSAECONNRESET"},
    {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN"},
    {10057, "WSAENOTCONN"},
    {10058, "WSAESHUTDOWN"},
    {10059, "WSAETOOMANYREFS"},
    {10060, "WSAETIMEDOUT"},
    {10061, "Connection refused"},
    {10062, "WSAELOOP"},
    {10063, "WSAENAMETOOLONG"},
    {10064, "WSAEHOSTDOWN"},
    {10065, "Host unreachable"},
    {10091, "WSASYSNOTREADY"},
    {10092, "WSAVERNOTSUPPORTED"},
    {10093, "WSANOTINITIALISED"},
    {11001, "WSAHOST_NOT_FOUND"},
    {11002, "WSATRY_AGAIN"},
    {11003, "WSANO_RECOVERY"},
    {11004, "Address does not resolve"},
}};

} // namespace

// A linear scan over all 44 entries; it does not rely on their ascending order.
std::string socketErrorText(std::int32_t code)
{
    for (const auto &[known, text] : kErrorTexts) {
        if (known == code)
            return text;
    }
    // Example: code 20002, which is absent from the table, gives "Winsock - 20002".
    return "Winsock - " + std::to_string(code);
}

std::string SocketError::text() const
{
    // The TLS check comes first, so a TLS code is never looked up in the socket table.
    return std::to_string(code) + ": " + (isTlsError(code) ? tlsErrorText(code) : socketErrorText(code));
}

// Several errno values share one code: EPERM with EACCES (10013), ENFILE with EMFILE (10024) and
// ENOMEM with ENOBUFS (10055). Once mapped, the shown text cannot tell them apart.
std::int32_t socketErrorCode(int error)
{
    switch (error) {
    case 0: return 0;
    case EINTR: return 10004;
    case EBADF: return 10009;
    case EACCES: return 10013;
    case EPERM: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case ENFILE: return 10024;
    case EWOULDBLOCK: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return 10040;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return 10045;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ENETRESET: return 10052;
    case ECONNABORTED: return 10053;
    case ECONNRESET: return 10054;
    case EPIPE: return 10054; // the peer is gone: what Windows reports as a reset
    case ENOBUFS: return 10055;
    case ENOMEM: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ESHUTDOWN: return 10058;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return 10065;
    // Example: errno 2 has no case here and gives 20002.
    default: return 20000 + error;
    }
}

// savedErrno must be errno as read right after getaddrinfo returned, since later calls may
// overwrite it.
std::int32_t lookupErrorCode(int result, int savedErrno)
{
    switch (result) {
    case 0: return 0;
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
    case EAI_FAIL: return 11003;
#ifdef EAI_NODATA
    case EAI_NODATA: return 11004;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return 11004;
#endif
    case EAI_MEMORY: return 10055;
    // A system failure during the lookup gets the same code a socket call with that errno would
    // get.
    case EAI_SYSTEM: return socketErrorCode(savedErrno);
    // Any result not named above counts as an unrecoverable lookup failure.
    default: return 11003;
    }
}

} // namespace vellmo
