// Looking host names up with the TCP transport: a name table of the test's own stands in for
// the system's resolver (nothing leaves this machine), the order in which a host's addresses
// are tried, and the lookup on a worker thread while the event loop goes on.
#include "TcpTransportTests.h"
#include "TestClasses.h"

#include <QTest>
#include <QThread>
#include <QTimer>

#include <future>
#include <map>

using namespace vellmo;
using namespace vellmo::test;
using namespace vellmo::test::tcptransport;

namespace {

QList<QHostAddress> addressList(const QStringList &texts)
{
    QList<QHostAddress> addresses;
    for (const QString &text : texts)
        addresses.append(QHostAddress(text));
    return addresses;
}

QStringList addressTexts(const QList<QHostAddress> &addresses)
{
    QStringList texts;
    for (const QHostAddress &address : addresses)
        texts << address.toString();
    return texts;
}

} // namespace

class TestTcpTransportLookup : public QObject {
    Q_OBJECT

private slots:
    void tryOrder_data();
    void tryOrder();
    void nameTable_data();
    void nameTable();
    void resolverWorksBesideTheEventLoop();
};

// RFC 8305, section 4: the families take turns, beginning with the first address's.
void TestTcpTransportLookup::tryOrder_data()
{
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QStringList>("tried");

    QTest::newRow("ipv6-first") << QStringList{"::1", "::2", "127.0.0.1", "127.0.0.2"}
                                << QStringList{"::1", "127.0.0.1", "::2", "127.0.0.2"};
    QTest::newRow("ipv4-first") << QStringList{"127.0.0.1", "::1", "::2", "127.0.0.2"}
                                << QStringList{"127.0.0.1", "::1", "127.0.0.2", "::2"};
    QTest::newRow("more-of-the-first-family") << QStringList{"::1", "::2", "::3", "127.0.0.1"}
                                              << QStringList{"::1", "127.0.0.1", "::2", "::3"};
    QTest::newRow("more-of-the-other-family") << QStringList{"::1", "127.0.0.1", "127.0.0.2", "127.0.0.3"}
                                              << QStringList{"::1", "127.0.0.1", "127.0.0.2", "127.0.0.3"};
    QTest::newRow("ipv4-only") << QStringList{"127.0.0.2", "127.0.0.1"} << QStringList{"127.0.0.2", "127.0.0.1"};
    QTest::newRow("ipv6-only") << QStringList{"::2", "::1"} << QStringList{"::2", "::1"};
    QTest::newRow("duplicates-tried-once") << QStringList{"::1", "127.0.0.1", "::1", "127.0.0.1", "::2"}
                                           << QStringList{"::1", "127.0.0.1", "::2"};
    QTest::newRow("one") << QStringList{"::1"} << QStringList{"::1"};
    QTest::newRow("none") << QStringList{} << QStringList{};
}

void TestTcpTransportLookup::tryOrder()
{
    QFETCH(QStringList, found);
    QFETCH(QStringList, tried);
    QCOMPARE(addressTexts(vellmo::tryOrder(addressList(found))), tried);
}

// What the resolver finds reaches hostFound in the order to try it; what it fails with reaches
// failed.
void TestTcpTransportLookup::nameTable_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("both-families") << QByteArray("dual.test") << "hostFound 127.0.0.1 ::1 127.0.0.2";
    QTest::newRow("ipv6-only") << QByteArray("v6only.test") << "hostFound ::1";
    QTest::newRow("unknown") << QByteArray("nowhere.test") << "failed 11001";
    QTest::newRow("found-without-address") << QByteArray("empty.test") << "failed 11004";
    QTest::newRow("try-again") << QByteArray("later.test") << "failed 11002";
}

void TestTcpTransportLookup::nameTable()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, outcome);

    const std::map<std::string, Resolution> table{
        {"dual.test", {0, addressList({"127.0.0.1", "127.0.0.2", "::1"})}},
        {"v6only.test", {0, addressList({"::1"})}},
        {"empty.test", {0, {}}},
        {"later.test", {11002, {}}},
    };
    TcpTransport transport;
    transport.setResolver([table](const std::string &host) {
        const auto found = table.find(host);
        return found == table.end() ? Resolution{kErrorHostNotFound, {}} : found->second;
    });
    Notes notes(transport);
    transport.lookUp(name);
    QCOMPARE(notes.events, QStringList{});
    notes.awaitFirst();
    settle();
    QCOMPARE(notes.events, QStringList{outcome});
}

// The resolver may take its time: it runs on a thread of its own while events go on being
// handled, and its answer comes through the event loop.
void TestTcpTransportLookup::resolverWorksBesideTheEventLoop()
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<QThread *> resolvedOn;
    std::future<QThread *> resolverThread = resolvedOn.get_future();
    TcpTransport transport;
    transport.setResolver([released, &resolvedOn](const std::string &) {
        resolvedOn.set_value(QThread::currentThread());
        released.wait();
        return Resolution{0, addressList({"::1"})};
    });
    Notes notes(transport);
    transport.lookUp("slow.test");
    QVERIFY(resolverThread.wait_for(std::chrono::milliseconds(kWaitMs)) == std::future_status::ready);
    QVERIFY(resolverThread.get() != transport.thread());

    // The lookup is still under way; the event loop is not held up by it.
    bool turned = false;
    QTimer::singleShot(0, &transport, [&turned] { turned = true; });
    QTRY_VERIFY_WITH_TIMEOUT(turned, kWaitMs);
    QCOMPARE(notes.events, QStringList{});

    release.set_value();
    notes.awaitFirst();
    QCOMPARE(notes.events, QStringList{"hostFound ::1"});
}

VELLMO_TEST_CLASS(TestTcpTransportLookup);

#include "tcp_transport_lookup.moc"
