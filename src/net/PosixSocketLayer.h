// The socket layer on Linux: non-blocking POSIX sockets watched by QSocketNotifier, and host
// lookups by getaddrinfo on a worker thread. Every event is delivered through the Qt event
// loop of the thread that created the layer, one at a time, never from inside a call.
//
// Error codes are those of the Windows Sockets numbering (see net/SocketErrors.h):
// WinSockCode() maps errno values, LookupErrorCode() maps getaddrinfo results.
#pragma once

#include "net/SocketLayer.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace vellmo {

// errno to the Windows Sockets code of the same failure; an errno without a counterpart gives
// 20000 + errno, which SocketErrorText shows as "Winsock - 200nn".
std::int32_t WinSockCode(int error);
// A getaddrinfo result (EAI_*) to its Windows Sockets code (11001 .. 11004 and so on).
std::int32_t LookupErrorCode(int result, int savedErrno);

class PosixSocketLayer : public QObject, public SocketLayer {
    Q_OBJECT
public:
    explicit PosixSocketLayer(QObject *parent = nullptr);
    ~PosixSocketLayer() override;

    void SetEventReceiver(SocketEvents *receiver) override;
    std::int32_t Startup() override;
    std::int32_t Cleanup() override;
    std::uint32_t StartLookup(const std::string &host) override;
    std::int32_t CancelLookup(std::uint32_t handle) override;
    std::vector<std::uint32_t> LookupAddresses() const override;
    std::int32_t Socket() override;
    std::int32_t AsyncSelect(std::int32_t socket, SocketMessage message, std::int32_t mask) override;
    std::int32_t Connect(std::int32_t socket, std::uint32_t address, std::uint16_t port) override;
    std::int32_t Send(std::int32_t socket, const std::string &bytes) override;
    std::int32_t Recv(std::int32_t socket, char *buffer, std::int32_t length) override;
    std::int32_t CloseSocket(std::int32_t socket) override;
    bool IsOpen(std::int32_t socket) const override;
    std::int32_t LastError() const override { return lastError; }

    struct LookupJob;

private:
    struct SocketState;
    void Fail(std::int32_t code) { lastError = code; }
    void UpdateNotifiers(SocketState &state);
    void OnReadable(std::int32_t socket);
    void OnWritable(std::int32_t socket);
    void LookupFinished(std::uint32_t handle, std::int32_t error, std::vector<std::uint32_t> addresses);

    SocketEvents *events = nullptr;
    std::int32_t lastError = 0;
    std::uint32_t nextLookup = 1;
    std::map<std::uint32_t, std::shared_ptr<LookupJob>> lookups;
    std::vector<std::uint32_t> hostEntry;
    std::map<std::int32_t, std::unique_ptr<SocketState>> sockets;
};

} // namespace vellmo
