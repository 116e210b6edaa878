// The server field: a host, optionally followed by ":" and a port (110 when none is given),
// optionally preceded by "pop3s://" (TLS from the first byte, port 995 when none is given) or
// "pop3://". The checks decide whether a connection may start and whether the host needs a
// lookup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vellmo {

struct ServerAddress {
    std::string host; ///< everything before the first ":" (possibly nothing)
    std::string port; ///< everything after it, later colons included; "110" without a colon
    bool tlsScheme = false; ///< written "pop3s://..."
};

// The server field read for a connect: where to connect, whether TLS was asked for by the
// address, and what stands in the way of a connect.
struct ServerEndpoint {
    enum class Problem {
        None,           ///< ready for a connect
        InvalidPort,    ///< the port is no number from 1 to 65534
        InvalidAddress, ///< written as a dotted address, but not one the C library reads
    };
    Problem problem = Problem::None;
    std::string host;       ///< as written (a name, or a dotted address)
    std::uint16_t port = 0; ///< meaningful unless the port is invalid
    bool tlsScheme = false; ///< written "pop3s://..."
    std::optional<std::uint32_t> ipv4; ///< the dotted address read (host byte order); none for a name

    // The name what the user decided for this server is kept under; see serverKey.
    std::string key() const;
};

// The one reading of the server field, for the connect and for the decisions kept per server
// alike. tls: the user chose TLS from the first byte (port 995 when none is written).
ServerEndpoint parseServerField(const std::string &text, bool tls);

// Splits the field's text at its first colon after the scheme, if any (either scheme in any
// letter case). The rest is taken as it is: not trimmed, letter case unchanged. Without a port,
// "pop3s://" or tls (the user's choice of TLS) gives 995.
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

// The IPv4 address (host byte order) of a dotted address in the forms the C library reads
// (decimal, octal and hexadecimal fields, "a.b.c" and the like). Nothing for a text it does
// not read as a whole, such as "127..0.0.1" or "127.0.0.1.5".
std::optional<std::uint32_t> parseIpv4(const std::string &host);

} // namespace vellmo
