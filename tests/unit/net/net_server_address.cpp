// The server field: splitting it into host and port (IPv6 addresses bare or in brackets), the
// port check, whether the host is a dotted address (no lookup) and the address it stands for.
#include "net/ServerAddress.h"

#include "ByteLiterals.h"
#include "StdStrings.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// An address in host byte order from its four bytes.
constexpr quint32 address(quint32 a, quint32 b, quint32 c, quint32 d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// What the program makes of the field: the port refused, a name to look up, or an address to
// connect to straight away.
enum Way { PortRefused, LookUp, ConnectStraight };

} // namespace

// Each test slot has a matching _data slot; QTest calls the slot once per row added there, and
// QFETCH reads that row's columns by name.
class TestServerAddress : public QObject {
    Q_OBJECT

private slots:
    void splitServerAddress_data();
    void splitServerAddress();
    void tlsChoiceChangesOnlyAMissingPort_data();
    void tlsChoiceChangesOnlyAMissingPort();
    void serverKeyIsLowerCaseHostAndPort();
    void parsePort_data();
    void parsePort();
    void isDottedAddress_data();
    void isDottedAddress();
    void isValidOctet_data();
    void isValidOctet();
    void parseIpv4_data();
    void parseIpv4();
    void serverField_data();
    void serverField();
};

// The rows fix how the field is cut: nothing is trimmed or lower-cased, the first colon splits
// host from port, and a missing colon gives the port "110". Two cases escape the first-colon cut:
// text after an optional scheme that opens with "[" and whose "]" ends the text or is followed by
// a colon, and text that as a whole reads as a bare IPv6 address.
void TestServerAddress::splitServerAddress_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("port");

    QTest::newRow("name-default-port") << QByteArray("pop3server") << QByteArray("pop3server") << QByteArray("110");
    QTest::newRow("name-with-port") << QByteArray("pop.example.com:995") << QByteArray("pop.example.com")
                                    << QByteArray("995");
    QTest::newRow("letter-case-kept") << QByteArray("Pop3.Example") << QByteArray("Pop3.Example") << QByteArray("110");
    QTest::newRow("blanks-kept") << QByteArray(" pop3server : 110 ") << QByteArray(" pop3server ")
                                 << QByteArray(" 110 ");
    QTest::newRow("dotted-with-port") << QByteArray("127.0.0.2:995") << QByteArray("127.0.0.2") << QByteArray("995");
    // A colon with nothing after it leaves the port empty rather than defaulted, so parsePort
    // later refuses it, as the port-empty row of serverField_data expects.
    QTest::newRow("empty-port") << QByteArray("pop3server:") << QByteArray("pop3server") << QByteArray("");
    QTest::newRow("empty-host") << QByteArray(":110") << QByteArray("") << QByteArray("110");
    QTest::newRow("only-colon") << QByteArray(":") << QByteArray("") << QByteArray("");
    // With no colon at all, even an empty field gets the default port; the empty host is left for
    // the caller to judge.
    QTest::newRow("empty-field") << QByteArray("") << QByteArray("") << QByteArray("110");
    // Only the first colon splits: "110:1" stays whole in the port, and parsePort then refuses it.
    QTest::newRow("second-colon-stays-in-port") << QByteArray("pop3server:110:1") << QByteArray("pop3server")
                                                << QByteArray("110:1");
    // IPv6: in brackets, with or without a port; bare, the whole text is the address.
    QTest::newRow("ipv6-bare-whole-text") << QByteArray("::1") << QByteArray("::1") << QByteArray("110");
    QTest::newRow("ipv6-bare-full") << QByteArray("2001:db8:0:0:0:0:0:1") << QByteArray("2001:db8:0:0:0:0:0:1")
                                    << QByteArray("110");
    // A bare IPv6 address can never carry a port: "::1:995" is read as one address, so a port
    // needs the bracket form.
    QTest::newRow("ipv6-bare-last-group-not-a-port") << QByteArray("::1:995") << QByteArray("::1:995")
                                                     << QByteArray("110");
    QTest::newRow("ipv6-in-brackets") << QByteArray("[::1]") << QByteArray("::1") << QByteArray("110");
    QTest::newRow("ipv6-in-brackets-with-port") << QByteArray("[2001:db8::1]:995") << QByteArray("2001:db8::1")
                                                << QByteArray("995");
    QTest::newRow("ipv6-in-brackets-empty-port") << QByteArray("[::1]:") << QByteArray("::1") << QByteArray("");
    QTest::newRow("ipv6-in-brackets-second-colon-in-port") << QByteArray("[::1]:995:1") << QByteArray("::1")
                                                           << QByteArray("995:1");
    QTest::newRow("ipv6-in-brackets-blank-before-port") << QByteArray("[::1]: 995") << QByteArray("::1")
                                                        << QByteArray(" 995");
    QTest::newRow("tls-scheme-ipv6") << QByteArray("pop3s://[::1]") << QByteArray("::1") << QByteArray("995");
    QTest::newRow("plain-scheme-ipv6-with-port") << QByteArray("pop3://[::1]:1110") << QByteArray("::1")
                                                 << QByteArray("1110");
    // Empty brackets still split, giving an empty host; what stands inside is not checked by the
    // split.
    QTest::newRow("brackets-empty") << QByteArray("[]:110") << QByteArray("") << QByteArray("110");
    QTest::newRow("brackets-around-a-name") << QByteArray("[pop3server]:110") << QByteArray("pop3server")
                                            << QByteArray("110");
    // Malformed brackets keep the whole text as the host: it is no address.
    QTest::newRow("bracket-never-closed") << QByteArray("[::1:995") << QByteArray("[::1:995") << QByteArray("110");
    // Brackets count only when the closing one ends the text or is followed by a colon; otherwise
    // the whole text stays the host and the default port applies.
    QTest::newRow("port-without-colon-after-bracket") << QByteArray("[::1]995") << QByteArray("[::1]995")
                                                      << QByteArray("110");
    QTest::newRow("blank-after-bracket") << QByteArray("[::1] :995") << QByteArray("[::1] :995") << QByteArray("110");
    // The bracket rule looks only at the first byte after any scheme: with a blank before "[", the
    // text falls back to the first-colon cut, here between " [" and ":1]:995".
    QTest::newRow("bracket-not-at-start") << QByteArray(" [::1]:995") << QByteArray(" [") << QByteArray(":1]:995");
    // Colons that make no IPv6 address: cut at the first, as ever.
    QTest::newRow("two-colons-no-ipv6") << QByteArray("pop3server::110") << QByteArray("pop3server")
                                        << QByteArray(":110");
    // An interface suffix stops the text reading as a bare IPv6 address, so it is cut at the first
    // colon like a name: host "fe80", port ":1%eth0".
    QTest::newRow("ipv6-with-interface-not-read") << QByteArray("fe80::1%eth0") << QByteArray("fe80")
                                                  << QByteArray(":1%eth0");
    // A zero byte inside the host does not end it: the split works on the full length, so the host
    // keeps the "x" after it.
    QTest::newRow("zero-byte-kept") << raw("pop\0x:110") << raw("pop\0x") << QByteArray("110");
    // Schemes: "pop3s://" means TLS from the first byte, on 995 unless a port is given.
    QTest::newRow("tls-scheme") << QByteArray("pop3s://pop.example.com") << QByteArray("pop.example.com")
                                << QByteArray("995");
    QTest::newRow("tls-scheme-any-case-with-port")
        << QByteArray("Pop3S://pop.example.com:1995") << QByteArray("pop.example.com") << QByteArray("1995");
    QTest::newRow("plain-scheme") << QByteArray("pop3://pop.example.com") << QByteArray("pop.example.com")
                                  << QByteArray("110");
    // The scheme alone leaves an empty host, with the TLS port 995 since no port follows.
    QTest::newRow("scheme-alone") << QByteArray("pop3s://") << QByteArray("") << QByteArray("995");
    // The scheme is recognised only at the very start; here the first colon splits as usual,
    // leaving " pop3s" as the host and "//x" as the port.
    QTest::newRow("scheme-not-at-start-is-host") << QByteArray(" pop3s://x") << QByteArray(" pop3s")
                                                 << QByteArray("//x");
}

void TestServerAddress::splitServerAddress()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, port);

    // Host and port are compared as byte strings, so case, blanks and zero bytes must come through
    // the split untouched.
    const ServerAddress split = vellmo::splitServerAddress(Std(text));
    QCOMPARE(split.host, Std(host));
    QCOMPARE(split.port, Std(port));
    QCOMPARE(split.tlsScheme, text.toLower().startsWith("pop3s://"));
    // Skips past the first "://" (its three bytes) to where a bracket would have to stand; "
    // [::1]:995" has no scheme and keeps its leading blank here, so bracketed is false, matching
    // the host " [".
    const QByteArray afterScheme = text.contains("://") ? text.mid(text.indexOf("://") + 3) : text;
    // bracketed is expected true exactly when that text opens with "[", even where the brackets
    // turn out malformed, as in "[::1]995".
    QCOMPARE(split.bracketed, afterScheme.startsWith('['));
}

// Choosing TLS changes only a port that was not given.
void TestServerAddress::tlsChoiceChangesOnlyAMissingPort_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("port");
    QTest::newRow("no-port") << QByteArray("pop.example.com") << QByteArray("995");
    QTest::newRow("port-given") << QByteArray("pop.example.com:110") << QByteArray("110");
    // A colon with no digits counts as a given port, so the TLS choice leaves it empty.
    QTest::newRow("empty-port-given") << QByteArray("pop.example.com:") << QByteArray("");
    QTest::newRow("plain-scheme-no-port") << QByteArray("pop3://pop.example.com") << QByteArray("995");
    QTest::newRow("ipv6-bare") << QByteArray("::1") << QByteArray("995");
    QTest::newRow("ipv6-in-brackets") << QByteArray("[::1]") << QByteArray("995");
    QTest::newRow("ipv6-in-brackets-port-given") << QByteArray("[::1]:110") << QByteArray("110");
}

void TestServerAddress::tlsChoiceChangesOnlyAMissingPort()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, port);
    // The second argument is the user's TLS choice; true turns the missing-port default from 110
    // into 995.
    QCOMPARE(vellmo::splitServerAddress(Std(text), true).port, Std(port));
}

void TestServerAddress::serverKeyIsLowerCaseHostAndPort()
{
    // The key is the host in lower case, a colon and the port as a number; a dotted address has no
    // letters and comes back as given.
    QCOMPARE(vellmo::serverKey("Mail.Example.ORG", 995), std::string("mail.example.org:995"));
    QCOMPARE(vellmo::serverKey("127.0.0.1", 110), std::string("127.0.0.1:110"));
}

// The accepted range is 1 to 65534; 65535 is refused along with 0. Besides decimal, a leading
// blank, a plus sign, leading zeros and hex with "$", "x" or "0x" are read, while a trailing
// blank, a tab, a minus sign and any trailing byte are refused.
void TestServerAddress::parsePort_data()
{
    QTest::addColumn<QByteArray>("text");
    // 0 can mark refusal in this column because no text is accepted as port 0.
    QTest::addColumn<int>("port"); // 0: refused

    QTest::newRow("default") << QByteArray("110") << 110;
    QTest::newRow("one") << QByteArray("1") << 1;
    QTest::newRow("largest-accepted") << QByteArray("65534") << 65534;
    QTest::newRow("largest-tcp-port-refused") << QByteArray("65535") << 0;
    QTest::newRow("above-tcp-ports") << QByteArray("65536") << 0;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("leading-blank-accepted") << QByteArray(" 110") << 110;
    QTest::newRow("trailing-blank-refused") << QByteArray("110 ") << 0;
    QTest::newRow("leading-tab-refused") << QByteArray("\t110") << 0;
    QTest::newRow("hex-dollar") << QByteArray("$6E") << 110;
    QTest::newRow("hex-x") << QByteArray("x6E") << 110;
    QTest::newRow("hex-0x") << QByteArray("0x6E") << 110;
    QTest::newRow("plus-sign") << QByteArray("+110") << 110;
    QTest::newRow("leading-zeros") << QByteArray("00110") << 110;
    QTest::newRow("minus-sign") << QByteArray("-110") << 0;
    QTest::newRow("minus-zero") << QByteArray("-0") << 0;
    // A 32-bit hex value with all bits set is refused rather than read as a large port; the row
    // name says it counts as minus one.
    QTest::newRow("hex-all-ones-is-minus-one") << QByteArray("$FFFFFFFF") << 0;
    // $1006E is 65536 + 110; it is refused rather than cut down to 110.
    QTest::newRow("hex-above-tcp-ports") << QByteArray("$1006E") << 0;
    // 4294967406 is 2^32 + 110; it is refused rather than wrapped round to 110.
    QTest::newRow("beyond-32-bits") << QByteArray("4294967406") << 0;
    QTest::newRow("letters") << QByteArray("pop") << 0;
    QTest::newRow("digits-then-letters") << QByteArray("110a") << 0;
    QTest::newRow("second-colon") << QByteArray("110:1") << 0;
    QTest::newRow("blank-only") << QByteArray(" ") << 0;
    QTest::newRow("sign-only") << QByteArray("+") << 0;
    // The zero byte is part of the text, so it fails like any other stray byte between the digits.
    QTest::newRow("zero-byte-inside") << raw("11\0" "0") << 0;
    QTest::newRow("zero-byte-at-end") << raw("110\0") << 0;
}

void TestServerAddress::parsePort()
{
    QFETCH(QByteArray, text);
    QFETCH(int, port);

    // parsePort gives no value for a refused port, so the refusal rows check for emptiness and the
    // rest check the number.
    const std::optional<std::uint16_t> parsed = vellmo::parsePort(Std(text));
    if (port == 0) {
        // value_or(0) puts a wrongly accepted port into the failure message.
        QVERIFY2(!parsed, qPrintable(QStringLiteral("accepted as %1").arg(parsed.value_or(0))));
    } else {
        QVERIFY(parsed);
        QCOMPARE(int(*parsed), port);
    }
}

// The dotted check skips runs of dots, takes the first four fields and needs each to be a number
// from 0 to 255, hex and a leading blank allowed; after the fourth field only the end of the text
// or a dot may follow, and whatever comes after that dot is not looked at.
void TestServerAddress::isDottedAddress_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("dotted");

    QTest::newRow("loopback") << QByteArray("127.0.0.1") << true;
    QTest::newRow("all-zero") << QByteArray("0.0.0.0") << true;
    QTest::newRow("all-255") << QByteArray("255.255.255.255") << true;
    QTest::newRow("hex-field") << QByteArray("0x7F.0.0.1") << true;
    QTest::newRow("dollar-hex-field") << QByteArray("$7F.0.0.$1") << true;
    // A blank before a field's digits is accepted, as parsePort accepts one before the port.
    QTest::newRow("leading-blank-in-a-field") << QByteArray("127. 0.0.1") << true;
    QTest::newRow("leading-dots") << QByteArray("..127.0.0.1") << true;
    QTest::newRow("trailing-dot") << QByteArray("127.0.0.1.") << true;
    // Only four fields are checked, so a fifth, number or not, passes here, although parseIpv4
    // refuses "1.2.3.4.5".
    QTest::newRow("fifth-field-not-looked-at") << QByteArray("1.2.3.4.5") << true;
    QTest::newRow("fifth-field-not-a-number") << QByteArray("1.2.3.4.host") << true;
    // A run of dots separates once, so "1..2.3.4" still has four fields.
    QTest::newRow("double-dot-separates-once") << QByteArray("1..2.3.4") << true;
    QTest::newRow("three-fields") << QByteArray("1.2.3") << false;
    QTest::newRow("three-fields-and-dots") << QByteArray("1.2.3..") << false;
    QTest::newRow("first-field-256") << QByteArray("256.1.1.1") << false;
    QTest::newRow("last-field-256") << QByteArray("127.0.0.256") << false;
    QTest::newRow("hex-field-256") << QByteArray("0x100.0.0.1") << false;
    QTest::newRow("letter-after-last-field") << QByteArray("10.0.0.1a") << false;
    QTest::newRow("trailing-blank") << QByteArray("10.0.0.1 ") << false;
    QTest::newRow("negative-field") << QByteArray("127.0.0.-1") << false;
    // A field holding only a blank is no number, so the check fails there.
    QTest::newRow("blank-field") << QByteArray("1. .2.3") << false;
    QTest::newRow("name") << QByteArray("localhost") << false;
    QTest::newRow("name-with-dots") << QByteArray("pop.example.com.x") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("dots-only") << QByteArray("....") << false;
    // A zero byte inside a field makes it no number, even though the text after it would complete
    // the address.
    QTest::newRow("zero-byte-inside") << raw("127.0\0.0.1") << false;
    QTest::newRow("zero-byte-after-last-field") << raw("127.0.0.1\0") << false;
}

void TestServerAddress::isDottedAddress()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, dotted);
    QCOMPARE(vellmo::isDottedAddress(Std(host)), dotted);
}

// isValidOctet takes a 1-based index into the fields left after skipping dot runs and checks that
// one field alone: a number from 0 to 255, hex allowed. Index 0, a negative index or one past the
// last field is refused.
void TestServerAddress::isValidOctet_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("valid");

    QTest::newRow("first") << QByteArray("1.2.3.4") << 1 << true;
    QTest::newRow("fourth") << QByteArray("1.2.3.4") << 4 << true;
    QTest::newRow("fifth-missing") << QByteArray("1.2.3.4") << 5 << false;
    QTest::newRow("index-zero") << QByteArray("1.2.3.4") << 0 << false;
    QTest::newRow("index-negative") << QByteArray("1.2.3.4") << -1 << false;
    QTest::newRow("field-300") << QByteArray("1.300.3.4") << 2 << false;
    // Each field is judged by itself, so the 300 beside it does not spoil field 3.
    QTest::newRow("beside-field-300") << QByteArray("1.300.3.4") << 3 << true;
    QTest::newRow("leading-dots-skipped") << QByteArray("..7") << 1 << true;
    // "a...9" has the fields "a" and "9"; the second is valid even though the first is a word.
    QTest::newRow("dot-runs-skipped") << QByteArray("a...9") << 2 << true;
    QTest::newRow("word") << QByteArray("a.1") << 1 << false;
    QTest::newRow("zero") << QByteArray("0") << 1 << true;
    QTest::newRow("255") << QByteArray("255") << 1 << true;
    QTest::newRow("256") << QByteArray("256") << 1 << false;
    QTest::newRow("hex-255") << QByteArray("0xFF") << 1 << true;
    QTest::newRow("hex-256") << QByteArray("0x100") << 1 << false;
    QTest::newRow("minus-one") << QByteArray("-1") << 1 << false;
    // The all-ones hex value is refused here as it is by parsePort.
    QTest::newRow("hex-all-ones") << QByteArray("$FFFFFFFF") << 1 << false;
    QTest::newRow("empty") << QByteArray("") << 1 << false;
    // The zero byte leaves "1" followed by a stray byte, so field 1 is refused.
    QTest::newRow("zero-byte-in-field") << raw("1\0" "2.3") << 1 << false;
}

void TestServerAddress::isValidOctet()
{
    QFETCH(QByteArray, host);
    QFETCH(int, index);
    QFETCH(bool, valid);
    QCOMPARE(vellmo::isValidOctet(Std(host), index), valid);
}

// parseIpv4 reads more number forms than the dotted check but fewer dot layouts: a field with a
// leading zero is octal, three parts and a single number are accepted, while a fifth field, a
// doubled dot or a trailing dot is refused. Expected values are in host byte order, as address()
// builds them.
void TestServerAddress::parseIpv4_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("read");
    QTest::addColumn<quint32>("ipv4");

    QTest::newRow("loopback") << QByteArray("127.0.0.1") << true << address(127, 0, 0, 1);
    QTest::newRow("other-loopback") << QByteArray("127.0.0.2") << true << address(127, 0, 0, 2);
    QTest::newRow("all-255") << QByteArray("255.255.255.255") << true << address(255, 255, 255, 255);
    QTest::newRow("all-zero") << QByteArray("0.0.0.0") << true << address(0, 0, 0, 0);
    QTest::newRow("hex-field") << QByteArray("0x7F.0.0.1") << true << address(127, 0, 0, 1);
    // 010 has a leading zero, so it is read as octal: 8.
    QTest::newRow("octal-field") << QByteArray("010.0.0.1") << true << address(8, 0, 0, 1);
    // In the three-part form the last part fills the low 16 bits: "127.0.1" gives 127, 0 and then
    // 1 spread over the last two bytes.
    QTest::newRow("three-part-form") << QByteArray("127.0.1") << true << address(127, 0, 0, 1);
    // A single number is the whole address: 2130706433 is 127 × 2^24 + 1, that is 127.0.0.1.
    QTest::newRow("one-number-form") << QByteArray("2130706433") << true << address(127, 0, 0, 1);
    // The first two of these layouts pass isDottedAddress, yet parseIpv4 refuses them.
    QTest::newRow("five-fields") << QByteArray("1.2.3.4.5") << false << 0u;
    QTest::newRow("double-dot") << QByteArray("1..2.3.4") << false << 0u;
    QTest::newRow("double-dot-loopback") << QByteArray("127..0.0.1") << false << 0u;
    QTest::newRow("trailing-dot") << QByteArray("1.2.3.4.") << false << 0u;
    QTest::newRow("field-256") << QByteArray("256.1.1.1") << false << 0u;
    QTest::newRow("letter-after-last-field") << QByteArray("10.0.0.1a") << false << 0u;
    QTest::newRow("negative-field") << QByteArray("127.0.0.-1") << false << 0u;
    // A blank ends the last number, and anything after it makes the whole text refused.
    QTest::newRow("text-after-a-blank") << QByteArray("127.0.0.1 x") << false << 0u;
    QTest::newRow("name") << QByteArray("localhost") << false << 0u;
    QTest::newRow("empty") << QByteArray("") << false << 0u;
    // A zero byte after the address counts as trailing text and is refused.
    QTest::newRow("zero-byte-after-address") << raw("127.0.0.1\0") << false << 0u;
    QTest::newRow("zero-byte-then-more") << raw("127.0.0.1\0" ".5") << false << 0u;
    QTest::newRow("zero-byte-inside") << raw("127.0\0.0.1") << false << 0u;
}

void TestServerAddress::parseIpv4()
{
    QFETCH(QByteArray, host);
    QFETCH(bool, read);
    QFETCH(quint32, ipv4);

    const std::optional<std::uint32_t> parsed = vellmo::parseIpv4(Std(host));
    // The address column is compared only for rows that are read.
    QCOMPARE(parsed.has_value(), read);
    if (read)
        QCOMPARE(quint32(*parsed), ipv4);
}

// The field as typed, through all the checks in the order the program makes them: the port,
// then whether the host is dotted, then (for a dotted host) the address connected to.
void TestServerAddress::serverField_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("way");
    QTest::addColumn<int>("port");
    QTest::addColumn<quint32>("ipv4"); // for ConnectStraight

    QTest::newRow("name-default-port") << QByteArray("pop3server") << int(LookUp) << 110 << 0u;
    // The host keeps its leading blank and still fails the dotted check, so it goes to lookup.
    QTest::newRow("name-not-trimmed") << QByteArray(" pop3server") << int(LookUp) << 110 << 0u;
    QTest::newRow("dotted-no-lookup") << QByteArray("127.0.0.2") << int(ConnectStraight) << 110
                                      << address(127, 0, 0, 2);
    QTest::newRow("dotted-with-port") << QByteArray("127.0.0.2:995") << int(ConnectStraight) << 995
                                      << address(127, 0, 0, 2);
    QTest::newRow("hex-field-dotted") << QByteArray("0x7F.0.0.1") << int(ConnectStraight) << 110
                                      << address(127, 0, 0, 1);
    QTest::newRow("port-zero") << QByteArray("pop3server:0") << int(PortRefused) << 0 << 0u;
    QTest::newRow("port-65534") << QByteArray("pop3server:65534") << int(LookUp) << 65534 << 0u;
    QTest::newRow("port-65535-refused") << QByteArray("pop3server:65535") << int(PortRefused) << 0 << 0u;
    QTest::newRow("port-empty") << QByteArray("pop3server:") << int(PortRefused) << 0 << 0u;
    // An empty host passes the port check and fails the dotted one, so it goes to lookup; nothing
    // in this chain refuses it.
    QTest::newRow("host-empty") << QByteArray(":110") << int(LookUp) << 110 << 0u;
    QTest::newRow("second-colon") << QByteArray("pop3server:110:1") << int(PortRefused) << 0 << 0u;
    QTest::newRow("port-leading-blank") << QByteArray("pop3server: 110") << int(LookUp) << 110 << 0u;
    QTest::newRow("port-trailing-blank") << QByteArray("pop3server:110 ") << int(PortRefused) << 0 << 0u;
    QTest::newRow("port-hex-dollar") << QByteArray("pop3server:$6E") << int(LookUp) << 110 << 0u;
    QTest::newRow("port-plus-sign") << QByteArray("pop3server:+110") << int(LookUp) << 110 << 0u;
    QTest::newRow("port-negative") << QByteArray("pop3server:-110") << int(PortRefused) << 0 << 0u;
    // Three fields fail the dotted check, so this goes to lookup even though parseIpv4 would read
    // it as 127.0.0.1.
    QTest::newRow("fourth-field-missing") << QByteArray("127.0.1") << int(LookUp) << 110 << 0u;
    QTest::newRow("first-field-above-255") << QByteArray("256.1.1.1") << int(LookUp) << 110 << 0u;
    QTest::newRow("fourth-field-not-a-number") << QByteArray("127.0.0.1a") << int(LookUp) << 110 << 0u;
    // The negative field fails the dotted check, so the host is looked up rather than refused.
    QTest::newRow("negative-field") << QByteArray("127.0.0.-1:110") << int(LookUp) << 110 << 0u;
}

void TestServerAddress::serverField()
{
    QFETCH(QByteArray, field);
    QFETCH(int, way);
    QFETCH(int, port);
    QFETCH(quint32, ipv4);

    // Same order as the program: split first, then the port, which ends the checks when refused.
    const ServerAddress split = vellmo::splitServerAddress(Std(field));
    const std::optional<std::uint16_t> portNumber = vellmo::parsePort(split.port);
    if (way == PortRefused) {
        QVERIFY(!portNumber);
        return;
    }
    QVERIFY(portNumber);
    QCOMPARE(int(*portNumber), port);
    // Only a dotted host goes on to parseIpv4; every other host goes to lookup.
    QCOMPARE(vellmo::isDottedAddress(split.host), way == ConnectStraight);
    if (way == ConnectStraight) {
        // parseIpv4 must read each dotted host in these rows, giving the address in host byte
        // order.
        const std::optional<std::uint32_t> parsed = vellmo::parseIpv4(split.host);
        QVERIFY(parsed);
        QCOMPARE(quint32(*parsed), ipv4);
    }
}

VELLMO_TEST_CLASS(TestServerAddress);
#include "net_server_address.moc"
