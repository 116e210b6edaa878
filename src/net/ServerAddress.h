// The server field: a host, optionally followed by ":" and a port (110 when none is given),
// optionally preceded by "pop3s://" (TLS from the first byte, port 995 when none is given) or
// "pop3://". An IPv6 address is written in brackets ("[2001:db8::1]:995"), or bare without a
// port ("::1"). The checks decide whether a connection may start and whether the host needs a
// lookup.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vellmo {

// An IPv6 address, its 16 bytes in network order.
using Ipv6Address = std::array<std::uint8_t, 16>;

struct ServerAddress {
    std::string host; ///< everything before the first ":" (possibly nothing); see splitServerAddress
    std::string port; ///< everything after it, later colons included; "110" without a colon
    bool tlsScheme = false; ///< written "pop3s://..."
    bool bracketed = false; ///< written "[...]": nothing but an IPv6 address may stand there
};

// The server field read for a connect: where to connect, whether TLS was asked for by the
// address, and what stands in the way of a connect.
struct ServerEndpoint {
    enum class Problem {
        None,           ///< ready for a connect
        InvalidPort,    ///< the port is no number from 1 to 65534
        InvalidAddress, ///< written as a dotted address, but not one the C library reads; or
                        ///< written in brackets, but no IPv6 address
    };
    Problem problem = Problem::None;
    std::string host;       ///< as written (a name, a dotted address, an IPv6 address without brackets)
    std::uint16_t port = 0; ///< meaningful unless the port is invalid
    bool tlsScheme = false; ///< written "pop3s://..."
    std::optional<std::uint32_t> ipv4; ///< the dotted address read (host byte order); none otherwise
    std::optional<Ipv6Address> ipv6;   ///< the IPv6 address read; none otherwise

    // The name what the user decided for this server is kept under: serverKey for a name or a
    // dotted address; for an IPv6 address its canonical text in brackets, ":" and the port
    // ("[2001:db8::1]:995" however it was written).
    std::string key() const;
};

// The one reading of the server field, for the connect and for the decisions kept per server
// alike. tls: the user chose TLS from the first byte (port 995 when none is written).
ServerEndpoint parseServerField(const std::string &text, bool tls);

// Splits the field's text at its first colon after the scheme, if any (either scheme in any
// letter case). The rest is taken as it is: not trimmed, letter case unchanged. Without a port,
// "pop3s://" or tls (the user's choice of TLS) gives 995. Two forms keep their colons in the
// host: a text that is an IPv6 address as a whole ("::1", "2001:db8::1"; no port, since its
// last colon cannot be told from a port's), and a host in brackets, which ends at the first
// "]" ("[::1]", "[::1]:995"). A text after "[" without a "]", or with anything but ":" and the
// port after it, is kept whole as the host: no address, and no name to look up either.
ServerAddress splitServerAddress(const std::string &text, bool tls = false);

// The name under which what the user decided for a server is kept: the host in lower case,
// ":" and the port number.
std::string serverKey(const std::string &host, std::uint16_t port);

// The port number when the text is a valid port: an integer (in the forms textToInt reads)
// from 1 to 65534. Nothing otherwise.
std::optional<std::uint16_t> parsePort(const std::string &text);

// Whether the host is written as a dotted address: its first four fields at "." (runs of
// dots separate once) are integers from 0 to 255. Text after the fourth field is not looked at.
bool isDottedAddress(const std::string &host);

// Whether the field at a 1-based index is an integer from 0 to 255.
bool isValidOctet(const std::string &host, std::int32_t index);

// The IPv6 address written as the whole text, in any form inet_pton reads ("::1",
// "2001:DB8:0::1", "::ffff:10.0.0.1"); nothing for any other text (an interface after "%"
// included).
std::optional<Ipv6Address> parseIpv6(const std::string &host);

// The canonical text of an IPv6 address (RFC 5952: lower case, the longest run of zeros as
// "::"), as inet_ntop writes it.
std::string ipv6Text(const Ipv6Address &address);

// The IPv4 address (host byte order) of a dotted address in the forms the C library reads
// (decimal, octal and hexadecimal fields, "a.b.c" and the like). Nothing for a text it does
// not read as a whole, such as "127..0.0.1" or "127.0.0.1.5".
std::optional<std::uint32_t> parseIpv4(const std::string &host);

} // namespace vellmo
