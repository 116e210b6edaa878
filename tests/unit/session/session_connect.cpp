// Connecting through the fake transport: the server field, lookups and connects that succeed,
// fail, time out or are replaced, and the end of a connection from either side at any phase,
// after which the window shows the session disconnected with nothing pending.
#include "Conversation.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// What the server field leads to.
enum class Outcome { Lookup, Connect, InvalidPort, InvalidAddress };

// The address every lookup in these tests finds.
const QHostAddress kFound(QStringLiteral("10.1.2.3"));

} // namespace

Q_DECLARE_METATYPE(Outcome)

class TestSessionConnect : public QObject {
    Q_OBJECT

private slots:
    // Each slot ending in _data builds the rows that QTest then runs the slot of the same name on,
    // one run per row, with QFETCH reading that row's columns.
    void serverField_data();
    void serverField();
    void connectSucceeds();
    void nameWithOnlyIpv6Connects();
    void addressesTriedInTurn_data();
    void addressesTriedInTurn();
    void failedAttemptNeedsServerField_data();
    void failedAttemptNeedsServerField();
    void connectWhilePendingReplacesAttempt_data();
    void connectWhilePendingReplacesAttempt();
    void connectWhileConnectedIsIgnored();
    void serverClosesAtAnyPhase_data();
    void serverClosesAtAnyPhase();
    void disconnectFromServer_data();
    void disconnectFromServer();
};

void TestSessionConnect::serverField_data()
{
    // Each row types one server field and states what the session must do with it: look a name up,
    // connect straight to an address, or refuse the port or the address before the transport is
    // used.
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<Outcome>("outcome");
    // For a Lookup row this is the name handed to the transport; for a Connect row it is the text
    // shown in "Connecting... (...)", which can differ from the address actually dialled.
    QTest::addColumn<QByteArray>("host");    // looked up, or shown while connecting
    QTest::addColumn<QByteArray>("address"); // connected to, for a connect without lookup
    // When the field names no port, the rows expect 110; a refused row carries 0 because the port
    // is never checked.
    QTest::addColumn<int>("port");

    // A name with no colon and no port is looked up as typed and later dialled on 110.
    QTest::newRow("name-default-port") << QByteArray("pop3server") << Outcome::Lookup << QByteArray("pop3server")
                                       << QByteArray() << 110;
    QTest::newRow("name-letter-case-kept") << QByteArray("Pop3.Example") << Outcome::Lookup
                                           << QByteArray("Pop3.Example") << QByteArray() << 110;
    QTest::newRow("address-no-lookup") << QByteArray("10.0.0.1") << Outcome::Connect << QByteArray("10.0.0.1")
                                       << QByteArray("10.0.0.1") << 110;
    QTest::newRow("address-with-port") << QByteArray("10.0.0.1:995") << Outcome::Connect << QByteArray("10.0.0.1")
                                       << QByteArray("10.0.0.1") << 995;
    // These rows cover the refused ports: 0, 65535, an empty port, a second colon, a trailing
    // blank and a minus sign each give "Invalid port".
    QTest::newRow("port-zero") << QByteArray("pop3server:0") << Outcome::InvalidPort << QByteArray() << QByteArray()
                               << 0;
    QTest::newRow("port-65535-refused") << QByteArray("pop3server:65535") << Outcome::InvalidPort << QByteArray()
                                        << QByteArray() << 0;
    QTest::newRow("port-empty") << QByteArray("pop3server:") << Outcome::InvalidPort << QByteArray() << QByteArray()
                                << 0;
    QTest::newRow("second-colon") << QByteArray("pop3server:110:1") << Outcome::InvalidPort << QByteArray()
                                  << QByteArray() << 0;
    QTest::newRow("port-trailing-blank") << QByteArray("pop3server:110 ") << Outcome::InvalidPort << QByteArray()
                                         << QByteArray() << 0;
    QTest::newRow("port-negative") << QByteArray("pop3server:-110") << Outcome::InvalidPort << QByteArray()
                                   << QByteArray() << 0;
    // 65534 is the highest port accepted here, one below the refused 65535.
    QTest::newRow("port-65534") << QByteArray("pop3server:65534") << Outcome::Lookup << QByteArray("pop3server")
                                << QByteArray() << 65534;
    QTest::newRow("host-empty") << QByteArray(":110") << Outcome::Lookup << QByteArray("") << QByteArray() << 110;
    // These rows cover ports that are accepted although not plain digits: a leading blank, a
    // $-prefixed hex value and a leading plus sign all give port 110 in these rows.
    QTest::newRow("port-leading-blank") << QByteArray("pop3server: 110") << Outcome::Lookup
                                        << QByteArray("pop3server") << QByteArray() << 110;
    QTest::newRow("port-hex-dollar") << QByteArray("pop3server:$6E") << Outcome::Lookup << QByteArray("pop3server")
                                     << QByteArray() << 110;
    QTest::newRow("port-plus-sign") << QByteArray("pop3server:+110") << Outcome::Lookup << QByteArray("pop3server")
                                    << QByteArray() << 110;
    // Dotted text that is not exactly four valid fields is not treated as an address. "1.2.3", a
    // field above 255 and a trailing letter are all sent to lookup as names.
    QTest::newRow("three-fields-looked-up") << QByteArray("1.2.3") << Outcome::Lookup << QByteArray("1.2.3")
                                            << QByteArray() << 110;
    QTest::newRow("field-above-255-looked-up") << QByteArray("256.1.1.1") << Outcome::Lookup
                                               << QByteArray("256.1.1.1") << QByteArray() << 110;
    QTest::newRow("hex-field-shown-as-typed") << QByteArray("0x7F.0.0.1") << Outcome::Connect
                                              << QByteArray("0x7F.0.0.1") << QByteArray("127.0.0.1") << 110;
    QTest::newRow("letter-after-last-field-looked-up") << QByteArray("10.0.0.1a") << Outcome::Lookup
                                                       << QByteArray("10.0.0.1a") << QByteArray() << 110;
    // Too many fields or an empty field between dots is refused outright as "Invalid address"
    // rather than looked up.
    QTest::newRow("five-fields") << QByteArray("1.2.3.4.5") << Outcome::InvalidAddress << QByteArray()
                                 << QByteArray() << 0;
    QTest::newRow("empty-second-field") << QByteArray("1..2.3.4") << Outcome::InvalidAddress << QByteArray()
                                        << QByteArray() << 0;
    QTest::newRow("empty-field-in-loopback") << QByteArray("127..0.0.1") << Outcome::InvalidAddress << QByteArray()
                                             << QByteArray() << 0;
    // IPv6 text, bare or in brackets, is connected to without lookup. Brackets are what let a port
    // follow it, as in ":995".
    QTest::newRow("ipv6-in-brackets-no-lookup") << QByteArray("[::1]:995") << Outcome::Connect << QByteArray("::1")
                                                << QByteArray("::1") << 995;
    QTest::newRow("ipv6-bare-no-lookup") << QByteArray("::1") << Outcome::Connect << QByteArray("::1")
                                         << QByteArray("::1") << 110;
    // A scheme prefix is accepted, and the bracketed text is shown as typed while the connect goes
    // to the parsed "::1".
    QTest::newRow("ipv6-shown-as-typed") << QByteArray("pop3://[0:0::1]") << Outcome::Connect
                                         << QByteArray("0:0::1") << QByteArray("::1") << 110;
    QTest::newRow("ipv6-port-65535-refused") << QByteArray("[::1]:65535") << Outcome::InvalidPort << QByteArray()
                                             << QByteArray() << 0;
    // An unclosed bracket, or a dotted address inside brackets, is refused as an invalid address.
    QTest::newRow("ipv6-bracket-never-closed") << QByteArray("[::1") << Outcome::InvalidAddress << QByteArray()
                                               << QByteArray() << 0;
    QTest::newRow("dotted-in-brackets") << QByteArray("[10.0.0.1]") << Outcome::InvalidAddress << QByteArray()
                                        << QByteArray() << 0;
}

void TestSessionConnect::serverField()
{
    QFETCH(QByteArray, field);
    QFETCH(Outcome, outcome);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, address);
    QFETCH(int, port);

    // A fresh Conversation starts disconnected, with its fake transport recording every lookup and
    // connect request.
    Conversation c;
    c.session.connectToServer(field, c.user, c.password);

    if (outcome == Outcome::InvalidPort || outcome == Outcome::InvalidAddress) {
        // A refused field must put one error line in the status and the log, and raise attention
        // on the Server field only. It must also leave the transport untouched and the session
        // disconnected.
        const QByteArray error = outcome == Outcome::InvalidPort ? "Error - Invalid port" : "Error - Invalid address";
        QCOMPARE(c.seen.status, error);
        QCOMPARE(c.seen.log, QByteArrayList{error});
        QCOMPARE(c.seen.attention, QList<Field>{Field::Server});
        QVERIFY(c.net.lookups.isEmpty());
        QVERIFY(c.net.connects.isEmpty());
        QCOMPARE(c.phase(), Phase::Disconnected);
        QVERIFY(!c.session.isConnected());
        // Sixty ticks is the span after which the tests see a pending step time out. An unchanged
        // log afterwards shows that the refusal armed no timer.
        c.ticks(60);
        QCOMPARE(c.seen.log, QByteArrayList{error});
        return;
    }

    // This starts as the row's literal address. For a Lookup row it is replaced by kFound, because
    // the connect must go to whatever the lookup returned, not to the typed name.
    QHostAddress expected(QString::fromLatin1(address));
    if (outcome == Outcome::Lookup) {
        QCOMPARE(c.seen.status, "Looking up " + host + "...");
        QCOMPARE(c.net.lookups, QByteArrayList{host});
        QVERIFY(c.net.connects.isEmpty());
        QCOMPARE(c.phase(), Phase::LookingUp);
        // The connect is only issued after the lookup completes, which is why connects is checked
        // empty just before this.
        c.net.completeLookup(kFound);
        QCOMPARE(c.seen.status, QByteArray("Connecting... (10.1.2.3)"));
        expected = kFound;
    } else {
        QVERIFY(c.net.lookups.isEmpty());
        QCOMPARE(c.seen.status, "Connecting... (" + host + ")");
    }
    // In both branches exactly one connect request exists by now, with the expected address and
    // the row's port, and no field is flagged.
    QCOMPARE(c.net.connects.size(), 1);
    QCOMPARE(c.net.connects[0].address, expected);
    QCOMPARE(int(c.net.connects[0].port), port);
    QCOMPARE(c.phase(), Phase::Connecting);
    QVERIFY(c.seen.attention.isEmpty());
}

void TestSessionConnect::connectSucceeds()
{
    Conversation c;
    // The field is also stored on the Conversation, though the call passes it explicitly.
    c.serverField = "pop3server";
    c.session.connectToServer(c.serverField, c.user, c.password);
    c.net.completeLookup(kFound);
    c.net.completeConnect();

    // The log keeps every status in order, so three entries show that each step reported exactly
    // once.
    QCOMPARE(c.seen.log, (QByteArrayList{"Looking up pop3server...", "Connecting... (10.1.2.3)", "Connected"}));
    QCOMPARE(c.seen.status, QByteArray("Connected"));
    QVERIFY(c.session.isConnected());
    // Being connected moves the phase to LoggingIn, but nothing is sent until the server greets.
    // The user command follows the "+OK" greeting, not the connect itself.
    QCOMPARE(c.phase(), Phase::LoggingIn);
    QVERIFY(c.sent().isEmpty());
    c.server("+OK ready");
    QCOMPARE(c.sent(), QByteArrayList{"user bob"});
}

// A name with IPv6 addresses only is connected to like any other.
void TestSessionConnect::nameWithOnlyIpv6Connects()
{
    Conversation c;
    c.session.connectToServer("v6only", c.user, c.password);
    // The status and the single connect request name the first address of the two. The second is
    // not used because the first connect succeeds.
    c.net.completeLookup({QHostAddress(QStringLiteral("::1")), QHostAddress(QStringLiteral("::2"))});
    QCOMPARE(c.seen.status, QByteArray("Connecting... (::1)"));
    QCOMPARE(c.net.connects.size(), 1);
    QCOMPARE(c.net.connects[0].address, QHostAddress(QStringLiteral("::1")));
    c.net.completeConnect();
    QCOMPARE(c.seen.log, (QByteArrayList{"Looking up v6only...", "Connecting... (::1)", "Connected"}));
    c.server("+OK ready");
    QCOMPARE(c.sent(), QByteArrayList{"user bob"});
}

// A name's addresses are tried in the order the transport gives them; each attempt after the
// first is named in the status line as it starts, and the watchdog guards them all together.
void TestSessionConnect::addressesTriedInTurn_data()
{
    // The end column picks which branch of the test drives the attempt; the log column excludes
    // the lookup line, which the test prepends.
    QTest::addColumn<QString>("end");
    QTest::addColumn<QByteArrayList>("log"); // after "Looking up dual..."

    const QByteArray first = "Connecting... (2001:db8::3)";
    const QByteArray second = "Connecting... (10.1.2.3)";
    const QByteArray third = "Connecting... (2001:db8::4)";
    QTest::newRow("first-answers") << "first-answers" << QByteArrayList{first, "Connected"};
    QTest::newRow("second-answers") << "second-answers" << QByteArrayList{first, second, "Connected"};
    // When every address fails, the error reported is that of the final failure, passed to
    // failConnect.
    QTest::newRow("all-fail") << "all-fail"
                              << QByteArrayList{first, second, third, "Error - 10061: Connection refused"};
    // The timing for this row, as the test drives it, works like this. Fifty-nine ticks pass
    // during the lookup, then the connect phase starts its own count. Thirty ticks pass, the
    // transport moves to the second address, and twenty-nine more still leave the attempt
    // connecting. One more tick, for a total of 60 since connecting began, ends it. So moving to
    // the next address does not restart the watchdog.
    QTest::newRow("time-out-over-all-attempts")
        << "time-out" << QByteArrayList{first, second, "Error - Connection attempt timed out"};
}

void TestSessionConnect::addressesTriedInTurn()
{
    QFETCH(QString, end);
    QFETCH(QByteArrayList, log);

    const QList<QHostAddress> found{QHostAddress(QStringLiteral("2001:db8::3")), QHostAddress(QStringLiteral("10.1.2.3")),
                                    QHostAddress(QStringLiteral("2001:db8::4"))};
    Conversation c;
    c.session.connectToServer("dual", c.user, c.password);
    // These 59 ticks spent looking up are not carried into the connect phase. The later branches
    // rely on that, since they allow up to 59 more ticks while connecting.
    c.ticks(59);
    c.net.completeLookup(found);
    QCOMPARE(c.net.connects.size(), 1);
    // One connect request carries the whole list of found addresses. tryNext advances within that
    // request, so connects keeps size 1 throughout.
    QCOMPARE(c.net.connects[0].addresses, found);
    QCOMPARE(int(c.net.connects[0].port), 110);
    if (end == "first-answers") {
        c.net.completeConnect();
    } else if (end == "second-answers") {
        // The 30 + 29 ticks here total 59, one short of the timeout, so the second address still
        // succeeds.
        c.ticks(30);
        c.net.tryNext();
        QCOMPARE(c.phase(), Phase::Connecting);
        c.ticks(29);
        c.net.completeConnect();
    } else if (end == "all-fail") {
        // Two tryNext calls reach the third address; failing it ends the attempt because no
        // address is left.
        c.net.tryNext();
        c.net.tryNext();
        c.net.failConnect(10061);
    } else {
        c.ticks(30);
        c.net.tryNext();
        // log[1] is the second address's status, which must appear as soon as tryNext starts that
        // attempt.
        QCOMPARE(c.seen.status, log[1]);
        c.ticks(29);
        QCOMPARE(c.phase(), Phase::Connecting);
        c.ticks(1);
    }

    QCOMPARE(c.seen.log, QByteArrayList{"Looking up dual..."} + log);
    QCOMPARE(c.seen.status, log.last());
    const bool connected = log.last() == "Connected";
    QCOMPARE(c.session.isConnected(), connected);
    QCOMPARE(c.phase(), connected ? Phase::LoggingIn : Phase::Disconnected);
    // Failure flags the Server field, and success flags nothing.
    QCOMPARE(c.seen.attention, connected ? QList<Field>{} : QList<Field>{Field::Server});
    if (connected) {
        c.server("+OK ready");
        QCOMPARE(c.sent(), QByteArrayList{"user bob"});
    }
}

void TestSessionConnect::failedAttemptNeedsServerField_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("lookupSucceeds");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArrayList>("log");

    // lookupSucceeds says whether the test completes the lookup before failing. The code column is
    // the transport error, and 0 means no error is raised and the attempt is left to time out.
    QTest::newRow("host-not-found") << QByteArray("nowhere") << false << 11001
                                    << QByteArrayList{"Looking up nowhere...", "Error - 11001: WSAHOST_NOT_FOUND"};
    QTest::newRow("name-without-address")
        << QByteArray("noaddress") << false << 11004
        << QByteArrayList{"Looking up noaddress...", "Error - 11004: Address does not resolve"};
    QTest::newRow("address-refused") << QByteArray("127.0.0.1") << false << 10061
                                     << QByteArrayList{"Connecting... (127.0.0.1)",
                                                       "Error - 10061: Connection refused"};
    // The lookup completes here and the following connect is refused, so both phases appear in the
    // log.
    QTest::newRow("found-then-refused") << QByteArray("pop3server") << true << 10061
                                        << QByteArrayList{"Looking up pop3server...", "Connecting... (10.1.2.3)",
                                                          "Error - 10061: Connection refused"};
    // Code 0: the attempt times out instead.
    QTest::newRow("lookup-timed-out") << QByteArray("pop3server") << false << 0
                                      << QByteArrayList{"Looking up pop3server...", "Error - DNS lookup timed out"};
    // A literal address skips the lookup, so the timeout is reported as a connect timeout, not a
    // DNS one.
    QTest::newRow("connect-timed-out") << QByteArray("127.0.0.1") << false << 0
                                       << QByteArrayList{"Connecting... (127.0.0.1)",
                                                         "Error - Connection attempt timed out"};
}

void TestSessionConnect::failedAttemptNeedsServerField()
{
    QFETCH(QByteArray, field);
    QFETCH(bool, lookupSucceeds);
    QFETCH(int, code);
    QFETCH(QByteArrayList, log);

    Conversation c;
    c.session.connectToServer(field, c.user, c.password);
    if (lookupSucceeds)
        c.net.completeLookup(kFound);
    // The failure is sent to whichever step is pending. The phase tells whether the field started
    // a lookup or went straight to connecting.
    if (code == 0)
        c.ticks(60);
    else if (c.phase() == Phase::LookingUp)
        c.net.failLookup(code);
    else
        c.net.failConnect(code);

    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.seen.status, log.last());
    QCOMPARE(c.seen.attention, QList<Field>{Field::Server});
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    // A connect request exists only when there was no lookup or the lookup succeeded. A failed or
    // timed-out lookup must never go on to dial.
    QCOMPARE(c.net.connects.size(), c.net.lookups.isEmpty() || lookupSucceeds ? 1 : 0);
    // After the failure no watchdog is left running, so sixty ticks add nothing to the log.
    c.ticks(60);
    QCOMPARE(c.seen.log, log);

    // A new attempt starts afresh.
    c.session.connectToServer("127.0.0.1", c.user, c.password);
    QCOMPARE(c.seen.status, QByteArray("Connecting... (127.0.0.1)"));
    c.net.completeConnect();
    c.server("+OK ready");
    QCOMPARE(c.sent(), QByteArrayList{"user bob"});
}

void TestSessionConnect::connectWhilePendingReplacesAttempt_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    // The lookups column accumulates across both calls, since the fake transport records every
    // request made. The connects column counts connect requests over both calls.
    QTest::addColumn<QByteArrayList>("lookups");
    QTest::addColumn<int>("connects");
    QTest::addColumn<QByteArray>("status");

    QTest::newRow("lookup-replaced-by-lookup") << QByteArray("pop3server") << QByteArray("mail.local")
                                               << QByteArrayList{"pop3server", "mail.local"} << 0
                                               << QByteArray("Looking up mail.local...");
    QTest::newRow("lookup-replaced-by-connect") << QByteArray("pop3server") << QByteArray("10.0.0.2")
                                                << QByteArrayList{"pop3server"} << 1
                                                << QByteArray("Connecting... (10.0.0.2)");
    QTest::newRow("connect-replaced-by-connect") << QByteArray("10.0.0.1") << QByteArray("10.0.0.2:995")
                                                 << QByteArrayList{} << 2 << QByteArray("Connecting... (10.0.0.2)");
    QTest::newRow("connect-replaced-by-lookup") << QByteArray("10.0.0.1") << QByteArray("mail.local")
                                                << QByteArrayList{"mail.local"} << 1
                                                << QByteArray("Looking up mail.local...");
}

void TestSessionConnect::connectWhilePendingReplacesAttempt()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArrayList, lookups);
    QFETCH(int, connects);
    QFETCH(QByteArray, status);

    Conversation c;
    // The first attempt uses different credentials from the second. That lets the test prove later
    // that only the second pair reaches the server.
    c.session.connectToServer(first, "bob", "secret");
    const bool firstLooksUp = c.phase() == Phase::LookingUp;
    QVERIFY(firstLooksUp ? c.net.lookupPending() : c.net.connectPending());
    // mark is the log length before the second call, so logSince(mark) isolates what the
    // replacement wrote.
    const qsizetype mark = c.seen.log.size();

    c.session.connectToServer(second, "alice", "better");
    // The replacement ends the pending lookup or connect through exactly one close on the
    // transport, before starting its own.
    QCOMPARE(c.net.closes, 1); // the pending attempt was ended
    QCOMPARE(c.net.lookups, lookups);
    QCOMPARE(c.net.connects.size(), connects);
    QCOMPARE(c.seen.status, status);
    // The replaced attempt logs no error of its own: the only new line is the new attempt's
    // status, and no field is flagged.
    QCOMPARE(c.seen.logSince(mark), QByteArrayList{status});
    QVERIFY(c.seen.attention.isEmpty());

    // The new attempt goes on with the new credentials.
    if (c.phase() == Phase::LookingUp)
        c.net.completeLookup(kFound);
    QCOMPARE(c.phase(), Phase::Connecting);
    // Only a row whose second field carries ":995" checks that its port reached the connect
    // request.
    if (second.endsWith(":995"))
        QCOMPARE(int(c.net.connects.last().port), 995);
    c.net.completeConnect();
    c.server("+OK ready");
    // The server sees alice and better, showing the second call's credentials replaced the first
    // ones.
    QCOMPARE(c.sent(), QByteArrayList{"user alice"});
    c.server("+OK");
    QCOMPARE(c.sent(), QByteArrayList{"pass better"});
}

void TestSessionConnect::connectWhileConnectedIsIgnored()
{
    Conversation c;
    // list brings the conversation to a ready, listed state with one message numbered 1, using one
    // connect.
    c.list({"1 100"});
    const QByteArrayList log = c.seen.log;

    // While connected, a new connect call is dropped entirely. The log, the connect count, the
    // close count, the open transport, the Ready phase and the listed numbers all stay as they
    // were.
    c.session.connectToServer("10.0.0.9", "alice", "better");
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.net.connects.size(), 1);
    QCOMPARE(c.net.closes, 0);
    QVERIFY(c.net.isOpen());
    QCOMPARE(c.phase(), Phase::Ready);
    QCOMPARE(c.numbers(), QByteArrayList{"1"});
}

void TestSessionConnect::serverClosesAtAnyPhase_data()
{
    // The stage column is where bringTo leaves the conversation. The numbers column is what the
    // message list must still show after the server closes.
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<QByteArrayList>("numbers");

    QTest::newRow("awaiting-greeting") << Stage::AwaitingGreeting << QByteArrayList{};
    QTest::newRow("awaiting-user-reply") << Stage::AwaitingUser << QByteArrayList{};
    QTest::newRow("awaiting-pass-reply") << Stage::AwaitingPass << QByteArrayList{};
    QTest::newRow("awaiting-stat-reply") << Stage::AwaitingStat << QByteArrayList{};
    QTest::newRow("in-the-middle-of-the-list") << Stage::Listing << QByteArrayList{"1"};
    QTest::newRow("ready-after-listing") << Stage::Listed << QByteArrayList{"1", "2"};
    // This row is still connected after the user command is refused, which the test checks before
    // closing.
    QTest::newRow("after-refused-user") << Stage::UserRefused << QByteArrayList{};
    QTest::newRow("fetching-headers") << Stage::FetchingHeaders << QByteArrayList{"1", "2"};
    QTest::newRow("in-a-message") << Stage::InAMessage << QByteArrayList{"1"};
    // While a deletion is awaited, the list is expected to show "-" and then "2".
    QTest::newRow("deleting") << Stage::AwaitingDele << QByteArrayList{"-", "2"};
    QTest::newRow("deletions-unapplied") << Stage::DeletionsUnapplied << QByteArrayList{"2"};
}

void TestSessionConnect::serverClosesAtAnyPhase()
{
    QFETCH(Stage, stage);
    QFETCH(QByteArrayList, numbers);

    Conversation c;
    c.bringTo(stage);
    QVERIFY(c.session.isConnected());
    // Only this stage must report unapplied deletions before the close, so that the later false
    // check shows they were discarded.
    if (stage == Stage::DeletionsUnapplied)
        QVERIFY(c.session.hasUnappliedDeletions());
    const qsizetype mark = c.seen.log.size();
    // The close count is taken before the server closes, so the session can be checked for closing
    // the transport again in response.
    const int closes = c.net.closes;

    c.net.closeByServer();
    // Whatever the stage, the close yields one log line and returns the session to Disconnected,
    // with reading, deleting, pending deletions, progress and busy state all cleared.
    QCOMPARE(c.seen.logSince(mark), QByteArrayList{"Connection closed by host"});
    QCOMPARE(c.seen.status, QByteArray("Connection closed by host"));
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QVERIFY(!c.session.canReadAndDelete());
    QVERIFY(!c.session.hasUnappliedDeletions());
    QVERIFY(!c.seen.progressVisible);
    QVERIFY(!c.session.isBusy());
    // An unchanged close count shows the session does not close the transport itself after the
    // server closed it.
    QCOMPARE(c.net.closes, closes);
    // The list keeps what it showed, and a reader window what arrived.
    QCOMPARE(c.numbers(), numbers);
    // Any reader window open at the close must be marked complete, keeping what had arrived.
    for (const SessionRecorder::Reader &reader : c.seen.readers)
        QVERIFY(reader.complete);
    // Nothing is awaited any more.
    c.ticks(60);
    QCOMPARE(c.seen.logSince(mark), QByteArrayList{"Connection closed by host"});
    // No command is sent during those sixty ticks, so nothing left over from the interrupted stage
    // is retried.
    QVERIFY(c.sent().isEmpty());
}

void TestSessionConnect::disconnectFromServer_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<QByteArrayList>("numbers");

    // Unlike the server-close test, these rows also cover the lookup and connect phases, before
    // any connection exists.
    QTest::newRow("looking-up") << Stage::LookingUp << QByteArrayList{};
    QTest::newRow("connecting") << Stage::Connecting << QByteArrayList{};
    QTest::newRow("awaiting-stat-reply") << Stage::AwaitingStat << QByteArrayList{};
    QTest::newRow("in-the-middle-of-the-list") << Stage::Listing << QByteArrayList{"1"};
    QTest::newRow("ready-after-listing") << Stage::Listed << QByteArrayList{"1", "2"};
    QTest::newRow("in-a-message") << Stage::InAMessage << QByteArrayList{"1"};
    QTest::newRow("deletions-unapplied") << Stage::DeletionsUnapplied << QByteArrayList{"2"};
}

void TestSessionConnect::disconnectFromServer()
{
    QFETCH(Stage, stage);
    QFETCH(QByteArrayList, numbers);

    Conversation c;
    c.bringTo(stage);
    const qsizetype mark = c.seen.log.size();
    // Each stage can have used closes before now, so the check below compares against this count
    // rather than zero.
    const int closes = c.net.closes;

    // A user disconnect closes the transport exactly once. It leaves no lookup or connect pending
    // and logs "Disconnected", even when it comes in the middle of a lookup or a connect.
    c.session.disconnectFromServer();
    QCOMPARE(c.seen.logSince(mark), QByteArrayList{"Disconnected"});
    QCOMPARE(c.seen.status, QByteArray("Disconnected"));
    QCOMPARE(c.net.closes, closes + 1);
    QVERIFY(!c.net.isOpen());
    QVERIFY(!c.net.lookupPending());
    QVERIFY(!c.net.connectPending());
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QVERIFY(!c.session.canReadAndDelete());
    QVERIFY(!c.session.hasUnappliedDeletions());
    QVERIFY(!c.seen.progressVisible);
    // A user disconnect flags no field, unlike a failed attempt, which flags the Server field.
    QVERIFY(c.seen.attention.isEmpty());
    QVERIFY(!c.session.isBusy());
    QCOMPARE(c.numbers(), numbers);
    for (const SessionRecorder::Reader &reader : c.seen.readers)
        QVERIFY(reader.complete);
    c.ticks(60);
    QCOMPARE(c.seen.logSince(mark), QByteArrayList{"Disconnected"});

    // Connect works again.
    c.connect();
    c.server("+OK ready");
    QCOMPARE(c.sent(), QByteArrayList{"user bob"});
}

VELLMO_TEST_CLASS(TestSessionConnect);
#include "session_connect.moc"
