// Socket error codes and their texts. Codes follow the Windows Sockets numbering that the
// program has always shown; what Linux reports is mapped onto them here, in one place.
#pragma once

#include <cstdint>
#include <string>

namespace vellmo {

constexpr std::int32_t kErrorNotSocket = 10038;      ///< WSAENOTSOCK: no connection to send on
constexpr std::int32_t kErrorNotSupported = 10045;   ///< WSAEOPNOTSUPP
constexpr std::int32_t kErrorHostNotFound = 11001;   ///< WSAHOST_NOT_FOUND
constexpr std::int32_t kErrorNoAddress = 11004;      ///< WSANO_DATA: a name without an address

// A failure of a lookup, a connect or a connection, as the user sees it.
struct SocketError {
    std::int32_t code = 0;
    // The code, ": " and its text, for example "10061: Connection refused" or (for the TLS
    // codes) "12001: Certificate has expired".
    std::string text() const;
};

// The text shown after an error code: a fixed text for the 44 known codes, otherwise
// "Winsock - " and the code in decimal. Never fails.
std::string socketErrorText(std::int32_t code);

// An errno value as its Windows Sockets code; an errno without a counterpart gives 20000 +
// errno, which socketErrorText shows as "Winsock - 200nn" so the text never claims a wrong
// meaning.
std::int32_t socketErrorCode(int errnoValue);

// A getaddrinfo result (EAI_*) as its Windows Sockets code (11001 .. 11004 and so on);
// savedErrno serves EAI_SYSTEM.
std::int32_t lookupErrorCode(int result, int savedErrno);

} // namespace vellmo
