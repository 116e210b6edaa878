#include "session/Pop3Session.h"

#include "jobs/DeleteJob.h"
#include "jobs/HeaderJob.h"
#include "jobs/LoginJob.h"
#include "jobs/PasswordSaslJob.h"
#include "jobs/QuitJob.h"
#include "jobs/RetrieveJob.h"
#include "jobs/TokenSaslJob.h"
#include "session/Listing.h"
#include "session/Opening.h"

#include <algorithm>
#include <utility>

namespace vellmo {

Pop3Session::Pop3Session(Transport &transport, QObject *parent) : QObject(parent), pop3(transport, status)
{
    connect(&pop3, &Pop3Connection::stateChanged, this, &Pop3Session::noteState);
    connect(&pop3, &Pop3Connection::opened, this, &Pop3Session::opened);
    connect(&pop3, &Pop3Connection::openFailed, this, [this] {
        noteState();
        emit attentionNeeded(Field::Server);
    });
    connect(&pop3, &Pop3Connection::closed, this, &Pop3Session::ended);
    connect(&pop3, &Pop3Connection::tlsRefused, this, &Pop3Session::tlsRefused);
    connect(&pop3, &Pop3Connection::encrypted, this, [this] {
        // A refresh connects as the window would now: TLS is expected of this server.
        account.options.tlsExpected = true;
        account.options.sendUnencrypted.reset();
        emit tlsEstablished(QByteArray::fromStdString(pop3.security().key()));
    });
    connect(&pop3, &Pop3Connection::pairingLost, this, [this] {
        // Rows may show what the server sent for other messages, and deletions may have been
        // taken for messages the server kept.
        if (!list.mailbox().isEmpty()) {
            list.markDoubtful();
            status.log("The list may not match the mailbox: connect again to list it anew");
        }
    });
    connect(&pop3, &Pop3Connection::arrivalHandled, &list, &MessageList::flush);
    // A new listing comes in the server's order, as the window shows it: an undo sorts the
    // messages back as asked from then on.
    connect(&list, &MessageList::reset, this, [this] {
        if (list.mailbox().isEmpty())
            deleted.forgetSort();
    });
}

Pop3Session::~Pop3Session() = default;

Phase Pop3Session::phase() const
{
    if (running)
        return running->phase();
    if (renewal.queued)
        return Phase::Connecting;
    switch (pop3.state()) {
    case Pop3Connection::State::LookingUp: return Phase::LookingUp;
    case Pop3Connection::State::Connecting: return Phase::Connecting;
    case Pop3Connection::State::Open:
    case Pop3Connection::State::Handshaking: return Phase::Ready;
    case Pop3Connection::State::Closed: break;
    }
    return Phase::Disconnected;
}

bool Pop3Session::isBusy() const
{
    const Phase now = phase();
    return now != Phase::Ready && now != Phase::Disconnected;
}

bool Pop3Session::canRefresh() const
{
    if (isBusy() && !isPreviewing())
        return false;
    return isConnected() || account.reached;
}

// --- Actions --------------------------------------------------------------------------------

std::string Pop3Session::accountKey() const
{
    if (account.server.host.empty())
        return {};
    return account.user.toStdString() + '@' + account.server.key();
}

void Pop3Session::connectToServer(const QByteArray &serverField, const QByteArray &userName,
                                  const QByteArray &password, const SecurityOptions &options)
{
    connectToServer(parseServerField(serverField.toStdString(), options.security == Security::Tls), userName,
                    password, options);
}

void Pop3Session::connectToServer(const ServerEndpoint &server, const QByteArray &userName, const QByteArray &password,
                                  const SecurityOptions &options)
{
    if (isConnected() || !sendable(userName, password))
        return;
    account.user = userName;
    account.password = password;
    // A Connect of the user's own is no refresh, and refreshes reach this server from now on.
    renewal = {};
    account.reached = false;
    // A second Connect while an attempt is pending replaces that attempt.
    if (pop3.state() != Pop3Connection::State::Closed || running) {
        pop3.close();
        abandon();
    }
    if (server.problem != ServerEndpoint::Problem::None) {
        status.error(server.problem == ServerEndpoint::Problem::InvalidPort ? "Invalid port" : "Invalid address");
        noteState();
        emit attentionNeeded(Field::Server);
        return;
    }
    account.server = server;
    account.options = options;
    pop3.open(server, options);
}

bool Pop3Session::sendable(const QByteArray &userName, const QByteArray &password)
{
    const std::pair<const QByteArray &, Field> fields[] = {{userName, Field::UserName}, {password, Field::Password}};
    for (const auto &[text, field] : fields) {
        const QByteArray name = field == Field::UserName                ? "Username"
                                : account.method == SignInMethod::OAuth2 ? "Access token"
                                                                         : "Password";
        const char *problem = nullptr;
        if (text.contains('\r') || text.contains('\n'))
            problem = " contains a line break";
        else if (text.contains('\0'))
            problem = " contains a zero byte";
        // The token's frame (XOAUTH2, OAUTHBEARER) is cut at 0x01; a token is printable.
        else if (account.method == SignInMethod::OAuth2
                 && std::any_of(text.begin(), text.end(), [](char c) { return c > 0 && c < 32; }))
            problem = " contains a control character";
        if (problem) {
            status.error(name + problem);
            emit attentionNeeded(field);
            return false;
        }
    }
    return true;
}

void Pop3Session::answerUnencryptedLogin(bool allowed)
{
    if (!opening)
        return;
    // The answer holds for this server: a refresh does not ask again.
    account.options.sendUnencrypted = allowed;
    opening->consent(allowed);
}

void Pop3Session::logIn(const QByteArray &userName, const QByteArray &password)
{
    if (isBusy() || !sendable(userName, password))
        return;
    // Headers kept for a refresh belong to the mailbox of the user who had it listed.
    if (userName != account.user)
        renewal.headers.clear();
    account.user = userName;
    account.password = password;
    startLogin();
}

void Pop3Session::startLogin()
{
    const auto ended = [this](auto &job) { signedIn(job.outcome()); };
    const SignInWay way =
        chooseSignIn(account.method, pop3.capabilities().sasl, pop3.security().isEncrypted());
    switch (way) {
    case SignInWay::UserPass:
        return run(new LoginJob(pop3, status, account.user, account.password), ended);
    case SignInWay::ScramSha256:
    case SignInWay::Plain:
        return run(new PasswordSaslJob(pop3, status, mechanismName(way), account.user, account.password), ended);
    case SignInWay::OAuthBearer:
    case SignInWay::XOAuth2:
        return run(new TokenSaslJob(pop3, status,
                                    way == SignInWay::OAuthBearer ? TokenSaslJob::Mechanism::OAuthBearer
                                                                  : TokenSaslJob::Mechanism::XOAuth2,
                                    account.user, account.password),
                   ended);
    }
}

void Pop3Session::signedIn(SignInOutcome outcome)
{
    switch (outcome) {
    case SignInOutcome::LoggedIn: {
        ++listings;
        auto *listing = new Listing(pop3, status, list);
        connect(listing, &Listing::counted, this, [this](bool found) {
            done.listedMessages = done.headersPending = found;
            noteState();
        });
        run(listing, [this](Listing &listed) {
            const auto kept = std::exchange(renewal.headers, {});
            if (!listed.succeeded())
                return; // reported
            // A refresh: the rows that were listed before keep their headers.
            list.giveHeaders(kept);
            const Mailbox &mailbox = list.mailbox();
            bool headerless = false;
            for (int i = 0; i < mailbox.count() && !headerless; ++i)
                headerless = !mailbox.at(i).headers;
            done.headersPending = done.headersPending && headerless;
            if (listed.foundMessages() && account.wantHeaders)
                return startHeaders();
            status.progressHide();
            status.messageCount(list.mailbox().count());
        });
        return;
    }
    case SignInOutcome::UserRefused: emit attentionNeeded(Field::UserName); return;
    case SignInOutcome::PasswordRefused: emit attentionNeeded(Field::Password); return;
    case SignInOutcome::TokenRefused: emit tokenRefused(); return;
    case SignInOutcome::Unavailable: return;
    case SignInOutcome::Pending: return;
    }
}

void Pop3Session::startHeaders(bool all)
{
    done.headersPending = false;
    std::vector<std::uint32_t> numbers;
    const Mailbox &mailbox = list.mailbox();
    for (int i = 0; i < mailbox.count(); ++i) {
        if (all || !mailbox.at(i).headers)
            numbers.push_back(mailbox.at(i).number);
    }
    auto *job = new HeaderJob(pop3, status, list, std::move(numbers));
    job->keepFields(account.keptFields);
    run(job, [this](HeaderJob &) { emit headersFetched(); });
}

void Pop3Session::setHeadersWanted(bool wanted)
{
    account.wantHeaders = wanted;
    if (wanted && waitForPreview([this] { setHeadersWanted(account.wantHeaders); }))
        return;
    if (wanted && canReadAndDelete() && done.headersPending && !isBusy() && !list.mailbox().isEmpty())
        startHeaders();
}

void Pop3Session::retrieve(std::uint32_t number)
{
    if (waitForPreview([this, number] { retrieve(number); }))
        return;
    if (!canReadAndDelete() || isBusy())
        return;
    const int index = list.mailbox().indexOf(number);
    auto *job = new RetrieveJob(pop3, status, number, index >= 0 ? list.mailbox().at(index).size : -1);
    connect(job, &RetrieveJob::opened, this, [this, job] { emit retrievalStarted(job); });
    run(job, [](RetrieveJob &) {});
}

void Pop3Session::deleteMessages(const std::vector<std::uint32_t> &numbers)
{
    if (waitForPreview([this, numbers] { deleteMessages(numbers); }))
        return;
    if (!canReadAndDelete() || isBusy() || numbers.empty())
        return;
    run(new DeleteJob(pop3, status, list, numbers), [this](DeleteJob &job) {
        deleted.add(job.takeRemoved());
        if (job.deletedAny())
            done.deletedMessages = true;
    });
}

void Pop3Session::apply()
{
    if (waitForPreview([this] { apply(); }))
        return;
    if (!isConnected() || isBusy())
        return;
    run(new QuitJob(pop3, status), [this](QuitJob &quit) {
        if (quit.committed())
            forgetConnection(); // closed by the job
    });
}

void Pop3Session::disconnectFromServer()
{
    pop3.close();
    abandon();
    renewal = {};
    status.status("Disconnected");
    forgetConnection();
}

void Pop3Session::sortMessages(Mailbox::SortKey key, bool descending)
{
    // A preview changes nothing in the list.
    if ((isBusy() && !isPreviewing()) || list.mailbox().count() < 2)
        return;
    list.sort(key, descending);
    deleted.noteSort(key, descending);
}

// --- The connection's life ------------------------------------------------------------------

void Pop3Session::opened()
{
    account.reached = true;
    opening = new Opening(pop3, status);
    opening->setSendsToken(account.method == SignInMethod::OAuth2);
    connect(opening, &Opening::consentNeeded, this,
            [this] { emit unencryptedLoginQuestion(QByteArray::fromStdString(pop3.security().key())); });
    run(opening.data(), [this](Opening &ended) {
        if (ended.readyToLogIn())
            startLogin();
    });
}

void Pop3Session::ended()
{
    abandon();
    if (renewal.leaving)
        return connectAgain(); // the server closed after a refresh's quit (or dropped it)
    forgetConnection();
}

void Pop3Session::tlsRefused(const TlsFailure &failure)
{
    ended();
    emit attentionNeeded(Field::Server);
    if (isCertificateError(failure.code) && !failure.certificate.isNull())
        emit certificateRefused(QByteArray::fromStdString(pop3.security().key()), failure);
}

void Pop3Session::abandon()
{
    if (!running)
        return;
    Job *job = std::exchange(running, nullptr);
    job->abandon();
    job->deleteLater();
    list.flush();
}

void Pop3Session::forgetConnection()
{
    status.progressHide();
    // What was listed belongs to the connection that listed it.
    done = {};
    deleted.clear();
    waiting = {};
    if (!renewal.leaving && !renewal.queued)
        renewal.headers.clear();
    noteState();
}

void Pop3Session::noteState()
{
    const Shown now{phase(), isConnected(), canReadAndDelete(), hasUnappliedDeletions(),
                    pendingDeletions(), canRefresh(), pop3.security().isEncrypted()};
    if (now == shown)
        return;
    shown = now;
    emit stateChanged();
}

} // namespace vellmo
