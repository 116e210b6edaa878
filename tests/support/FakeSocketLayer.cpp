#include "FakeSocketLayer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vellmo::test {

std::int32_t FakeSocketLayer::Cleanup()
{
    ++cleanups;
    return 0;
}

void FakeSocketLayer::CompleteLookup(std::int32_t error, std::vector<std::uint32_t> found)
{
    if (pendingLookup == 0)
        throw std::logic_error("no lookup pending");
    pendingLookup = 0;
    if (error == 0)
        addresses = std::move(found);
    if (events)
        events->WMLookupDone(error);
}

void FakeSocketLayer::CompleteConnect(std::int32_t error)
{
    if (events)
        events->WMConnectDone(error);
}

void FakeSocketLayer::Deliver(const std::string &chunk)
{
    pending += chunk;
    if (events)
        events->WMSocketEvent(FD_READ, 0);
}

int FakeSocketLayer::DeliverInReads(const std::string &chunk)
{
    pending += chunk;
    int reads = 0;
    while (events) {
        const std::size_t before = pending.size();
        ++reads;
        events->WMSocketEvent(FD_READ, 0);
        if (pending.empty() || pending.size() == before)
            break;
    }
    return reads;
}

void FakeSocketLayer::DeliverClose(std::int32_t error)
{
    if (events)
        events->WMSocketEvent(FD_CLOSE, error);
}

std::vector<std::string> FakeSocketLayer::TakeCommands()
{
    std::vector<std::string> commands;
    for (; commandsTaken < sent.size(); ++commandsTaken) {
        std::string line = sent[commandsTaken];
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
            line.resize(line.size() - 2);
        else
            line += "<no CR LF>";
        commands.push_back(line);
    }
    return commands;
}

std::uint32_t FakeSocketLayer::StartLookup(const std::string &host)
{
    lookups.push_back(host);
    pendingLookup = nextLookup++;
    return pendingLookup;
}

std::int32_t FakeSocketLayer::CancelLookup(std::uint32_t handle)
{
    cancelled.push_back(handle);
    if (handle == 0 || handle != pendingLookup) {
        lastError = 10022;
        return kSocketError;
    }
    pendingLookup = 0;
    return 0;
}

std::int32_t FakeSocketLayer::Socket()
{
    const std::int32_t socket = nextSocket++;
    open.insert(socket);
    return socket;
}

std::int32_t FakeSocketLayer::AsyncSelect(std::int32_t socket, SocketMessage, std::int32_t)
{
    if (!IsOpen(socket)) {
        lastError = 10038;
        return kSocketError;
    }
    return 0;
}

std::int32_t FakeSocketLayer::Connect(std::int32_t socket, std::uint32_t address, std::uint16_t port)
{
    connects.push_back({socket, address, port});
    if (!IsOpen(socket)) {
        lastError = 10038;
        return kSocketError;
    }
    pending.clear();
    lastError = connectResult;
    return connectResult == 0 ? 0 : kSocketError;
}

std::int32_t FakeSocketLayer::Send(std::int32_t socket, const std::string &bytes)
{
    sent.push_back(bytes);
    if (!IsOpen(socket)) {
        lastError = 10038;
        return kSocketError;
    }
    if (sendError != 0) {
        lastError = sendError;
        return kSocketError;
    }
    return static_cast<std::int32_t>(bytes.size());
}

std::int32_t FakeSocketLayer::Recv(std::int32_t socket, char *buffer, std::int32_t length)
{
    if (!IsOpen(socket)) {
        lastError = 10038;
        return kSocketError;
    }
    if (recvError != 0) {
        lastError = recvError;
        return kSocketError;
    }
    const auto n = std::min<std::size_t>(pending.size(), static_cast<std::size_t>(length));
    std::memcpy(buffer, pending.data(), n);
    pending.erase(0, n);
    return static_cast<std::int32_t>(n);
}

std::int32_t FakeSocketLayer::CloseSocket(std::int32_t socket)
{
    if (!IsOpen(socket)) {
        lastError = 10038;
        return kSocketError;
    }
    open.erase(socket);
    closed.push_back(socket);
    return 0;
}

} // namespace vellmo::test
