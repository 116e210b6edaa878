// The POP3 conversation with one server. Plain C++: it reaches the window only through
// SessionWindow and the network only through SocketLayer. Every method runs on the
// window's thread and returns at once.
//
// POP3 lines as the session uses them: a command is one line, sent with CR LF; a status line
// starts with the word "+OK" or "-ERR" (case-sensitive); a multi-line reply is a status line,
// data lines and a line ".". The server's lines are logged with the prefix "<Server> ";
// commands are never logged, so the password never reaches the log.
#pragma once

#include "net/SocketLayer.h"
#include "session/Session.h"
#include "session/SessionWindow.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vellmo {

class MailSession : public SocketEvents {
public:
    MailSession(SessionWindow &window, SocketLayer &sockets);
    ~MailSession() override;

    MailSession(const MailSession &) = delete;
    MailSession &operator=(const MailSession &) = delete;

    Session &State() { return s; }
    const Session &State() const { return s; }

    // --- State and reporting -------------------------------------------------------------
    void SetBusy(SessionOp op);
    void SetIdle();
    void LogLine(const std::string &text);
    void ReportStatus(const std::string &text);
    void ReportError(const std::string &text);
    void ReportMessageCount();
    void ProgressStart(std::int32_t max);
    void ProgressStep();
    void ProgressStepBy(std::int32_t delta);
    void ProgressHide();
    void UpdateConnectEnabled();
    void ResetDisconnected();

    // --- Dispatcher, login and listing ---------------------------------------------------
    void HandleLine(const std::string &line);
    void SendUser();
    void SendPass();
    void SendStat();
    void SendList();
    void HandleStat(const std::string &line);
    void ListLine(const std::string &line);
    void EndOfList();
    void FinishListing();
    void InvalidUser();
    void InvalidPass();
    // Key presses of the user and password fields; key 13 is Enter.
    void EditUserKeyPress(int key);
    void EditPassKeyPress(int key);

    // --- Busy watchdog -------------------------------------------------------------------
    // One tick of the 500 ms watchdog timer.
    void TimerTOTimer();
    void LookupTimeout();
    void ConnectTimeout();
    void ResponseTimeout();

    // --- Header retrieval ----------------------------------------------------------------
    void StartHeaders();
    void NextHeader();
    void HeaderLine(const std::string &line);
    void CheckBoxHdrClick();

    // --- Message retrieval ---------------------------------------------------------------
    void ButtonReadClick();
    void ListViewDblClick();
    void StartRetrieve(std::int32_t row);
    void ShowReader();
    void MessageLine(const std::string &line);
    void RetrieveDone();

    // --- Deletion, commit and disconnection ---------------------------------------------
    void ButtonDeleteClick();
    void DeleteNext();
    void DeleteReplied();
    void DeleteDone();
    void RemoveMarked();
    void ButtonApplyClick();
    void Disconnect();

    // --- Server address ------------------------------------------------------------------
    void OpenConnection();
    void InvalidPort();

    // --- Socket transport ----------------------------------------------------------------
    void StartSockets();
    void StopSockets();
    void StartLookup(const std::string &host);
    void StartConnect(const std::string &address);
    void WMLookupDone(std::int32_t error) override;
    void WMConnectDone(std::int32_t error) override;
    void WMSocketEvent(std::int32_t event, std::int32_t error) override;
    void ConnectResolved();
    void HandleConnected();
    void ReadSocket();
    void ClosedByHost();
    void SendCommand(const std::string &command);
    void CheckSocketResult(std::int32_t result, std::int32_t failure);
    void ReportSocketError(std::int32_t code);
    void CloseConnection();

    // The watchdog's LED colours, gray to white as the time-out nears (RGB).
    static constexpr std::array<std::uint32_t, 4> kTimeoutRamp{0x808080, 0x808080, 0xC0C0C0, 0xFFFFFF};
    static constexpr std::int32_t kWatchdogInterval = 500;
    static constexpr std::int32_t kWatchdogLimit = 60;

private:
    // Ends a lookup or connect attempt still pending, so a new attempt starts alone.
    void AbandonPendingAttempt();

    SessionWindow &w;
    SocketLayer &net;
    Session s;
    // The rows chosen for the running deletion, fixed when Delete was clicked (ascending).
    std::vector<std::int32_t> deleteRows;
    // How much of the receive text the current read has handed over already.
    std::size_t recvOffset = 0;
};

// Server address checks.
bool IsValidPort(const std::string &text);
bool IsDottedAddress(const std::string &text);
bool IsValidOctet(const std::string &text, std::int32_t index);

} // namespace vellmo
