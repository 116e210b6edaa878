// The POP3 conversation with one server over one Transport. The window calls its actions and
// shows what it emits; the session owns the conversation's state, the listed messages and
// the watchdog. At most one operation is pending at any moment; actions that start one are
// ignored while another is pending, disconnecting is accepted at any time.
//
// Pop3Session.cpp holds the actions, the reading of replies and the steps' context;
// Pop3SessionConnection.cpp the life of a connection (lookup, connect, TLS, its ends).
//
// Texts are bytes: what the server sent, or the program's own words. Server lines are logged
// with the prefix "<Server> "; commands are never logged, so the password never reaches the
// log.
#pragma once

#include "net/Transport.h"
#include "session/ConnectionSecurity.h"
#include "session/Limits.h"
#include "session/LineChannel.h"
#include "session/Mailbox.h"
#include "session/MessageList.h"
#include "session/ReplyReader.h"
#include "session/Step.h"
#include "session/Watchdog.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>

#include <deque>
#include <memory>
#include <vector>

namespace vellmo {

class Pop3Session : public QObject, private StepContext {
    Q_OBJECT

public:
    explicit Pop3Session(Transport &transport, QObject *parent = nullptr);
    ~Pop3Session() override;

    // --- What the session is doing -----------------------------------------------------
    Phase phase() const;
    bool isConnected() const { return connected; }
    // How the connection is protected: whether it is encrypted, and how.
    const ConnectionSecurity &connectionSecurity() const { return protection; }
    // What the server offered in its latest reply to CAPA (nothing when it was not asked).
    const Capabilities &serverCapabilities() const { return offered; }
    // Something is pending: a lookup, a connect or a reply.
    bool isBusy() const;
    // A listing on this connection found messages: Read and Delete may act.
    bool canReadAndDelete() const { return connected && messagesListed; }
    // A deletion run ended on this connection: deletions wait on the server for Apply.
    bool hasUnappliedDeletions() const { return connected && deletionsUnapplied; }
    const Mailbox &mailbox() const override { return list.mailbox(); }
    // The listed messages with the notifications that a view follows.
    const MessageList &messageList() const { return list; }
    Watchdog &watchdog() { return guard; }
    // How much a server can make the session hold; for a new operation on.
    const Limits &limits() const override { return bounds; }
    void setLimits(const Limits &newLimits) { bounds = newLimits; }

    // --- Actions -----------------------------------------------------------------------
    // Connects to "host[:port]" (port 110 when none is given; "pop3s://host[:port]" for TLS
    // from the first byte, port 995 by default), protects the connection as the options say,
    // and logs in. A pending lookup or connect is ended first. Reports "Error - Invalid port"
    // or "Error - Invalid address" instead when the field cannot be used, and refuses a user
    // name or password with a line break or a zero byte in it, which would end the command
    // early. Ignored while connected.
    void connectToServer(const QByteArray &server, const QByteArray &user, const QByteArray &password,
                         const SecurityOptions &options = {});
    // The user's answer to unencryptedLoginQuestion: send the password or close.
    void answerUnencryptedLogin(bool allowed);
    // Logs in again from "user" (Enter in the user or password field), while nothing is
    // pending, connected or not: without a connection the send fails with 10038.
    void logIn(const QByteArray &user, const QByteArray &password);
    // "Get Headers". Ticked while connected and idle, it fetches the headers of a listing
    // whose headers have not been fetched yet.
    void setHeadersWanted(bool wanted);
    // Reads one message into a reader window (retrievalStarted and the rest). Like the two
    // actions after it, only after a listing on this connection found messages.
    void retrieve(std::uint32_t number);
    // Deletes these messages on the server, in this order (the list's order).
    void deleteMessages(const std::vector<std::uint32_t> &numbers);
    // Commits the deletions: "quit"; the server then closes the connection.
    void apply();
    // Closes the connection (or ends a pending lookup or connect) at once, without quit, so
    // the server keeps every message. Asks nothing: asking is the window's part.
    void disconnectFromServer();
    // Reorders the listed messages (stable), while nothing is pending.
    void sortMessages(Mailbox::SortKey key, bool descending);

signals:
    // The phase, the connection or what Read, Delete and Apply may do has changed.
    void stateChanged();
    void statusChanged(const QByteArray &text);
    void logged(const QByteArray &line);
    void progressStarted(qint64 maximum); ///< shown at 0
    void progressChanged(qint64 value);   ///< never beyond 0..maximum
    void progressHidden();
    // Activity: bytes arrived, a command went out, a watchdog tick (LED ramp level 0 to 3).
    void bytesArrived();
    void commandSent();
    void watchdogFlash(int level);
    void attentionNeeded(vellmo::Field field);

    // A retrieval: its reader window is created hidden, shown when the server accepts,
    // filled with the message's lines (exactly as sent, dot-unstuffed), and complete when the
    // message has ended or the retrieval was cut short; a refusal closes it. The lines come
    // once per arrival from the server, back to back in `text`: line i ends at ends[i] and
    // starts where line i - 1 ends (line 0 at 0).
    void retrievalStarted(std::uint32_t number);
    void retrievalAccepted();
    void retrievedLines(const QByteArray &text, const QList<qsizetype> &ends);
    void retrievalEnded();
    void retrievalRefused();
    // The server offers no encryption and is not on this machine: the user decides whether
    // the password may go unencrypted (answerUnencryptedLogin). `server` is its key.
    void unencryptedLoginQuestion(const QByteArray &server);
    // The server's certificate failed its check (or is not the one trusted): the connect
    // ended with the reason; the user may decide to trust it for this server.
    void certificateRefused(const QByteArray &server, const vellmo::TlsFailure &failure);

private:
    // StepContext, as the steps see the session.
    StepContext &context() { return *this; }
    void send(const Request &request) override;
    int inFlight() const override;
    int roomAhead() const override;
    void finish() override;
    void handOver(std::unique_ptr<Step> next) override;
    void awaitAnother() override;
    void dropConnection(const QByteArray &error) override;
    void report(const QByteArray &text) override;
    void reportError(const QByteArray &text) override;
    void reportRefusal(const Reply &reply) override;
    void reportMessageCount() override;
    void attention(Field field) override { emit attentionNeeded(field); }
    void progressStart(qint64 maximum) override;
    void progressStep(qint64 delta) override;
    void progressHide() override { emit progressHidden(); }
    QByteArray userName() const override { return user; }
    QByteArray password() const override { return pass; }
    bool headersWanted() const override { return wantHeaders; }
    void listed(bool foundMessages) override;
    void headersStarted() override { headersPending = false; }
    void deletionsLeft() override;
    void clearMessages() override { list.clear(); }
    void addMessage(Message message) override { list.append(std::move(message)); }
    void changeMessage(int index, const std::function<void(Message &)> &change) override { list.change(index, change); }
    void removeMessages(const std::vector<int> &indexes) override { list.remove(indexes); }
    void uniqueIdsListed(const std::vector<std::pair<std::uint32_t, std::string>> &ids) override
    {
        list.setUniqueIds(ids);
    }
    void readerOpened(std::uint32_t number) override { emit retrievalStarted(number); }
    void readerShown() override { emit retrievalAccepted(); }
    void readerLines(const QByteArray &text, const QList<qsizetype> &ends) override { emit retrievedLines(text, ends); }
    void readerComplete() override { emit retrievalEnded(); }
    void readerRefused() override { emit retrievalRefused(); }
    ConnectionSecurity &security() override { return protection; }
    Capabilities &capabilities() override { return offered; }
    void startTls() override;
    void askUnencryptedLogin() override;

    // Transport and watchdog events.
    void hostFound(const QHostAddress &address);
    void transportConnected();
    void received(const QByteArray &bytes);
    void transportClosed();
    void transportFailed(SocketError error);
    void timedOut();
    void ticked(int count);
    void transportEncrypted(const TlsInfo &info);
    void transportTlsFailed(const TlsFailure &failure);

    void startLookup(const QByteArray &host);
    void startConnect(const QHostAddress &address, const QByteArray &shownAddress);
    void startStep(std::unique_ptr<Step> next);
    void dispatch(const QByteArray &line);
    // The longest line the server may send next.
    qsizetype lineLimit() const;
    // Whether the user name and password can be sent; reports why not.
    bool sendable(const QByteArray &userName, const QByteArray &password);
    // Nothing is pending any more: the reader and the watchdog stop, the step retires.
    void setIdle();
    // The running step, if any, ends without its reply.
    void abandonStep();
    void resetDisconnected();
    // Steps that ended during an earlier event are deleted.
    void dropRetired() { retired.clear(); }
    void noteState();

    Transport &transport;
    Watchdog guard;
    LineChannel channel;
    Limits bounds;
    ConnectionSecurity protection;
    bool handshaking = false;
    bool heardFromServer = false; ///< a byte has arrived on this connection
    int strayLines = 0; ///< lines that answer nothing since the latest request
    ReplyReader reader;
    std::deque<Request> queued; ///< sent after the request being read, in order
    Capabilities offered;
    MessageList list;
    std::unique_ptr<Step> step;
    std::vector<std::unique_ptr<Step>> retired;

    enum class Attempt { None, Lookup, Connect };
    Attempt attempt = Attempt::None;
    bool connected = false;
    quint64 connection = 0; ///< counts connection ends, so a loop over lines can tell
    bool messagesListed = false;
    bool headersPending = false;
    bool deletionsUnapplied = false;
    bool wantHeaders = false;
    QByteArray user;
    QByteArray pass;
    quint16 port = 110;
    qint64 progressMaximum = 0;
    qint64 progressValue = 0;
    struct Shown {
        Phase phase = Phase::Disconnected;
        bool connected = false;
        bool readDelete = false;
        bool unapplied = false;
        bool encrypted = false;
        bool operator==(const Shown &) const = default;
    } shown;
};

} // namespace vellmo
