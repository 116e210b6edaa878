#include "net/SocketLayer.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace vellmo {

std::uint32_t InetAddr(const std::string &text)
{
    // inet_addr stops at a zero byte; a text holding one is not an address.
    if (text.find('\0') != std::string::npos)
        return INADDR_NONE;
    return inet_addr(text.c_str());
}

std::string InetNtoa(std::uint32_t address)
{
    in_addr a{};
    a.s_addr = address;
    char buffer[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buffer, sizeof buffer);
    return buffer;
}

} // namespace vellmo
