// The socket transport: start-up, lookup, connect, line framing of what arrives, sending,
// error reports and closing. Written against SocketLayer only.
#include "session/MailSession.h"

#include "decode/Exceptions.h"
#include "decode/Text.h"
#include "net/SocketErrors.h"

#include <algorithm>
#include <cstring>

namespace vellmo {

namespace {

// A received line: every byte of code 32 or less removed from both ends.
std::string TrimLine(const std::string &text, std::size_t begin, std::size_t length)
{
    std::size_t end = begin + length;
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

// A data line of a message, exactly as sent: only the line end around it is removed (the LF
// left over from the previous CR LF, and the CR that ends it).
std::string RawLine(const std::string &text, std::size_t begin, std::size_t length)
{
    std::size_t end = begin + length;
    if (end > begin && text[end - 1] == '\r')
        --end;
    if (begin < end && text[begin] == '\n')
        ++begin;
    return text.substr(begin, end - begin);
}

} // namespace

void MailSession::StartSockets()
{
    const std::int32_t result = net.Startup();
    if (result == 0)
        ReportStatus("Ready");
    else
        ReportSocketError(result);
}

void MailSession::StopSockets()
{
    CheckSocketResult(net.Cleanup(), kSocketError);
}

void MailSession::StartLookup(const std::string &host)
{
    ReportStatus("Looking up " + host + "...");
    SetBusy(opLookup);
    s.LookupHandle = net.StartLookup(host);
    CheckSocketResult(static_cast<std::int32_t>(s.LookupHandle), 0);
}

void MailSession::WMLookupDone(std::int32_t error)
{
    SetIdle();
    s.LookupHandle = 0;
    if (error == 0) {
        ConnectResolved();
    } else {
        ReportSocketError(error);
        w.FocusField(Field::Server);
    }
    w.EndOfEvent();
}

void MailSession::ConnectResolved()
{
    const std::vector<std::uint32_t> addresses = net.LookupAddresses();
    if (addresses.empty()) {
        // A name that exists but has no IPv4 address: nothing to connect to.
        ReportSocketError(WSANO_DATA);
        w.FocusField(Field::Server);
        return;
    }
    StartConnect(InetNtoa(addresses.front()));
}

void MailSession::StartConnect(const std::string &address)
{
    ReportStatus("Connecting... (" + address + ")");
    SetBusy(opConnect);
    // Every connection starts with an empty receive text: a partial line of an earlier
    // connection must not be glued to this server's greeting.
    s.RecvText.clear();
    recvOffset = 0;
    s.SocketHandle = net.Socket();
    CheckSocketResult(s.SocketHandle, kInvalidSocket);
    const std::uint32_t ip = InetAddr(address);
    std::int32_t port = 0;
    TextToInt(s.Port, port); // checked by OpenConnection
    const auto portNumber = static_cast<std::uint16_t>(port);
    CheckSocketResult(net.AsyncSelect(s.SocketHandle, SocketMessage::ConnectDone, FD_CONNECT), kSocketError);
    CheckSocketResult(net.Connect(s.SocketHandle, ip, portNumber), kSocketError);
}

void MailSession::WMConnectDone(std::int32_t error)
{
    SetIdle();
    if (error == 0) {
        HandleConnected();
    } else {
        // A failed attempt leaves no socket behind.
        if (net.IsOpen(s.SocketHandle))
            net.CloseSocket(s.SocketHandle);
        ReportSocketError(error);
        w.FocusField(Field::Server);
    }
    w.EndOfEvent();
}

void MailSession::HandleConnected()
{
    ReportStatus("Connected");
    s.Connected = true;
    w.SetButtonCaption(Button::Conn, "Dis&connect");
    w.SetButtonDefault(Button::Conn, false);
    SetBusy(opGreeting);
    CheckSocketResult(net.AsyncSelect(s.SocketHandle, SocketMessage::SocketEvent, FD_READ | FD_CLOSE), kSocketError);
}

void MailSession::WMSocketEvent(std::int32_t event, std::int32_t /*error*/)
{
    // A close that reports a reset or an abort is handled like an orderly one.
    if (event == FD_READ)
        ReadSocket();
    else if (event == FD_CLOSE)
        ClosedByHost();
    w.EndOfEvent();
}

void MailSession::ReadSocket()
{
    w.FlashLed(Led::Read);
    char buffer[kReceiveLength + 1];
    const std::int32_t n = net.Recv(s.SocketHandle, buffer, kReceiveLength);
    CheckSocketResult(n, kSocketError);
    if (n == kSocketError)
        return;
    // A zero byte ends the chunk's text.
    const void *zero = std::memchr(buffer, 0, static_cast<std::size_t>(n));
    const std::size_t used = zero ? static_cast<std::size_t>(static_cast<const char *>(zero) - buffer)
                                  : static_cast<std::size_t>(n);
    s.RecvText.append(buffer, used);

    // Lines are cut off the front of the receive text. recvOffset marks how far the text has
    // been handed over; it moves past a line before the line is handed over, so a failure
    // cannot hand it over twice and a nested read goes on with the lines after it, in order.
    // The handed-over text is erased once per read, not once per line.
    std::size_t cr;
    while ((cr = s.RecvText.find('\r', recvOffset)) != std::string::npos) {
        const std::size_t begin = recvOffset;
        const std::size_t length = cr + 1 - begin;
        recvOffset = cr + 1;
        // Message data keeps its bytes; every other line is trimmed.
        std::string line = s.PendingOp == opRetrData ? RawLine(s.RecvText, begin, length) : TrimLine(s.RecvText, begin, length);
        try {
            HandleLine(line);
        } catch (const std::exception &e) {
            ReportError(e.what());
        }
        if (!s.Connected)
            break; // the connection ended while the line was handled
    }
    if (recvOffset > 0) {
        s.RecvText.erase(0, std::min(recvOffset, s.RecvText.size()));
        recvOffset = 0;
    }
}

void MailSession::ClosedByHost()
{
    // The socket of a connection that the server closed is closed here too.
    if (net.IsOpen(s.SocketHandle))
        net.CloseSocket(s.SocketHandle);
    ReportStatus("Connection closed by host");
    ResetDisconnected();
}

void MailSession::SendCommand(const std::string &command)
{
    const std::string line = command + "\r\n";
    w.FlashLed(Led::Write);
    CheckSocketResult(net.Send(s.SocketHandle, line), kSocketError);
}

void MailSession::CheckSocketResult(std::int32_t result, std::int32_t failure)
{
    if (result == failure)
        ReportSocketError(net.LastError());
}

void MailSession::ReportSocketError(std::int32_t code)
{
    if (code == WSAEWOULDBLOCK)
        return;
    SetIdle();
    ReportError(std::to_string(code) + ": " + SocketErrorText(code));
}

void MailSession::CloseConnection()
{
    // Closing a socket that is already closed does nothing and reports nothing.
    if (!net.IsOpen(s.SocketHandle))
        return;
    CheckSocketResult(net.CloseSocket(s.SocketHandle), kSocketError);
}

void MailSession::AbandonPendingAttempt()
{
    if (s.PendingOp == opLookup) {
        net.CancelLookup(s.LookupHandle);
        s.LookupHandle = 0;
        SetIdle();
    } else if (s.PendingOp == opConnect) {
        if (net.IsOpen(s.SocketHandle))
            net.CloseSocket(s.SocketHandle);
        SetIdle();
    }
}

} // namespace vellmo
