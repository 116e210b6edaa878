// The server field read as a whole for a connect (parseServerField): the port refused, the
// address invalid, a name to look up, or an IPv4 or IPv6 address to connect to straight away;
// the IPv6 addresses the program reads; and the key under which what the user decided for a
// server is kept.
#include "net/ServerAddress.h"

#include "ByteLiterals.h"
#include "StdStrings.h"
#include "TestClasses.h"

#include <QHostAddress>
#include <QTest>

#include <algorithm>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// What parseServerField makes of a field.
enum class Reading { InvalidPort, InvalidAddress, Name, Ipv4, Ipv6 };

// The address read, as Qt writes it; empty for a name or a problem.
QString addressRead(const ServerEndpoint &server)
{
    // The IPv4 value goes to the quint32 constructor, which takes host byte order, so the text
    // matches only if the endpoint keeps the address in that order.
    if (server.ipv4)
        return QHostAddress(*server.ipv4).toString();
    // The quint8 pointer constructor reads the address bytes from data() in network order, and Qt
    // writes the result in its shortened lower-case form.
    if (server.ipv6)
        return QHostAddress(server.ipv6->data()).toString();
    // A name or a problem gives an empty string, matching the QString() rows.
    return {};
}

} // namespace

// Declaring the metatype lets Reading serve as a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(Reading)

class TestServerField : public QObject {
    Q_OBJECT

private slots:
    void parseServerField_data();
    void parseServerField();
    void key_data();
    void key();
    void parseIpv6_data();
    void parseIpv6();
};

// Each row gives the expected result for the field and the TLS choice together; address is the
// text Qt makes of the stored bytes. After an accepted port, a dotted host that parseIpv4 reads
// becomes Ipv4, a dotted host it refuses becomes InvalidAddress, and a host neither bracketed nor
// a bare IPv6 address is a Name.
void TestServerField::parseServerField_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("tls"); // the user's choice of TLS
    QTest::addColumn<Reading>("reading");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("address");

    // Names and dotted addresses, as they have always been read.
    QTest::newRow("name") << QByteArray("pop3server") << false << Reading::Name << QByteArray("pop3server") << 110
                          << QString();
    QTest::newRow("dotted") << QByteArray("10.0.0.1") << false << Reading::Ipv4 << QByteArray("10.0.0.1") << 110
                            << "10.0.0.1";
    QTest::newRow("dotted-with-port") << QByteArray("10.0.0.1:995") << false << Reading::Ipv4
                                      << QByteArray("10.0.0.1") << 995 << "10.0.0.1";
    QTest::newRow("port-zero") << QByteArray("pop3server:0") << false << Reading::InvalidPort
                               << QByteArray("pop3server") << 0 << QString();
    QTest::newRow("port-65534") << QByteArray("pop3server:65534") << false << Reading::Name
                                << QByteArray("pop3server") << 65534 << QString();
    QTest::newRow("port-65535") << QByteArray("pop3server:65535") << false << Reading::InvalidPort
                                << QByteArray("pop3server") << 0 << QString();
    QTest::newRow("port-empty") << QByteArray("pop3server:") << false << Reading::InvalidPort
                                << QByteArray("pop3server") << 0 << QString();
    QTest::newRow("host-empty") << QByteArray(":110") << false << Reading::Name << QByteArray("") << 110 << QString();
    QTest::newRow("second-colon") << QByteArray("pop3server:110:1") << false << Reading::InvalidPort
                                  << QByteArray("pop3server") << 0 << QString();
    QTest::newRow("port-leading-blank") << QByteArray("pop3server: 110") << false << Reading::Name
                                        << QByteArray("pop3server") << 110 << QString();
    QTest::newRow("port-trailing-blank") << QByteArray("pop3server:110 ") << false << Reading::InvalidPort
                                         << QByteArray("pop3server") << 0 << QString();
    QTest::newRow("port-hex") << QByteArray("pop3server:$6E") << false << Reading::Name
                              << QByteArray("pop3server") << 110 << QString();
    QTest::newRow("port-plus") << QByteArray("pop3server:+110") << false << Reading::Name
                               << QByteArray("pop3server") << 110 << QString();
    QTest::newRow("port-minus") << QByteArray("pop3server:-110") << false << Reading::InvalidPort
                                << QByteArray("pop3server") << 0 << QString();
    // Five fields pass the dotted check, which looks at four, but parseIpv4 refuses them, so the
    // field is refused as an address instead of being looked up.
    QTest::newRow("five-fields") << QByteArray("1.2.3.4.5") << false << Reading::InvalidAddress
                                 << QByteArray("1.2.3.4.5") << 110 << QString();
    // A doubled dot likewise passes the dotted check and fails parseIpv4.
    QTest::newRow("empty-field") << QByteArray("1..2.3.4") << false << Reading::InvalidAddress
                                 << QByteArray("1..2.3.4") << 110 << QString();
    // Three fields fail the dotted check, so the text goes to lookup as a name and never reaches
    // parseIpv4.
    QTest::newRow("three-fields") << QByteArray("1.2.3") << false << Reading::Name << QByteArray("1.2.3") << 110
                                  << QString();
    QTest::newRow("field-above-255") << QByteArray("256.1.1.1") << false << Reading::Name
                                     << QByteArray("256.1.1.1") << 110 << QString();
    // The hex field reads as 127 while the host keeps the text as typed.
    QTest::newRow("hex-field") << QByteArray("0x7F.0.0.1") << false << Reading::Ipv4 << QByteArray("0x7F.0.0.1")
                               << 110 << "127.0.0.1";
    QTest::newRow("letter-after-last-field") << QByteArray("10.0.0.1a") << false << Reading::Name
                                             << QByteArray("10.0.0.1a") << 110 << QString();
    // With TLS chosen and no port given, a name gets 995.
    QTest::newRow("name-tls-chosen") << QByteArray("pop3server") << true << Reading::Name
                                     << QByteArray("pop3server") << 995 << QString();

    // IPv6 addresses: in brackets, with or without a port; bare, on the scheme's or the
    // choice's port.
    QTest::newRow("ipv6-in-brackets-with-port") << QByteArray("[2001:db8::1]:995") << false << Reading::Ipv6
                                                << QByteArray("2001:db8::1") << 995 << "2001:db8::1";
    QTest::newRow("ipv6-in-brackets") << QByteArray("[::1]") << false << Reading::Ipv6 << QByteArray("::1") << 110
                                      << "::1";
    QTest::newRow("ipv6-tls-scheme") << QByteArray("pop3s://[::1]") << false << Reading::Ipv6 << QByteArray("::1")
                                     << 995 << "::1";
    // Without a scheme or a TLS choice, a bare IPv6 address takes the default port 110.
    QTest::newRow("ipv6-bare") << QByteArray("::1") << false << Reading::Ipv6 << QByteArray("::1") << 110 << "::1";
    QTest::newRow("ipv6-bare-tls-chosen") << QByteArray("::1") << true << Reading::Ipv6 << QByteArray("::1") << 995
                                          << "::1";
    // The host keeps the upper case as typed; only the written address is Qt's lower-case,
    // shortened form.
    QTest::newRow("ipv6-bare-upper-case") << QByteArray("2001:DB8:0:0::A") << false << Reading::Ipv6
                                          << QByteArray("2001:DB8:0:0::A") << 110 << "2001:db8::a";
    // A dotted tail is part of the IPv6 text, and Qt writes it back dotted.
    QTest::newRow("ipv6-bare-with-ipv4-part") << QByteArray("::ffff:10.0.0.1") << false << Reading::Ipv6
                                              << QByteArray("::ffff:10.0.0.1") << 110 << "::ffff:10.0.0.1";
    QTest::newRow("ipv6-port-leading-blank") << QByteArray("[::1]: 995") << false << Reading::Ipv6
                                             << QByteArray("::1") << 995 << "::1";
    // The port is checked first, then what stands in the brackets.
    QTest::newRow("ipv6-port-zero") << QByteArray("[::1]:0") << false << Reading::InvalidPort << QByteArray("::1")
                                    << 0 << QString();
    // 65535 is refused after brackets just as after a name.
    QTest::newRow("ipv6-port-65535") << QByteArray("[::1]:65535") << false << Reading::InvalidPort
                                     << QByteArray("::1") << 0 << QString();
    QTest::newRow("ipv6-port-empty") << QByteArray("[::1]:") << false << Reading::InvalidPort << QByteArray("::1")
                                     << 0 << QString();
    QTest::newRow("ipv6-second-colon-in-port") << QByteArray("[::1]:995:1") << false << Reading::InvalidPort
                                               << QByteArray("::1") << 0 << QString();
    // "x" is refused as a port before the bracket contents, which are no IPv6 address, are looked
    // at.
    QTest::newRow("bad-port-before-bad-brackets") << QByteArray("[nothing]:x") << false << Reading::InvalidPort
                                                  << QByteArray("nothing") << 0 << QString();
    // Brackets must hold an IPv6 address; an IPv4 address in them is refused, not read as IPv4.
    QTest::newRow("brackets-around-ipv4") << QByteArray("[10.0.0.1]:110") << false << Reading::InvalidAddress
                                          << QByteArray("10.0.0.1") << 110 << QString();
    QTest::newRow("brackets-around-a-name") << QByteArray("[pop3server]") << false << Reading::InvalidAddress
                                            << QByteArray("pop3server") << 110 << QString();
    // Empty brackets give an empty host that is refused, unlike an empty host without brackets,
    // which goes to lookup.
    QTest::newRow("brackets-empty") << QByteArray("[]") << false << Reading::InvalidAddress << QByteArray("") << 110
                                    << QString();
    // An unclosed bracket keeps the whole text as the host, and that host is refused rather than
    // looked up.
    QTest::newRow("bracket-never-closed") << QByteArray("[::1") << false << Reading::InvalidAddress
                                          << QByteArray("[::1") << 110 << QString();
    QTest::newRow("port-without-colon") << QByteArray("[::1]995") << false << Reading::InvalidAddress
                                        << QByteArray("[::1]995") << 110 << QString();
    // An interface suffix is not read even in brackets, so the address is refused.
    QTest::newRow("ipv6-with-interface-in-brackets") << QByteArray("[fe80::1%eth0]") << false
                                                     << Reading::InvalidAddress << QByteArray("fe80::1%eth0") << 110
                                                     << QString();
    // Nine groups are no IPv6 address, so the text is cut at the first colon and "2:3:4:5:6:7:8:9"
    // fails as a port.
    QTest::newRow("too-many-groups-cut-at-first-colon") << QByteArray("1:2:3:4:5:6:7:8:9") << false
                                                        << Reading::InvalidPort << QByteArray("1") << 0 << QString();
    // The zero byte stops the text reading as IPv6, so the first colon cuts it: an empty host, and
    // a port holding the rest, which is refused.
    QTest::newRow("zero-byte-in-ipv6") << raw("::1\0:5") << false << Reading::InvalidPort << QByteArray("") << 0
                                       << QString();
}

void TestServerField::parseServerField()
{
    QFETCH(QByteArray, field);
    QFETCH(bool, tls);
    QFETCH(Reading, reading);
    QFETCH(QByteArray, host);
    QFETCH(int, port);
    QFETCH(QString, address);

    const ServerEndpoint server = vellmo::parseServerField(Std(field), tls);
    // Name, Ipv4 and Ipv6 all expect no problem; they differ only in which address member is set.
    const ServerEndpoint::Problem problem = reading == Reading::InvalidPort      ? ServerEndpoint::Problem::InvalidPort
                                            : reading == Reading::InvalidAddress ? ServerEndpoint::Problem::InvalidAddress
                                                                                 : ServerEndpoint::Problem::None;
    QCOMPARE(server.problem, problem);
    QCOMPARE(server.host, Std(host));
    // The port of a field refused for its port is not compared.
    if (reading != Reading::InvalidPort)
        QCOMPARE(int(server.port), port);
    // At most one of ipv4 and ipv6 is expected set, and neither for a name or a problem.
    QCOMPARE(server.ipv4.has_value(), reading == Reading::Ipv4);
    QCOMPARE(server.ipv6.has_value(), reading == Reading::Ipv6);
    QCOMPARE(addressRead(server), address);
}

// Names and dotted addresses keep the keys they always had; an IPv6 address is kept under one
// key however it is written.
void TestServerField::key_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArray>("key");

    QTest::newRow("name-lower-case") << QByteArray("Mail.Example.ORG:995") << false
                                     << QByteArray("mail.example.org:995");
    QTest::newRow("name-default-port") << QByteArray("pop3server") << false << QByteArray("pop3server:110");
    // The port in the key is the number read, so "$6E" becomes 110.
    QTest::newRow("name-port-as-number") << QByteArray("pop3server:$6E") << false << QByteArray("pop3server:110");
    // A dotted host is not rewritten as its address: "0x7F.0.0.1" keeps its hex field, only
    // lower-cased.
    QTest::newRow("dotted-as-written") << QByteArray("0x7F.0.0.1") << false << QByteArray("0x7f.0.0.1:110");
    QTest::newRow("ipv6-in-brackets") << QByteArray("[::1]:995") << false << QByteArray("[::1]:995");
    QTest::newRow("ipv6-bare-tls-chosen") << QByteArray("::1") << true << QByteArray("[::1]:995");
    // The long and short forms of the same address share one key.
    QTest::newRow("ipv6-long-form") << QByteArray("[0:0:0:0:0:0:0:1]:995") << false << QByteArray("[::1]:995");
    QTest::newRow("ipv6-upper-case-and-zeros") << QByteArray("pop3s://[2001:DB8:0:0:0:0:0:A]") << false
                                               << QByteArray("[2001:db8::a]:995");
    // A lone zero group stays "0" rather than becoming "::".
    QTest::newRow("ipv6-single-zero-group-not-shortened") << QByteArray("2001:db8:0:1:1:1:1:1") << false
                                                          << QByteArray("[2001:db8:0:1:1:1:1:1]:110");
}

void TestServerField::key()
{
    QFETCH(QByteArray, field);
    QFETCH(bool, tls);
    QFETCH(QByteArray, key);

    const ServerEndpoint server = vellmo::parseServerField(Std(field), tls);
    // The key is checked only on fields read without a problem.
    QCOMPARE(server.problem, ServerEndpoint::Problem::None);
    QCOMPARE(server.key(), Std(key));
}

// parseIpv6 reads only the bare text of an address: brackets, an interface suffix, blanks and zero
// bytes are all refused. ipv6Text writes the result with lower-case hex, no leading zeros and the
// longest run of zero groups as "::".
void TestServerField::parseIpv6_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("canonical"); // empty: not read

    QTest::newRow("loopback") << QByteArray("::1") << QByteArray("::1");
    QTest::newRow("unspecified") << QByteArray("::") << QByteArray("::");
    QTest::newRow("full-form") << QByteArray("2001:0db8:0000:0000:0000:0000:0000:0001")
                               << QByteArray("2001:db8::1");
    QTest::newRow("upper-case") << QByteArray("FE80::A") << QByteArray("fe80::a");
    // There are zero runs of two and three groups; the three-group run becomes "::" and the
    // two-group run stays written out.
    QTest::newRow("longest-zero-run-shortened") << QByteArray("1:0:0:2:0:0:0:3") << QByteArray("1:0:0:2::3");
    // An IPv4-mapped address is written back with its dotted tail.
    QTest::newRow("ipv4-mapped") << QByteArray("::ffff:127.0.0.1") << QByteArray("::ffff:127.0.0.1");
    // A plain IPv4 address is not read as IPv6.
    QTest::newRow("ipv4") << QByteArray("127.0.0.1") << QByteArray();
    QTest::newRow("name") << QByteArray("localhost") << QByteArray();
    QTest::newRow("empty") << QByteArray("") << QByteArray();
    // Two "::" would leave the number of zero groups in each unknown, so the text is refused.
    QTest::newRow("two-double-colons") << QByteArray("1::2::3") << QByteArray();
    // A group holds at most four hex digits, so five are refused.
    QTest::newRow("group-too-long") << QByteArray("12345::1") << QByteArray();
    QTest::newRow("nine-groups") << QByteArray("1:2:3:4:5:6:7:8:9") << QByteArray();
    QTest::newRow("in-brackets") << QByteArray("[::1]") << QByteArray();
    QTest::newRow("with-interface") << QByteArray("fe80::1%eth0") << QByteArray();
    QTest::newRow("leading-blank") << QByteArray(" ::1") << QByteArray();
    QTest::newRow("trailing-blank") << QByteArray("::1 ") << QByteArray();
    // A trailing zero byte is refused like any other trailing byte.
    QTest::newRow("zero-byte-after") << raw("::1\0") << QByteArray();
    QTest::newRow("zero-byte-then-more") << raw("::1\0:2") << QByteArray();
}

void TestServerField::parseIpv6()
{
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, canonical);

    // parseIpv6 gives the address bytes, or no value when the text is refused.
    const std::optional<Ipv6Address> parsed = vellmo::parseIpv6(Std(host));
    // An empty canonical column marks the rows expected to be refused.
    QCOMPARE(parsed.has_value(), !canonical.isEmpty());
    if (!parsed)
        return;
    QCOMPARE(ipv6Text(*parsed), Std(canonical));
    // The bytes are those Qt reads from the same text.
    const Q_IPV6ADDR qt = QHostAddress(QString::fromLatin1(host)).toIPv6Address();
    // std::equal walks the parsed bytes and as many from Qt's array, so each byte must match.
    QVERIFY(std::equal(parsed->begin(), parsed->end(), std::begin(qt.c)));
}

VELLMO_TEST_CLASS(TestServerField);
#include "net_server_field.moc"
