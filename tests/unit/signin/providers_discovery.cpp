// The search for a domain's POP3 server in its service records, through a resolver the test
// plays: both names asked at once, "_pop3s" deciding without waiting for "_pop3", a newer
// search replacing an older one, and a search that takes too long finding nothing.
#include "providers/ServiceDiscovery.h"

#include "FakeSrvResolver.h"
#include "TestClasses.h"

#include <QSignalSpy>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// A discovery asking the fake resolver, which the test answers.
struct Discovery {
    Discovery()
    {
        auto owned = std::make_unique<FakeSrvResolver>();
        dns = owned.get();
        discovery.setResolver(std::move(owned));
    }
    ServiceDiscovery discovery;
    FakeSrvResolver *dns = nullptr;
    QSignalSpy found{&discovery, &ServiceDiscovery::found};

    QString foundServer(int index = 0) const
    {
        return found.at(index).at(1).value<ServiceChoice>().serverField();
    }
};

const QString kSecure = QStringLiteral("_pop3s._tcp.example.org");
const QString kPlain = QStringLiteral("_pop3._tcp.example.org");

} // namespace

class TestProvidersDiscovery : public QObject {
    Q_OBJECT

private slots:
    void asksBothNames()
    {
        Discovery d;
        d.discovery.find(QStringLiteral("example.org"));
        QCOMPARE(d.dns->asked, (QStringList{kSecure, kPlain}));
        QVERIFY(d.discovery.isSearching());
    }

    // A usable "_pop3s" answer decides at once; a "_pop3" answer waits for it.
    void secureDecidesAtOnce()
    {
        Discovery d;
        d.discovery.find(QStringLiteral("example.org"));
        d.dns->answer(kPlain, {{QStringLiteral("plain.example.org"), 110, 0, 0}});
        QCOMPARE(d.found.size(), 0);
        d.dns->answer(kSecure, {{QStringLiteral("secure.example.org"), 995, 0, 0}});
        QCOMPARE(d.found.size(), 1);
        QCOMPARE(d.found.at(0).at(0).toString(), QStringLiteral("example.org"));
        QCOMPARE(d.foundServer(), QStringLiteral("secure.example.org:995"));
        QVERIFY(!d.discovery.isSearching());
    }

    void plainAfterSecureSaysNothing()
    {
        Discovery d;
        d.discovery.find(QStringLiteral("example.org"));
        d.dns->answer(kSecure, {});
        QCOMPARE(d.found.size(), 0);
        d.dns->answer(kPlain, {{QStringLiteral("plain.example.org"), 110, 0, 0}});
        QCOMPARE(d.found.size(), 1);
        QCOMPARE(d.found.at(0).at(1).value<ServiceChoice>().security, Security::StlsRequired);
    }

    void nothingFound()
    {
        Discovery d;
        d.discovery.find(QStringLiteral("example.org"));
        d.dns->answer(kSecure, {});
        d.dns->answer(kPlain, {{QStringLiteral("."), 0, 0, 0}});
        QCOMPARE(d.found.size(), 0);
        QVERIFY(!d.discovery.isSearching());
    }

    void newerSearchReplacesOlder()
    {
        Discovery d;
        d.discovery.find(QStringLiteral("example.org"));
        d.discovery.find(QStringLiteral("example.net"));
        d.dns->answer(kSecure, {{QStringLiteral("old.example.org"), 995, 0, 0}});
        QCOMPARE(d.found.size(), 0);
        d.dns->answer(QStringLiteral("_pop3s._tcp.example.net"), {{QStringLiteral("new.example.net"), 995, 0, 0}});
        QCOMPARE(d.found.size(), 1);
        QCOMPARE(d.foundServer(), QStringLiteral("new.example.net:995"));
    }

    void cancelledSearchFindsNothing()
    {
        Discovery d;
        d.discovery.find(QStringLiteral("example.org"));
        d.discovery.cancel();
        d.dns->answer(kSecure, {{QStringLiteral("pop.example.org"), 995, 0, 0}});
        QCOMPARE(d.found.size(), 0);
    }

    void slowAnswerFindsNothing()
    {
        Discovery d;
        d.discovery.setTimeLimit(20);
        d.discovery.find(QStringLiteral("example.org"));
        QTRY_VERIFY(!d.discovery.isSearching());
        d.dns->answer(kSecure, {{QStringLiteral("pop.example.org"), 995, 0, 0}});
        QCOMPARE(d.found.size(), 0);
    }
};

VELLMO_TEST_CLASS(TestProvidersDiscovery);
#include "providers_discovery.moc"
