/*
 * Splits the server field "[pop3[s]://]host[:port]" into host, port text and TLS scheme, then
 * checks the port and classifies the host as an IPv6 address, a dotted IPv4 address or a name.
 * Server keys are built from the canonical IPv6 text or from the lowercased host, so equal servers
 * written differently compare equal. The address helpers wrap inet_pton, inet_ntop and inet_aton
 * and reject text with a zero byte, which those functions would cut short.
 */
#include "net/ServerAddress.h"

#include "decode/Text.h"

#include <algorithm>
#include <cctype>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace vellmo {

ServerAddress splitServerAddress(const std::string &text, bool tlsChosen)
{
    std::string rest = text;
    bool tls = false;
    // substr() of a shorter text just gives that text, so short fields need no length check.
    if (equalsIgnoringAsciiCase(rest.substr(0, 8), "pop3s://")) {
        rest.erase(0, 8);
        tls = true;
    } else if (equalsIgnoringAsciiCase(rest.substr(0, 7), "pop3://")) {
        rest.erase(0, 7);
    }
    // A chosen TLS setting only changes the default port; `tls` comes from the scheme alone.
    const std::string defaultPort = tls || tlsChosen ? "995" : "110";
    // "[::1]" gives host "::1" with the default port, and "[::1]:2000" gives port "2000". With
    // anything else after ']', or no ']', the whole text stays the host, marked as bracketed.
    if (rest.starts_with('[')) {
        const auto closing = rest.find(']');
        if (closing != std::string::npos && closing + 1 == rest.size())
            return {rest.substr(1, closing - 1), defaultPort, tls, true};
        // Here `closing` is before the last character, so reading closing + 1 stays in range.
        if (closing != std::string::npos && rest[closing + 1] == ':')
            return {rest.substr(1, closing - 1), rest.substr(closing + 2), tls, true};
        return {rest, defaultPort, tls, true};
    }
    const auto colon = rest.find(':');
    if (colon == std::string::npos)
        return {rest, defaultPort, tls};
    // Two colons or more: an IPv6 address without brackets, or a port with a colon in it
    // ("pop3server:110:1", an invalid port as ever).
    if (rest.find(':', colon + 1) != std::string::npos && parseIpv6(rest))
        return {rest, defaultPort, tls};
    return {rest.substr(0, colon), rest.substr(colon + 1), tls};
}

ServerEndpoint parseServerField(const std::string &text, bool tls)
{
    const ServerAddress address = splitServerAddress(text, tls);
    ServerEndpoint server;
    server.host = address.host;
    server.tlsScheme = address.tlsScheme;
    const std::optional<std::uint16_t> port = parsePort(address.port);
    if (!port) {
        server.problem = ServerEndpoint::Problem::InvalidPort;
        return server;
    }
    server.port = *port;
    // A bracketed host or one with a colon must be IPv6. Dotted text must be IPv4, and any other
    // host is taken as a name, with neither address set.
    if (address.bracketed || address.host.find(':') != std::string::npos) {
        server.ipv6 = parseIpv6(address.host);
        if (!server.ipv6)
            server.problem = ServerEndpoint::Problem::InvalidAddress;
    } else if (isDottedAddress(address.host)) {
        server.ipv4 = parseIpv4(address.host);
        if (!server.ipv4)
            server.problem = ServerEndpoint::Problem::InvalidAddress;
    }
    return server;
}

std::string ServerEndpoint::key() const
{
    // inet_ntop's canonical text makes "0:0::1" and "::1" the same key, "[::1]:995".
    if (ipv6)
        return "[" + ipv6Text(*ipv6) + "]:" + std::to_string(port);
    return serverKey(host, port);
}

std::string serverKey(const std::string &host, std::uint16_t port)
{
    std::string key;
    // The cast to unsigned char keeps tolower defined for bytes above 127; "Pop.Host" with port
    // 110 gives "pop.host:110".
    for (const char c : host)
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key + ":" + std::to_string(port);
}

std::optional<std::uint16_t> parsePort(const std::string &text)
{
    std::int32_t port = 0;
    // 65535, the largest TCP port, is refused on purpose: the program has always refused it.
    if (!textToInt(text, port) || port < 1 || port >= 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

bool isValidOctet(const std::string &host, std::int32_t index)
{
    std::int32_t value = 0;
    // A negative value becomes a large unsigned number through the cast and fails the test.
    return textToInt(getToken(host, index, '.'), value) && static_cast<std::uint32_t>(value) < 256;
}

bool isDottedAddress(const std::string &host)
{
    // Tokens count from 1, and each of the first four must be 0 to 255.
    for (std::int32_t index = 1; index <= 4; ++index) {
        if (!isValidOctet(host, index))
            return false;
    }
    return true;
}

std::optional<Ipv6Address> parseIpv6(const std::string &host)
{
    // inet_pton stops at a zero byte; the whole text must be the address.
    if (host.find('\0') != std::string::npos)
        return std::nullopt;
    in6_addr address{};
    // inet_pton returns 1 only for a whole valid address.
    if (inet_pton(AF_INET6, host.c_str(), &address) != 1)
        return std::nullopt;
    Ipv6Address bytes{};
    std::copy(std::begin(address.s6_addr), std::end(address.s6_addr), bytes.begin());
    return bytes;
}

std::string ipv6Text(const Ipv6Address &bytes)
{
    in6_addr address{};
    std::copy(bytes.begin(), bytes.end(), std::begin(address.s6_addr));
    char text[INET6_ADDRSTRLEN] = {};
    // INET6_ADDRSTRLEN fits the longest IPv6 text with its terminating zero.
    inet_ntop(AF_INET6, &address, text, sizeof text);
    return text;
}

std::optional<std::uint32_t> parseIpv4(const std::string &host)
{
    // inet_aton stops at a zero byte or a blank and takes what stands before it; the whole
    // text must be the address.
    if (host.find_first_of(std::string(" \t\n\v\f\r\0", 7)) != std::string::npos)
        return std::nullopt;
    in_addr address{};
    // inet_aton also accepts short and numeric forms such as "10.1" or "0x7f.1".
    if (inet_aton(host.c_str(), &address) == 0)
        return std::nullopt;
    // Returned in host byte order.
    return ntohl(address.s_addr);
}

} // namespace vellmo
