// The choice among a domain's service records: "_pop3s" before "_pop3", priority then
// weight, the "." that says no, ports and targets that cannot be used, and host names.
#include "providers/ServiceRecords.h"

#include "TestClasses.h"

#include <QTest>

using namespace vellmo;

namespace {

using Records = QList<SrvRecord>;

SrvRecord srv(const char *target, std::uint16_t port, std::uint16_t priority = 0, std::uint16_t weight = 0)
{
    return {QString::fromLatin1(target), port, priority, weight};
}

} // namespace


class TestProvidersRecords : public QObject {
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<Records>("pop3s");
        QTest::addColumn<Records>("pop3");
        QTest::addColumn<QString>("server"); // empty: nothing to fill
        QTest::addColumn<bool>("tls");       // else STLS required

        QTest::newRow("pop3s") << Records{srv("pop.example.org", 995)} << Records{} << "pop.example.org:995" << true;
        QTest::newRow("pop3-requires-stls") << Records{} << Records{srv("pop.example.org", 110)}
                                            << "pop.example.org:110" << false;
        QTest::newRow("pop3s-before-pop3") << Records{srv("secure.example.org", 995)}
                                           << Records{srv("plain.example.org", 110)} << "secure.example.org:995" << true;
        QTest::newRow("lowest-priority-first")
            << Records{srv("b.example.org", 995, 20), srv("a.example.org", 1995, 10)} << Records{}
            << "a.example.org:1995" << true;
        QTest::newRow("heaviest-weight-first")
            << Records{srv("light.example.org", 995, 5, 10), srv("heavy.example.org", 995, 5, 60),
                       srv("later.example.org", 995, 6, 100)}
            << Records{} << "heavy.example.org:995" << true;
        QTest::newRow("equal-weights-by-name") << Records{srv("b.example.org", 995), srv("a.example.org", 995)}
                                               << Records{} << "a.example.org:995" << true;
        QTest::newRow("dot-means-not-offered") << Records{srv(".", 0)} << Records{srv("pop.example.org", 110)}
                                               << "pop.example.org:110" << false;
        QTest::newRow("empty-target-means-not-offered") << Records{srv("", 995)} << Records{} << "" << true;
        QTest::newRow("dot-in-both") << Records{srv(".", 0)} << Records{srv(".", 0)} << "" << true;
        QTest::newRow("port-zero-passed-over")
            << Records{srv("first.example.org", 0, 1), srv("second.example.org", 995, 2)} << Records{}
            << "second.example.org:995" << true;
        QTest::newRow("only-port-zero") << Records{srv("pop.example.org", 0)} << Records{srv("pop.example.org", 110)}
                                        << "pop.example.org:110" << false;
        QTest::newRow("port-65535-unusable") << Records{srv("pop.example.org", 65535)} << Records{} << "" << true;
        QTest::newRow("bad-target-passed-over")
            << Records{srv("bad_name.example.org", 995, 1), srv("good.example.org", 995, 2)} << Records{}
            << "good.example.org:995" << true;
        QTest::newRow("address-as-target") << Records{srv("10.0.0.1", 995)} << Records{} << "" << true;
        QTest::newRow("colon-in-target") << Records{srv("pop.example.org:1", 995)} << Records{} << "" << true;
        QTest::newRow("line-break-in-target") << Records{srv("pop.example.org\r\nuser x", 995)} << Records{} << ""
                                              << true;
        QTest::newRow("trailing-dot-and-case") << Records{srv("POP.Example.org.", 995)} << Records{}
                                               << "pop.example.org:995" << true;
        QTest::newRow("nothing") << Records{} << Records{} << "" << true;
    }

    void choice()
    {
        QFETCH(Records, pop3s);
        QFETCH(Records, pop3);
        QFETCH(QString, server);
        QFETCH(bool, tls);
        const std::optional<ServiceChoice> chosen = chooseService(pop3s, pop3);
        QCOMPARE(chosen ? chosen->serverField() : QString(), server);
        if (chosen)
            QCOMPARE(chosen->security, tls ? Security::Tls : Security::StlsRequired);
    }

    void hostNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "pop.example.org" << true;
        QTest::newRow("trailing-dot") << "pop.example.org." << true;
        QTest::newRow("hyphen-inside") << "pop-3.example-mail.org" << true;
        QTest::newRow("ace") << "xn--bcher-kva.example" << true;
        QTest::newRow("one-label") << "localhost" << false;
        QTest::newRow("hyphen-first") << "-pop.example.org" << false;
        QTest::newRow("hyphen-last") << "pop-.example.org" << false;
        QTest::newRow("empty-label") << "pop..example.org" << false;
        QTest::newRow("underscore") << "_pop3s.example.org" << false;
        QTest::newRow("blank") << "pop example.org" << false;
        QTest::newRow("unicode") << "bücher.example" << false;
        QTest::newRow("numeric-last-label") << "192.168.0.1" << false;
        QTest::newRow("label-63") << QString(63, QLatin1Char('a')) + ".org" << true;
        QTest::newRow("label-64") << QString(64, QLatin1Char('a')) + ".org" << false;
        QTest::newRow("too-long") << (QString(62, QLatin1Char('a')) + '.').repeated(4) + "org" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
    }

    void hostNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(isHostName(name), valid);
    }
};

VELLMO_TEST_CLASS(TestProvidersRecords);
#include "providers_records.moc"
