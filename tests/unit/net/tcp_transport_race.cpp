// Connecting to a host's several addresses with the TCP transport (RFC 8305): the next address
// at once when one fails, beside a silent one after the attempt delay, the first to connect
// wins and the other attempts are closed, and the last address's error when all fail. Every
// address is a loopback address; "silent" ones are SilentListeners.
#include "SilentListener.h"
#include "TcpTransportTests.h"
#include "TestClasses.h"

#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <dirent.h>
#include <unistd.h>

using namespace vellmo;
using namespace vellmo::test;
using namespace vellmo::test::tcptransport;

namespace {

// Long enough that only a failure moves a race on.
constexpr std::chrono::hours kNeverInATest{1};

const QHostAddress kIpv4(QStringLiteral("127.0.0.1"));
const QHostAddress kIpv6(QStringLiteral("::1"));

// The sockets this process holds open.
int openSockets()
{
    int count = 0;
    DIR *fds = ::opendir("/proc/self/fd");
    if (!fds)
        return -1;
    while (const dirent *entry = ::readdir(fds)) {
        char target[64] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (::readlink(link.c_str(), target, sizeof target - 1) > 0 && std::string_view(target).starts_with("socket:"))
            ++count;
    }
    ::closedir(fds);
    return count;
}

// The address of a row: "" stands for an address of neither family.
QList<QHostAddress> raceAddresses(const QStringList &texts)
{
    QList<QHostAddress> addresses;
    for (const QString &text : texts)
        addresses.append(text.isEmpty() ? QHostAddress() : QHostAddress(text));
    return addresses;
}

} // namespace

class TestTcpTransportRace : public QObject {
    Q_OBJECT

private slots:
    void attemptDelayIsRfc8305s();
    void failureTriesTheNextAtOnce_data();
    void failureTriesTheNextAtOnce();
    void silentAddressWaitsForTheDelay();
    void silentAddressGetsCompanyAfterTheDelay();
    void failureBesidePendingAttemptWaits();
    void everyAddressFails_data();
    void everyAddressFails();
    void lastAddressErrorEvenWhenItFailedFirst();
    void closeEndsEveryAttempt();
};

void TestTcpTransportRace::attemptDelayIsRfc8305s()
{
    TcpTransport transport;
    QCOMPARE(transport.attemptDelay(), std::chrono::milliseconds(250));
}

void TestTcpTransportRace::failureTriesTheNextAtOnce_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("listening"); // where the peer listens, on the race's port

    QTest::newRow("ipv4-refused-then-ipv6") << QStringList{"127.0.0.1", "::1"} << "::1";
    QTest::newRow("ipv6-refused-then-ipv4") << QStringList{"::1", "127.0.0.1"} << "127.0.0.1";
    QTest::newRow("two-refused-then-one") << QStringList{"127.0.0.2", "::1", "127.0.0.1"} << "127.0.0.1";
    QTest::newRow("no-address-then-ipv4") << QStringList{"", "127.0.0.1"} << "127.0.0.1";
}

void TestTcpTransportRace::failureTriesTheNextAtOnce()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, listening);

    Peer peer{QHostAddress(listening)};
    QVERIFY(peer.isListening());
    TcpTransport transport;
    transport.setAttemptDelay(kNeverInATest);
    Notes notes(transport);
    transport.connectToAny(raceAddresses(addresses), peer.port());
    QCOMPARE(notes.events, QStringList{});
    QTRY_VERIFY_WITH_TIMEOUT(notes.events.contains(QLatin1String("connected")), kWaitMs);

    QStringList expected;
    for (const QString &address : addresses.mid(1, addresses.indexOf(listening)))
        expected << "trying " + (address.isEmpty() ? QStringLiteral("(no address)") : address);
    QCOMPARE(notes.events, expected << QStringLiteral("connected"));
    QCOMPARE(notes.connectedTo, QHostAddress(listening));
    std::unique_ptr<QTcpSocket> socket(peer.accept());
    QVERIFY(socket);
    transport.write("noop\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(socket->bytesAvailable(), qint64(6), kWaitMs);
    QCOMPARE(socket->readAll(), QByteArray("noop\r\n"));
}

// A first address that does not answer keeps the race waiting until the delay is over: a
// connect to the second address, made meanwhile by another transport, is answered at once,
// and this one has still not tried it.
void TestTcpTransportRace::silentAddressWaitsForTheDelay()
{
    SilentListener silent(kIpv4);
    QVERIFY2(silent.isSilent(), qPrintable(silent.error()));
    Peer peer{kIpv6, silent.port()};
    QVERIFY(peer.isListening());
    TcpTransport transport;
    transport.setAttemptDelay(kNeverInATest);
    Notes notes(transport);
    transport.connectToAny({kIpv4, kIpv6}, peer.port());

    TcpTransport witness;
    Notes witnessed(witness);
    witness.connectToHost(kIpv6, peer.port());
    witnessed.awaitFirst();
    QCOMPARE(witnessed.events, QStringList{"connected"});
    settle();
    QCOMPARE(notes.events, QStringList{});
    transport.close();
    settle();
    QCOMPARE(notes.events, QStringList{});
}

// RFC 8305's case: the first address is silent, the second answers once it is tried; it wins
// and the silent attempt is closed.
void TestTcpTransportRace::silentAddressGetsCompanyAfterTheDelay()
{
    SilentListener silent(kIpv4);
    QVERIFY2(silent.isSilent(), qPrintable(silent.error()));
    Peer peer{kIpv6, silent.port()};
    QVERIFY(peer.isListening());
    const int before = openSockets();
    TcpTransport transport;
    transport.setAttemptDelay(std::chrono::milliseconds(0)); // the delay's end: the next turn of the event loop
    Notes notes(transport);
    transport.connectToAny({kIpv4, kIpv6}, peer.port());
    QCOMPARE(openSockets(), before + 1);
    QCOMPARE(notes.events, QStringList{});

    QTRY_COMPARE_WITH_TIMEOUT(notes.events, (QStringList{"trying ::1", "connected"}), kWaitMs);
    QCOMPARE(notes.connectedTo, kIpv6);
    std::unique_ptr<QTcpSocket> socket(peer.accept());
    QVERIFY(socket);
    // The winner's socket and the peer's end of it; the silent attempt's socket is gone.
    QCOMPARE(openSockets(), before + 2);
    settle();
    QCOMPARE(notes.events, (QStringList{"trying ::1", "connected"}));
}

// An attempt that fails while an earlier one is still pending ends nothing: the earlier one
// keeps its chance.
void TestTcpTransportRace::failureBesidePendingAttemptWaits()
{
    SilentListener silent(kIpv4);
    QVERIFY2(silent.isSilent(), qPrintable(silent.error()));
    TcpTransport transport;
    transport.setAttemptDelay(std::chrono::milliseconds(0));
    Notes notes(transport);
    transport.connectToAny({kIpv4, kIpv6}, silent.port());
    QTRY_COMPARE_WITH_TIMEOUT(notes.events, QStringList{"trying ::1"}, kWaitMs);

    // Nothing listens on ::1 at that port: by the time another connect there is refused, this
    // one's was too.
    TcpTransport witness;
    Notes witnessed(witness);
    witness.connectToHost(kIpv6, silent.port());
    witnessed.awaitFirst();
    QCOMPARE(witnessed.events, QStringList{"failed 10061"});
    settle();
    QCOMPARE(notes.events, QStringList{"trying ::1"});
}

// When every address has failed, the error is the last address's, whichever came last.
void TestTcpTransportRace::everyAddressFails_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("one-refused") << QStringList{"127.0.0.1"} << QStringList{"failed 10061"};
    QTest::newRow("both-families-refused") << QStringList{"::1", "127.0.0.1"}
                                           << QStringList{"trying 127.0.0.1", "failed 10061"};
    QTest::newRow("refused-then-no-address") << QStringList{"127.0.0.1", ""}
                                             << QStringList{"trying (no address)", "failed 10047"};
    QTest::newRow("no-address-then-refused") << QStringList{"", "::1"} << QStringList{"trying ::1", "failed 10061"};
    QTest::newRow("no-address-at-all") << QStringList{} << QStringList{"failed 11004"};
}

void TestTcpTransportRace::everyAddressFails()
{
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, events);

    const quint16 port = UnusedLoopbackPort();
    const int before = openSockets();
    TcpTransport transport;
    transport.setAttemptDelay(kNeverInATest);
    Notes notes(transport);
    transport.connectToAny(raceAddresses(addresses), port);
    QCOMPARE(notes.events, QStringList{});
    QTRY_VERIFY_WITH_TIMEOUT(!notes.events.isEmpty() && notes.events.last().startsWith(QLatin1String("failed")),
                             kWaitMs);
    settle();
    QCOMPARE(notes.events, events);
    QCOMPARE(openSockets(), before);
}

// The last address's error is the one reported even when an earlier attempt fails after it.
void TestTcpTransportRace::lastAddressErrorEvenWhenItFailedFirst()
{
    SilentListener silent(kIpv4);
    QVERIFY2(silent.isSilent(), qPrintable(silent.error()));
    TcpTransport transport;
    transport.setAttemptDelay(std::chrono::milliseconds(0));
    Notes notes(transport);
    transport.connectToAny({kIpv4, QHostAddress()}, silent.port());
    QTRY_COMPARE_WITH_TIMEOUT(notes.events, QStringList{"trying (no address)"}, kWaitMs);

    // The first attempt is refused once the port stops listening.
    silent.close();
    QTRY_COMPARE_WITH_TIMEOUT(notes.events, (QStringList{"trying (no address)", "failed 10047"}), kWaitMs);
}

void TestTcpTransportRace::closeEndsEveryAttempt()
{
    SilentListener silent4(kIpv4);
    QVERIFY2(silent4.isSilent(), qPrintable(silent4.error()));
    SilentListener silent6(kIpv6, silent4.port());
    QVERIFY2(silent6.isSilent(), qPrintable(silent6.error()));
    const int before = openSockets();
    TcpTransport transport;
    transport.setAttemptDelay(std::chrono::milliseconds(0));
    Notes notes(transport);
    transport.connectToAny({kIpv4, kIpv6}, silent4.port());
    QTRY_COMPARE_WITH_TIMEOUT(notes.events, QStringList{"trying ::1"}, kWaitMs);
    QCOMPARE(openSockets(), before + 2);

    transport.close();
    QCOMPARE(openSockets(), before);
    settle();
    QCOMPARE(notes.events, QStringList{"trying ::1"});
}

VELLMO_TEST_CLASS(TestTcpTransportRace);

#include "tcp_transport_race.moc"
