// A socket layer that talks to no network: it records what the session asks of it, and the
// test decides when lookups and connects complete and which chunks arrive.
#pragma once

#include "net/SocketLayer.h"

#include <deque>
#include <set>
#include <string>
#include <vector>

namespace vellmo::test {

class FakeSocketLayer : public SocketLayer {
public:
    // What the session did.
    std::vector<std::string> sent;            ///< each Send's bytes
    std::vector<std::string> lookups;         ///< hosts looked up
    std::vector<std::uint32_t> cancelled;     ///< lookup handles cancelled
    struct ConnectCall {
        std::int32_t socket;
        std::uint32_t address;
        std::uint16_t port;
    };
    std::vector<ConnectCall> connects;
    std::vector<std::int32_t> closed;         ///< sockets closed
    int cleanups = 0;

    // What the platform answers.
    std::int32_t startupResult = 0;
    std::int32_t connectResult = 10035;       ///< the code of Connect's failure (would block)
    std::int32_t sendError = 0;               ///< nonzero: Send fails with this code
    std::int32_t recvError = 0;               ///< nonzero: Recv fails with this code
    std::vector<std::uint32_t> addresses;     ///< the host entry of the latest lookup

    // Test-side events.
    void CompleteLookup(std::int32_t error, std::vector<std::uint32_t> found = {});
    void CompleteConnect(std::int32_t error);
    // One chunk arrives: one read event, which receives at most 4098 bytes of it.
    void Deliver(const std::string &chunk);
    // One chunk arrives and read events follow one another, as the platform announces
    // them, while data remains unread (each event receives at most 4098 bytes). Stops when
    // an event takes nothing. Returns the number of read events.
    int DeliverInReads(const std::string &chunk);
    void DeliverClose(std::int32_t error = 0);
    // Sends recorded since the last call, as command lines without CR LF.
    std::vector<std::string> TakeCommands();
    std::int32_t currentSocket() const { return nextSocket - 1; }

    void SetEventReceiver(SocketEvents *receiver) override { events = receiver; }
    std::int32_t Startup() override { return startupResult; }
    std::int32_t Cleanup() override;
    std::uint32_t StartLookup(const std::string &host) override;
    std::int32_t CancelLookup(std::uint32_t handle) override;
    std::vector<std::uint32_t> LookupAddresses() const override { return addresses; }
    std::int32_t Socket() override;
    std::int32_t AsyncSelect(std::int32_t socket, SocketMessage message, std::int32_t mask) override;
    std::int32_t Connect(std::int32_t socket, std::uint32_t address, std::uint16_t port) override;
    std::int32_t Send(std::int32_t socket, const std::string &bytes) override;
    std::int32_t Recv(std::int32_t socket, char *buffer, std::int32_t length) override;
    std::int32_t CloseSocket(std::int32_t socket) override;
    bool IsOpen(std::int32_t socket) const override { return open.count(socket) != 0; }
    std::int32_t LastError() const override { return lastError; }

    SocketEvents *events = nullptr;
    std::int32_t lastError = 0;
    std::uint32_t nextLookup = 1;
    std::uint32_t pendingLookup = 0;
    std::int32_t nextSocket = 3;
    std::set<std::int32_t> open;
    std::string pending;                      ///< bytes arrived and not yet received
    std::size_t commandsTaken = 0;
};

} // namespace vellmo::test
