// Socket error codes and their texts. Codes follow the Windows Sockets numbering that the
// program has always shown; net/PosixSocketLayer maps what Linux reports onto them.
#pragma once

#include <cstdint>
#include <string>

namespace vellmo {

constexpr std::int32_t WSAEWOULDBLOCK = 10035;
constexpr std::int32_t WSAEHOSTUNREACH = 10065;
constexpr std::int32_t WSAHOST_NOT_FOUND = 11001;
constexpr std::int32_t WSANO_DATA = 11004;

// The text shown after an error code: a fixed text for the 44 known codes, otherwise
// "Winsock - " and the code in decimal. Never fails.
std::string SocketErrorText(std::int32_t code);

} // namespace vellmo
