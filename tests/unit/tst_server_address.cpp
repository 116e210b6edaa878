// The server field: host, port and the way in (lookup or connect), over the fake socket
// layer, which records lookups and connects and makes no network call.
#include "Conversation.h"
#include "StdStrings.h"

#include <QtTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// The three ways the connection attempt can end that a row of openConnection_data names: refused
// for a bad port before any network call, a host lookup first, or a connect straight to the typed
// address with no lookup.
enum Outcome { InvalidPortOutcome, LookupOutcome, ConnectOutcome };

// The address a finished lookup hands over in these tests.
const std::uint32_t kLoopback = InetAddr("127.0.0.1");

} // namespace

// Data-driven QtTest class: each *_data slot builds a table, and QtTest runs the slot of the same
// name without the suffix once per row, with QFETCH reading that row's columns.
class TestServerAddress : public QObject {
    Q_OBJECT
private slots:
    void openConnection_data();
    void openConnection();
    void portCheck_data();
    void portCheck();
    void dottedAddressCheck_data();
    void dottedAddressCheck();
};

void TestServerAddress::openConnection_data()
{
    // server is the text typed in the server field; host and port are the parts the session is
    // expected to store after splitting it at the first colon. They are stored even for rows whose
    // port is then refused, because the split happens before the check.
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("port");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("portNumber"); // the port connected to, after any lookup

    // With no colon the port text defaults to "110", and a host that is not a dotted address goes
    // to lookup first.
    QTest::newRow("name-default-port") << QByteArray("pop3server") << QByteArray("pop3server") << QByteArray("110")
                                       << int(LookupOutcome) << 110;
    // The host is handed on exactly as typed: no case folding and no trimming, so " pop3server" is
    // looked up with its leading blank.
    QTest::newRow("name-letter-case-kept") << QByteArray("Pop3.Example") << QByteArray("Pop3.Example")
                                           << QByteArray("110") << int(LookupOutcome) << 110;
    QTest::newRow("name-not-trimmed") << QByteArray(" pop3server") << QByteArray(" pop3server") << QByteArray("110")
                                      << int(LookupOutcome) << 110;
    QTest::newRow("dotted-no-lookup") << QByteArray("127.0.0.2") << QByteArray("127.0.0.2") << QByteArray("110")
                                      << int(ConnectOutcome) << 110;
    // The text after the colon replaces the default and becomes the port the connect uses, here
    // 995.
    QTest::newRow("dotted-with-port") << QByteArray("127.0.0.2:995") << QByteArray("127.0.0.2") << QByteArray("995")
                                      << int(ConnectOutcome) << 995;
    // The refused rows carry portNumber 0 only to fill the column; the test returns before it is
    // compared.
    QTest::newRow("port-zero") << QByteArray("pop3server:0") << QByteArray("pop3server") << QByteArray("0")
                               << int(InvalidPortOutcome) << 0;
    QTest::newRow("port-65534") << QByteArray("pop3server:65534") << QByteArray("pop3server") << QByteArray("65534")
                                << int(LookupOutcome) << 65534;
    // 65534 passes and 65535 is refused, so the accepted range is 1 to 65534.
    QTest::newRow("port-65535-refused") << QByteArray("pop3server:65535") << QByteArray("pop3server")
                                        << QByteArray("65535") << int(InvalidPortOutcome) << 0;
    QTest::newRow("port-empty") << QByteArray("pop3server:") << QByteArray("pop3server") << QByteArray("")
                                << int(InvalidPortOutcome) << 0;
    // An empty host is not refused here: the empty text still goes to lookup with port 110.
    QTest::newRow("host-empty") << QByteArray(":110") << QByteArray("") << QByteArray("110") << int(LookupOutcome)
                                << 110;
    // Only the first colon splits, so "110:1" as a whole is the port text, and it is no number.
    QTest::newRow("second-colon") << QByteArray("pop3server:110:1") << QByteArray("pop3server") << QByteArray("110:1")
                                  << int(InvalidPortOutcome) << 0;
    // A leading blank is accepted and read as 110, while a trailing blank makes the port invalid.
    QTest::newRow("port-leading-blank") << QByteArray("pop3server: 110") << QByteArray("pop3server")
                                        << QByteArray(" 110") << int(LookupOutcome) << 110;
    QTest::newRow("port-trailing-blank") << QByteArray("pop3server:110 ") << QByteArray("pop3server")
                                         << QByteArray("110 ") << int(InvalidPortOutcome) << 0;
    // A "$" prefix reads hex: $6E is 6 × 16 + 14 = 110.
    QTest::newRow("port-hex-dollar") << QByteArray("pop3server:$6E") << QByteArray("pop3server") << QByteArray("$6E")
                                     << int(LookupOutcome) << 110;
    // A plus sign is accepted and a minus sign refused; -110 gives no port in range.
    QTest::newRow("port-plus-sign") << QByteArray("pop3server:+110") << QByteArray("pop3server") << QByteArray("+110")
                                    << int(LookupOutcome) << 110;
    QTest::newRow("port-negative") << QByteArray("pop3server:-110") << QByteArray("pop3server") << QByteArray("-110")
                                   << int(InvalidPortOutcome) << 0;
    // The dotted check looks only at the first four non-empty dot-separated fields: a fifth field
    // is never examined and empty fields are skipped. The whole text, "127.0.0.1.5" here, still
    // goes to the address conversion.
    QTest::newRow("fifth-field-not-examined") << QByteArray("127.0.0.1.5") << QByteArray("127.0.0.1.5")
                                              << QByteArray("110") << int(ConnectOutcome) << 110;
    QTest::newRow("empty-field-skipped") << QByteArray("127..0.0.1") << QByteArray("127..0.0.1") << QByteArray("110")
                                         << int(ConnectOutcome) << 110;
    // Three fields, a field above 255, a field that is not wholly a number, or a negative field
    // all make the host a name, so it is looked up.
    QTest::newRow("fourth-field-missing") << QByteArray("127.0.1") << QByteArray("127.0.1") << QByteArray("110")
                                          << int(LookupOutcome) << 110;
    QTest::newRow("first-field-above-255") << QByteArray("256.1.1.1") << QByteArray("256.1.1.1") << QByteArray("110")
                                           << int(LookupOutcome) << 110;
    // A 0x field counts as a number for the dotted check, so no lookup is made.
    QTest::newRow("hex-field-accepted") << QByteArray("0x7F.0.0.1") << QByteArray("0x7F.0.0.1") << QByteArray("110")
                                        << int(ConnectOutcome) << 110;
    QTest::newRow("fourth-field-not-a-number") << QByteArray("127.0.0.1a") << QByteArray("127.0.0.1a")
                                               << QByteArray("110") << int(LookupOutcome) << 110;
    QTest::newRow("negative-field") << QByteArray("127.0.0.-1") << QByteArray("127.0.0.-1") << QByteArray("110")
                                    << int(LookupOutcome) << 110;
}

// Sets up a session for user bob with the row's server text, calls OpenConnection once, and then
// reads the fake network's record of lookups, connects and open sockets to see how far the attempt
// got.
void TestServerAddress::openConnection()
{
    QFETCH(QByteArray, server);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, port);
    QFETCH(int, outcome);
    QFETCH(int, portNumber);

    Conversation c("bob", "secret", Std(server));
    // Focus starts on the user field so that a refused port can be seen moving it to the server
    // field.
    c.window.focused = Field::User;
    // Only the log lines written after this mark are compared, so earlier setup output does not
    // matter.
    const std::size_t mark = c.LogMark();
    c.session.OpenConnection();
    QCOMPARE(c.session.State().Host, Std(host));
    QCOMPARE(c.session.State().Port, Std(port));

    switch (Outcome(outcome)) {
    // A refused port stops everything before the network: nothing is looked up, connected or
    // opened, the operation stays idle, and the button still offers "&Connect".
    case InvalidPortOutcome:
        QCOMPARE(c.window.status, std::string("Error - Invalid port"));
        QCOMPARE(c.LogSince(mark), Lines{"Error - Invalid port"});
        QCOMPARE(c.window.focused, Field::Server);
        QVERIFY(c.net.lookups.empty());
        QVERIFY(c.net.connects.empty());
        QVERIFY(c.net.open.empty());
        QCOMPARE(c.Op(), opIdle);
        QVERIFY(!c.session.State().Connected);
        QCOMPARE(c.window.buttons[Button::Conn].caption, std::string("&Connect"));
        return;
    case LookupOutcome:
        // The status and the single recorded lookup both carry the host text unchanged.
        QCOMPARE(c.window.status, "Looking up " + Std(host) + "...");
        QCOMPARE(c.net.lookups, Lines{Std(host)});
        QVERIFY(c.net.connects.empty());
        QCOMPARE(c.Op(), opLookup);
        c.net.CompleteLookup(0, {kLoopback});
        QCOMPARE(c.window.status, std::string("Connecting... (127.0.0.1)"));
        QCOMPARE(c.net.connects.size(), std::size_t{1});
        QCOMPARE(c.net.connects[0].address, kLoopback);
        break;
    case ConnectOutcome:
        QVERIFY(c.net.lookups.empty());
        // The status shows the host as typed, so for "0x7F.0.0.1" it shows that text and not a
        // converted form.
        QCOMPARE(c.window.status, "Connecting... (" + Std(host) + ")");
        QCOMPARE(c.net.connects.size(), std::size_t{1});
        // The whole host text goes to the platform's conversion.
        QCOMPARE(c.net.connects[0].address, InetAddr(Std(host)));
        break;
    }
    QCOMPARE(int(c.net.connects[0].port), portNumber);
    QCOMPARE(c.Op(), opConnect);
    QCOMPARE(c.net.connects[0].socket, c.Socket());
}

// Checks IsValidPort on its own, outside any session: the same bounds as the connection table, 1
// to 65534, plus an "x" prefix for hex, so x6E is 110 and accepted.
void TestServerAddress::portCheck_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("one") << QByteArray("1") << true;
    QTest::newRow("default") << QByteArray("110") << true;
    QTest::newRow("largest-accepted") << QByteArray("65534") << true;
    QTest::newRow("largest-tcp-refused") << QByteArray("65535") << false;
    QTest::newRow("zero") << QByteArray("0") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("hex-x") << QByteArray("x6E") << true;
    QTest::newRow("letters") << QByteArray("pop") << false;
}

void TestServerAddress::portCheck()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QCOMPARE(IsValidPort(Std(text)), valid);
}

// Checks IsDottedAddress on its own. Leading and trailing dots are only empty fields and are
// skipped, three fields or a field of 256 fail, and an empty text has no fields at all.
void TestServerAddress::dottedAddressCheck_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("dotted");
    QTest::newRow("loopback") << QByteArray("127.0.0.1") << true;
    QTest::newRow("all-255") << QByteArray("255.255.255.255") << true;
    QTest::newRow("leading-dots") << QByteArray("..127.0.0.1") << true;
    QTest::newRow("trailing-dot") << QByteArray("127.0.0.1.") << true;
    QTest::newRow("three-fields") << QByteArray("127.0.1") << false;
    QTest::newRow("field-256") << QByteArray("127.0.0.256") << false;
    QTest::newRow("name") << QByteArray("localhost") << false;
    QTest::newRow("empty") << QByteArray("") << false;
}

void TestServerAddress::dottedAddressCheck()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, dotted);
    QCOMPARE(IsDottedAddress(Std(text)), dotted);
}

// QTEST_APPLESS_MAIN creates no application object, so nothing in these slots may depend on one.
QTEST_APPLESS_MAIN(TestServerAddress)
#include "tst_server_address.moc"
