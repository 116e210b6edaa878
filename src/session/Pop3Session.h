// The POP3 session with one server: the account's state on this connection (who logs in,
// whether headers are wanted, what Read, Delete and Apply may do), the listed messages, and
// the one operation at a time, which runs as a job on the connection. The window calls the
// session's actions and shows what the session, its report and its connection emit; a reader
// window subscribes to the retrieval that it shows.
//
// At most one operation is pending at any moment; actions that start one are ignored while
// another is pending, disconnecting is accepted at any time. A preview is the exception: a
// preview asked for while busy waits for the session to be idle, and an action asked for while
// a preview runs waits for it to end (the latest of each kind waits, the others are dropped).
#pragma once

#include "jobs/Job.h"
#include "mailbox/MessageList.h"
#include "net/ServerAddress.h"
#include "pop3/Pop3Connection.h"
#include "pop3/StatusReport.h"
#include "session/Deletions.h"
#include "session/SignIn.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vellmo {

class Opening;
class RetrieveJob;
enum class SignInOutcome;

// Which field the user should look at after a failure.
enum class Field { UserName, Password, Server };

class Pop3Session : public QObject {
    Q_OBJECT

public:
    explicit Pop3Session(Transport &transport, QObject *parent = nullptr);
    ~Pop3Session() override;

    // --- What the session is doing -----------------------------------------------------
    Phase phase() const;
    bool isConnected() const { return pop3.isOpen(); }
    // Something is pending: a lookup, a connect or a reply (a preview's too), or the connect of
    // a refresh is about to go out.
    bool isBusy() const;
    // A preview is what is pending: the actions asked for meanwhile wait for it, and the list
    // may be sorted.
    bool isPreviewing() const { return running && running->phase() == Phase::Previewing; }
    // A listing on this connection found messages: Read and Delete may act.
    bool canReadAndDelete() const { return isConnected() && done.listedMessages; }
    // A deletion run ended on this connection: deletions wait on the server for Apply.
    bool hasUnappliedDeletions() const { return isConnected() && done.deletedMessages; }
    // The messages deleted on this connection whose deletion waits for Apply.
    int pendingDeletions() const { return isConnected() ? deleted.count() : 0; }
    // Refresh may act: connected, or not but connected before, and nothing but a preview pending.
    bool canRefresh() const;
    const Mailbox &mailbox() const { return list.mailbox(); }
    // The listed messages with the notifications that a view follows.
    const MessageList &messageList() const { return list; }
    // The status line, the log and the progress bar.
    StatusReport &report() { return status; }
    // The connection: how it is protected, what the server offers, its activity and watchdog.
    Pop3Connection &connection() { return pop3; }
    const Pop3Connection &connection() const { return pop3; }

    // --- Actions -----------------------------------------------------------------------
    // Connects to the server (see Pop3Connection::open), protects the connection as the options
    // say, and logs in. A pending lookup or connect is ended first. Reports "Error - Invalid
    // port" or "Error - Invalid address" instead when the server field cannot be used, and
    // refuses a user name or password with a line break or a zero byte in it, which would end
    // the command early. Ignored while connected. The sign-in goes as chooseSignIn decides.
    void connectToServer(const ServerEndpoint &server, const QByteArray &user, const QByteArray &password,
                         const SecurityOptions &options = {});
    // The same for the server field's text, read by parseServerField.
    void connectToServer(const QByteArray &serverField, const QByteArray &user, const QByteArray &password,
                         const SecurityOptions &options = {});
    // How the next logins sign in. With OAuth2, the password of connectToServer and logIn is
    // the access token.
    // Whose mailbox on which server the latest connect was for: "user@host:port" (the
    // server's key, see ServerEndpoint::key); empty before the first connect.
    std::string accountKey() const;
    void setSignInMethod(SignInMethod method) { account.method = method; }
    SignInMethod signInMethod() const { return account.method; }
    // The user's answer to unencryptedLoginQuestion: send the password or close.
    void answerUnencryptedLogin(bool allowed);
    // Logs in again from "user" (Enter in the user or password field), while nothing is
    // pending, connected or not: without a connection the send fails with 10038.
    void logIn(const QByteArray &user, const QByteArray &password);
    // "Get Headers". Ticked while connected and idle, it fetches the headers of a listing
    // whose headers have not been fetched yet.
    void setHeadersWanted(bool wanted);
    // Reads one message: retrievalStarted hands over the job, to which its reader window
    // subscribes. Like the two actions after it, only after a listing on this connection found
    // messages.
    void retrieve(std::uint32_t number);
    // Deletes these messages on the server, in this order (the list's order).
    void deleteMessages(const std::vector<std::uint32_t> &numbers);
    // Commits the deletions: "quit"; once the server accepts, the connection is closed.
    void apply();
    // Closes the connection (or ends a pending lookup or connect) at once, without quit, so
    // the server keeps every message. Asks nothing: asking is the window's part.
    void disconnectFromServer();
    // Reorders the listed messages (stable), while nothing but a preview is pending.
    void sortMessages(Mailbox::SortKey key, bool descending);

    // --- Cleaning the mailbox ------------------------------------------------------------
    // Undoes the deletions of this connection before Apply: "rset". Once the server accepts,
    // every message deleted on this connection is listed again where the listing, sorted as
    // last asked for, puts it; a refusal leaves the deletions waiting ("Error - Undo
    // refused: ..."). Only while deletions wait.
    void undoDeletions();
    // Shows the first lines of a listed message: "top <number> <lines>", then previewReady, or
    // previewFailed when the server refuses. Writes nothing to the status line, the log or the
    // progress bar. While busy the request waits (the latest one) and runs once the session is
    // idle, unless the message is no longer listed or the listing is gone by then: such a
    // request, and one whose connection ends, gets neither signal.
    void preview(std::uint32_t number, int lines);
    // Lists the mailbox anew on a new connection, committing nothing: connected, "rset" first
    // where deletions wait (refused: the connection is closed without quit), then "quit", and,
    // once the server has closed, a connect to the same server with the same options, user,
    // secret and sign-in method, the login and the listing as Connect does. Not connected (but
    // connected before): the connect at once. The new rows get the headers the old rows of the
    // same unique id had; "Get Headers" then fetches only those of the others.
    void refresh();
    // The further header fields to keep for the junk rules (see HeaderValues::fields), by
    // name in lower case; a name that no field can have is passed over. From the next fetch of
    // headers on.
    void setKeptFields(std::vector<std::string> lowerCaseNames);
    // Fetches headers while connected, idle and listed: of every listed message without them,
    // or, again, of every listed message (when the kept fields have changed). headersFetched
    // follows.
    void fetchHeaders(bool again);

signals:
    // The phase, the connection, what Read, Delete, Apply and Refresh may do, or the number of
    // deletions that wait has changed.
    void stateChanged();
    void attentionNeeded(vellmo::Field field);
    // A retrieval is about to send "retr": its reader window subscribes to the job.
    void retrievalStarted(vellmo::RetrieveJob *job);
    // The server offers no encryption and is not on this machine: the user decides whether
    // the password may go unencrypted (answerUnencryptedLogin). `server` is its key.
    void unencryptedLoginQuestion(const QByteArray &server);
    // The server's certificate failed its check (or is not the one trusted): the connect
    // ended with the reason; the user may decide to trust it for this server.
    void certificateRefused(const QByteArray &server, const vellmo::TlsFailure &failure);
    // TLS is established with the server (its certificate verified, or the one trusted): from
    // now on it is expected of the server. `server` is its key.
    void tlsEstablished(const QByteArray &server);
    // The server refused the OAuth2 access token (reported): a fresh token is needed, or the
    // user signs in with the provider again. Comes instead of attention on the password field.
    void tokenRefused();
    // The preview of a message: its header and first lines as sent, dot-unstuffed, joined with
    // CR LF, at most 256 KiB of them.
    void previewReady(std::uint32_t number, const QByteArray &text);
    // The server refused the preview: its status line.
    void previewFailed(std::uint32_t number, const QByteArray &reason);
    // A run that fetched headers has ended (fetchHeaders, or "Get Headers" after a listing).
    void headersFetched();

private:
    // Runs the job as the pending operation; `then` follows once it has finished, unless the
    // connection ended first.
    template <typename J, typename Then>
    void run(J *job, Then then);
    // Signs in as the sign-in method and the server's offer decide (see chooseSignIn).
    void startLogin();
    // The sign-in ended so: the listing follows, or the window is told what to look at.
    void signedIn(SignInOutcome outcome);
    // Fetches the headers of the listed messages that have none, or of all of them.
    void startHeaders(bool all = false);
    // Starts what waits once nothing is pending: the action that waited for a preview, else
    // the waiting preview.
    void goOn();
    // While a preview runs the action waits for it (the latest one); true when it waits.
    bool waitForPreview(std::function<void()> action);
    // The session ends on the server without a commit, for a refresh: quit, and a connect
    // once the server has closed.
    void leave();
    // The connection ends (or has ended) for a refresh: it is closed without a word, and the
    // connect follows at the next turn of the event loop, not from inside the end of the
    // connection before.
    void connectAgain();
    // Connects to the server of the latest connect again, for a refresh.
    void reconnect();
    // The server forgot the deletions of this connection: their messages are listed again.
    void putBackDeleted();
    // The connection is open, or it ended (it was reported), or TLS failed on it.
    void opened();
    void ended();
    void tlsRefused(const TlsFailure &failure);
    // The pending operation ends without its replies.
    void abandon();
    // What belonged to the connection that ended is forgotten.
    void forgetConnection();
    // Whether the user name and password (or access token) can be sent; reports why not.
    bool sendable(const QByteArray &user, const QByteArray &password);
    void noteState();

    StatusReport status;
    Pop3Connection pop3;
    MessageList list;
    Job *running = nullptr;
    QPointer<Opening> opening;
    // Who logs in where, whether the headers are wanted, and which further fields are kept.
    struct Account {
        QByteArray user;
        QByteArray password;
        SignInMethod method = SignInMethod::Password;
        bool wantHeaders = false;
        ServerEndpoint server;
        SecurityOptions options;
        bool reached = false; ///< a connection to that server was opened: refresh may connect again
        std::vector<std::string> keptFields;
    } account;
    // The messages deleted on this connection, for an undo.
    Deletions deleted;
    // What waits: the preview asked for while busy, and the action asked for during a preview.
    struct Waiting {
        struct Preview {
            std::uint32_t number = 0;
            int lines = 0;
            quint64 listing = 0; ///< the listing it was asked for
        };
        std::optional<Preview> preview;
        std::function<void()> action;
    } waiting;
    quint64 listings = 0; ///< listings started, so that a waiting preview can tell its own
    // A refresh under way.
    struct Refresh {
        bool leaving = false; ///< the connection ends for it: connect again once it has
        bool queued = false;  ///< the connect again is on its way
        // The headers of the rows before, by unique id, for the new listing's rows.
        std::unordered_map<std::string, std::shared_ptr<HeaderValues>> headers;
    } renewal;
    // What happened on this connection.
    struct Done {
        bool listedMessages = false; ///< a listing found messages
        bool headersPending = false; ///< their headers were not fetched yet
        bool deletedMessages = false; ///< deletions wait for quit
    } done;
    // What the window was last told of.
    struct Shown {
        Phase phase = Phase::Disconnected;
        bool connected = false;
        bool readDelete = false;
        bool unapplied = false;
        int pending = 0;
        bool refreshable = false;
        bool encrypted = false;
        bool operator==(const Shown &) const = default;
    } shown;
};

template <typename J, typename Then>
void Pop3Session::run(J *job, Then then)
{
    job->setParent(this);
    running = job;
    connect(job, &Job::finished, this, [this, job, then] {
        if (running != job)
            return; // abandoned: what it was for has ended with the connection
        running = nullptr;
        job->deleteLater();
        list.flush();
        then(*job);
        noteState();
        goOn();
    });
    noteState();
    job->start();
}

} // namespace vellmo
