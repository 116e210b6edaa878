// The platform under the transport: an asynchronous lookup, a non-blocking TCP socket and
// the events they report. The transport's logic (net/Transport.cpp) is written against this
// interface only, so tests can drive it with a fake and feed it chunks byte for byte.
//
// Calls return their result at once and never wait for the network. Failures return
// kSocketError (or kInvalidSocket, or a lookup handle of 0); LastError() then gives the
// Windows-Sockets-numbered code of the failure (see net/SocketErrors.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellmo {

constexpr std::int32_t kSocketError = -1;
constexpr std::int32_t kInvalidSocket = -1;

// Socket events, as in an event mask.
constexpr std::int32_t FD_READ = 1;
constexpr std::int32_t FD_CONNECT = 16;
constexpr std::int32_t FD_CLOSE = 32;

// Which notification a socket's events are delivered as.
enum class SocketMessage { ConnectDone, SocketEvent };

constexpr std::int32_t kReceiveLength = 4098;

// Receiver of the layer's events. Each event arrives on the owner's thread, one at a time,
// never from inside a call into the layer.
class SocketEvents {
public:
    virtual ~SocketEvents() = default;
    // The lookup finished; error is 0 on success (addresses in LookupAddresses()).
    virtual void WMLookupDone(std::int32_t error) = 0;
    // The connect attempt finished; error is 0 on success.
    virtual void WMConnectDone(std::int32_t error) = 0;
    // FD_READ: data can be received (a further event follows while data remains);
    // FD_CLOSE: the peer closed or the connection broke (error says how, 0 for orderly).
    virtual void WMSocketEvent(std::int32_t event, std::int32_t error) = 0;
};

class SocketLayer {
public:
    virtual ~SocketLayer() = default;

    virtual void SetEventReceiver(SocketEvents *receiver) = 0;

    // Start and clean up the library: 0 on success, otherwise the error code (Startup) or
    // kSocketError (Cleanup).
    virtual std::int32_t Startup() = 0;
    virtual std::int32_t Cleanup() = 0;

    // Start an asynchronous lookup of an IPv4 address; a nonzero handle, or 0 on failure.
    // Exactly one WMLookupDone follows, unless the lookup is cancelled first.
    virtual std::uint32_t StartLookup(const std::string &host) = 0;
    // Abandon a lookup: its WMLookupDone never arrives. kSocketError for an unknown handle.
    virtual std::int32_t CancelLookup(std::uint32_t handle) = 0;
    // IPv4 addresses (network byte order) of the latest successful lookup, in its order.
    virtual std::vector<std::uint32_t> LookupAddresses() const = 0;

    // A new TCP socket, or kInvalidSocket.
    virtual std::int32_t Socket() = 0;
    // Choose which events of the socket are reported and as which message; replaces any
    // earlier choice. Data already waiting is announced at once.
    virtual std::int32_t AsyncSelect(std::int32_t socket, SocketMessage message, std::int32_t mask) = 0;
    // Start connecting; kSocketError with WSAEWOULDBLOCK while the attempt goes on.
    virtual std::int32_t Connect(std::int32_t socket, std::uint32_t address, std::uint16_t port) = 0;
    // Send all bytes at once; the count sent, or kSocketError.
    virtual std::int32_t Send(std::int32_t socket, const std::string &bytes) = 0;
    // Receive at most length bytes; the count (0 after an orderly close), or kSocketError.
    virtual std::int32_t Recv(std::int32_t socket, char *buffer, std::int32_t length) = 0;
    // Close the socket; no event of it arrives afterwards. kSocketError when not open.
    virtual std::int32_t CloseSocket(std::int32_t socket) = 0;
    // Whether the socket is open (created and not yet closed).
    virtual bool IsOpen(std::int32_t socket) const = 0;

    // The code of the latest failure.
    virtual std::int32_t LastError() const = 0;
};

// Dotted-address conversions as the C library does them (inet_addr accepts "1.2.3", hex
// fields and so on); InetAddr gives 0xFFFFFFFF for a text it cannot read.
std::uint32_t InetAddr(const std::string &text);
std::string InetNtoa(std::uint32_t address);

} // namespace vellmo
