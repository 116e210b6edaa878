// Start-up, lookup, connect and close of the transport over the fake socket layer.
#include "Conversation.h"
#include "StdStrings.h"

#include <QtTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// Addresses handed back by the fake lookup; connectSucceeds also expects the default conversation
// to connect to kFirst on port 110.
const std::uint32_t kFirst = InetAddr("127.0.0.1");
const std::uint32_t kSecond = InetAddr("127.0.0.2");

} // namespace

class TestTransportConnect : public QObject {
    Q_OBJECT
private slots:
    void startSockets_data();
    void startSockets();
    void stopSockets();
    void lookupFails();
    void lookupWithoutAddress();
    void onlyFirstAddressIsTried();
    void connectRefused();
    void connectSucceeds();
    void connectClickDuringLookupEndsIt();
    void connectClickDuringConnectEndsIt();
    void closeConnectionOnClosedSocketIsSilent();
    void disconnectClosesSocket();
    void enterWhileDisconnectedReportsFailedSend();
};

void TestTransportConnect::startSockets_data()
{
    // A zero start-up result reads "Ready"; a code with a known name shows that name, and any
    // other code falls back to "Winsock - <code>".
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("started") << 0 << QByteArray("Ready");
    QTest::newRow("not-ready") << 10091 << QByteArray("Error - 10091: WSASYSNOTREADY");
    QTest::newRow("unknown-code") << 12345 << QByteArray("Error - 12345: Winsock - 12345");
}

void TestTransportConnect::startSockets()
{
    QFETCH(int, result);
    QFETCH(QByteArray, status);
    Conversation c;
    c.net.startupResult = result;
    c.session.StartSockets();
    QCOMPARE(c.window.status, Std(status));
    QCOMPARE(c.window.log, Lines{Std(status)});
    QCOMPARE(c.Op(), opIdle);
}

void TestTransportConnect::stopSockets()
{
    Conversation c;
    // StopSockets calls the socket layer's cleanup exactly once and logs nothing.
    c.session.StopSockets();
    QCOMPARE(c.net.cleanups, 1);
    QVERIFY(c.window.log.empty());
}

void TestTransportConnect::lookupFails()
{
    Conversation c("bob", "secret", "nowhere.example");
    // A host name starts an asynchronous lookup; nothing is connected until CompleteLookup answers
    // it.
    c.session.OpenConnection();
    QCOMPARE(c.window.status, std::string("Looking up nowhere.example..."));
    QCOMPARE(c.Op(), opLookup);
    // Focus is moved away first so that the failure's move back to the server field can be seen.
    c.window.focused = Field::User;
    c.net.CompleteLookup(11001);
    QCOMPARE(c.window.status, std::string("Error - 11001: WSAHOST_NOT_FOUND"));
    QCOMPARE(c.window.log.back(), std::string("Error - 11001: WSAHOST_NOT_FOUND"));
    QCOMPARE(c.window.focused, Field::Server);
    QCOMPARE(c.Op(), opIdle);
    QVERIFY(c.net.open.empty()); // no socket was made
    QVERIFY(c.net.connects.empty());
    QVERIFY(!c.session.State().Connected);
}

void TestTransportConnect::lookupWithoutAddress()
{
    Conversation c("bob", "secret", "v6only.example");
    c.session.OpenConnection();
    c.window.focused = Field::User;
    // The lookup succeeds but yields no address; this is reported as error 11004 and ends the same
    // way as a failed lookup.
    c.net.CompleteLookup(0, {});
    QCOMPARE(c.window.status, std::string("Error - 11004: Address does not resolve"));
    QCOMPARE(c.window.log.back(), std::string("Error - 11004: Address does not resolve"));
    QCOMPARE(c.window.focused, Field::Server);
    QCOMPARE(c.Op(), opIdle);
    QVERIFY(c.net.open.empty());
    QVERIFY(c.net.connects.empty());
}

void TestTransportConnect::onlyFirstAddressIsTried()
{
    // The ":1110" suffix picks the port; without one the port is 110, as connectSucceeds shows.
    Conversation c("bob", "secret", "pop3.example:1110");
    c.session.OpenConnection();
    c.net.CompleteLookup(0, {kFirst, kSecond});
    QCOMPARE(c.window.status, std::string("Connecting... (127.0.0.1)"));
    QCOMPARE(c.Op(), opConnect);
    QCOMPARE(c.net.connects.size(), std::size_t{1});
    QCOMPARE(c.net.connects[0].address, kFirst);
    QCOMPARE(int(c.net.connects[0].port), 1110);
    // A refused connect does not fall back to kSecond or start a new lookup: there is still one
    // connect and one lookup.
    c.net.CompleteConnect(10061);
    QCOMPARE(c.window.status, std::string("Error - 10061: Connection refused"));
    QCOMPARE(c.net.connects.size(), std::size_t{1});
    QVERIFY(c.net.lookups.size() == 1);
}

void TestTransportConnect::connectRefused()
{
    Conversation c;
    // The default server needs no lookup: OpenConnection makes a socket and starts the connect at
    // once.
    c.session.OpenConnection();
    const std::int32_t socket = c.Socket();
    c.window.focused = Field::User;
    // The mark is taken after the focus change so LogSince compares only what the refusal logs.
    const std::size_t mark = c.LogMark();
    c.net.CompleteConnect(10061);
    QCOMPARE(c.window.status, std::string("Error - 10061: Connection refused"));
    QCOMPARE(c.LogSince(mark), Lines{"Error - 10061: Connection refused"});
    QCOMPARE(c.window.focused, Field::Server);
    QVERIFY(!c.session.State().Connected);
    QCOMPARE(c.Op(), opIdle);
    // A refusal restores the idle window: timer off and the button back to a default "&Connect".
    QVERIFY(!c.window.timerEnabled);
    QCOMPARE(c.window.buttons[Button::Conn].caption, std::string("&Connect"));
    QVERIFY(c.window.buttons[Button::Conn].isDefault);
    // The failed attempt leaves no open socket behind.
    QVERIFY(!c.net.IsOpen(socket));
    QCOMPARE(c.net.closed, std::vector<std::int32_t>{socket});
}

void TestTransportConnect::connectSucceeds()
{
    Conversation c;
    c.session.OpenConnection();
    QCOMPARE(c.LogSince(0), Lines{"Connecting... (127.0.0.1)"});
    QCOMPARE(c.net.connects.size(), std::size_t{1});
    QCOMPARE(c.net.connects[0].address, kFirst);
    QCOMPARE(int(c.net.connects[0].port), 110);
    // Success flips the button to "Dis&connect", starts the timer and waits for the server's
    // greeting in opGreeting.
    c.net.CompleteConnect(0);
    QCOMPARE(c.window.status, std::string("Connected"));
    QVERIFY(c.session.State().Connected);
    QCOMPARE(c.window.buttons[Button::Conn].caption, std::string("Dis&connect"));
    QVERIFY(!c.window.buttons[Button::Conn].isDefault);
    QCOMPARE(c.Op(), opGreeting);
    QVERIFY(c.window.timerEnabled);
}

void TestTransportConnect::connectClickDuringLookupEndsIt()
{
    Conversation c("bob", "secret", "pop3.example");
    c.session.OpenConnection();
    const std::uint32_t first = c.session.State().LookupHandle;
    // A second click while the lookup runs cancels the first handle and starts a fresh lookup for
    // the same host.
    c.session.OpenConnection();
    QCOMPARE(c.net.cancelled, std::vector<std::uint32_t>{first});
    QCOMPARE(c.net.lookups, (Lines{"pop3.example", "pop3.example"}));
    QCOMPARE(c.Op(), opLookup);
    const std::uint32_t second = c.session.State().LookupHandle;
    QVERIFY(second != first);
    // Only the second lookup is left to answer, so the single CompleteLookup reaches it and one
    // connect follows.
    QCOMPARE(c.net.pendingLookup, second);
    c.net.CompleteLookup(0, {kFirst});
    QCOMPARE(c.net.connects.size(), std::size_t{1});
    QCOMPARE(c.Op(), opConnect);
}

void TestTransportConnect::connectClickDuringConnectEndsIt()
{
    Conversation c;
    c.session.OpenConnection();
    const std::int32_t first = c.Socket();
    // A second click while connecting closes the first socket and connects a new one.
    c.session.OpenConnection();
    const std::int32_t second = c.Socket();
    QVERIFY(second != first);
    QCOMPARE(c.net.closed, std::vector<std::int32_t>{first});
    QVERIFY(c.net.IsOpen(second));
    QCOMPARE(c.net.connects.size(), std::size_t{2});
    QCOMPARE(c.net.connects[1].socket, second);
    QCOMPARE(c.Op(), opConnect);
    c.net.CompleteConnect(0);
    // The greeting on the new socket yields exactly one "user" command; the abandoned attempt
    // sends nothing.
    c.Server("+OK ready");
    QCOMPARE(c.net.sent, Lines{"user bob\r\n"});
    QVERIFY(c.net.sent.size() == 1);
}

void TestTransportConnect::closeConnectionOnClosedSocketIsSilent()
{
    Conversation c;
    c.LogIn();
    // The host's close has already torn the connection down and closed the socket.
    c.net.DeliverClose();
    const Lines log = c.window.log;
    const std::vector<std::int32_t> closed = c.net.closed;
    // CloseConnection on that state adds no log line, leaves the status alone and closes no socket
    // again.
    c.session.CloseConnection();
    QCOMPARE(c.window.log, log);
    QCOMPARE(c.window.status, std::string("Connection closed by host"));
    QCOMPARE(c.net.closed, closed);
}

void TestTransportConnect::disconnectClosesSocket()
{
    Conversation c;
    c.LogIn();
    const std::int32_t socket = c.Socket();
    // Disconnect closes the socket once and asks the user nothing.
    c.session.Disconnect();
    QCOMPARE(c.net.closed, std::vector<std::int32_t>{socket});
    QCOMPARE(c.window.status, std::string("Disconnected"));
    QVERIFY(!c.session.State().Connected);
    QCOMPARE(c.Op(), opIdle);
    QVERIFY(c.window.questions.empty());
}

void TestTransportConnect::enterWhileDisconnectedReportsFailedSend()
{
    Conversation c;
    // Key 13 (Enter) in the user field sends "user bob" even with no socket; the fake records the
    // attempt and fails it with 10038, which is logged after "Logging in...".
    c.session.EditUserKeyPress(13);
    QCOMPARE(c.net.sent, Lines{"user bob\r\n"});
    QCOMPARE(c.LogSince(0), (Lines{"Logging in...", "Error - 10038: WSAENOTSOCK"}));
    QCOMPARE(c.Op(), opIdle);
    QVERIFY(!c.session.State().Connected);
}

// QTEST_APPLESS_MAIN runs the slots without creating a QApplication.
QTEST_APPLESS_MAIN(TestTransportConnect)
#include "tst_transport_connect.moc"
