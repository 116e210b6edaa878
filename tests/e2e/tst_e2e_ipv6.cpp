// The main window against a Dovecot of its own that listens on ::1 only, over real sockets: IPv6
// addresses in the server field, and host names with addresses of both families, where the
// IPv4 address is refused or never answers and the IPv6 address must be tried next. A name
// table of the test's own stands in for DNS, so that no lookup leaves the machine.
#include "Dovecot.h"
#include "E2eWindow.h"
#include "ScriptedServer.h"
#include "SilentListener.h"
#include "net/TcpTransport.h"

#include <QFile>
#include <QTest>

#include <map>
#include <memory>

using namespace vellmo;
using namespace vellmo::test;

namespace {

const std::string kUser = "e2e-ipv6";
const std::string kPassword = "Six-pw-6";

// The names this test knows, in the order a resolver would give their addresses.
Resolution lookUpTestName(const std::string &name)
{
    static const std::map<std::string, QStringList> names{
        {"v6only.test", {"::1"}},
        {"dual.test", {"127.0.0.1", "::1"}},
    };
    const auto found = names.find(name);
    if (found == names.end())
        return {kErrorHostNotFound, {}};
    Resolution resolution;
    for (const QString &address : found->second)
        resolution.addresses.append(QHostAddress(address));
    return resolution;
}

} // namespace

class TestE2eIpv6 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_dovecot.StartPrivate("::1"), m_dovecot.error().c_str());
        QCOMPARE(m_dovecot.server(), "[::1]:" + std::to_string(m_dovecot.port()));
        QVERIFY2(m_dovecot.SetMailbox(kUser, kPassword, {"From: six@example.org\nSubject: over IPv6\n\nbody\n"}),
                 m_dovecot.error().c_str());
    }

    void connect_data()
    {
        QTest::addColumn<QString>("server"); // PORT: Dovecot's port; FREE: a port where nothing listens
        QTest::addColumn<bool>("silentIpv4"); // 127.0.0.1 at Dovecot's port never answers, else refuses
        QTest::addColumn<QStringList>("log"); // the log after "Ready", up to the outcome
        QTest::addColumn<QString>("status");

        const QString refused = QStringLiteral("Error - 10061: Connection refused");
        const QStringList ipv4ThenIpv6{"Looking up dual.test...", "Connecting... (127.0.0.1)",
                                       "Connecting... (::1)"};
        QTest::newRow("ipv6-in-brackets") << "[::1]:PORT" << false << QStringList{"Connecting... (::1)", "Connected"}
                                          << "1 message";
        QTest::newRow("ipv6-long-form-with-scheme")
            << "pop3://[0:0:0:0:0:0:0:1]:PORT" << false
            << QStringList{"Connecting... (0:0:0:0:0:0:0:1)", "Connected"} << "1 message";
        QTest::newRow("ipv4-address-where-only-ipv6-listens")
            << "127.0.0.1:PORT" << false << QStringList{"Connecting... (127.0.0.1)", refused} << refused;
        QTest::newRow("name-with-ipv6-only")
            << "v6only.test:PORT" << false
            << QStringList{"Looking up v6only.test...", "Connecting... (::1)", "Connected"} << "1 message";
        QTest::newRow("name-ipv4-refused-ipv6-tried-next")
            << "dual.test:PORT" << false << ipv4ThenIpv6 + QStringList{"Connected"} << "1 message";
        QTest::newRow("name-ipv4-never-answers-ipv6-tried-beside")
            << "dual.test:PORT" << true << ipv4ThenIpv6 + QStringList{"Connected"} << "1 message";
        QTest::newRow("name-every-address-refused")
            << "dual.test:FREE" << false << ipv4ThenIpv6 + QStringList{refused} << refused;
        QTest::newRow("name-unknown") << "nowhere.test:PORT" << false
                                      << QStringList{"Looking up nowhere.test...", "Error - 11001: WSAHOST_NOT_FOUND"}
                                      << "Error - 11001: WSAHOST_NOT_FOUND";
    }

    void connect()
    {
        QFETCH(QString, server);
        QFETCH(bool, silentIpv4);
        QFETCH(QStringList, log);
        QFETCH(QString, status);

        const quint16 free = UnusedLoopbackPort(QHostAddress::LocalHostIPv6);
        QVERIFY(free != 0);
        server.replace(QStringLiteral("PORT"), QString::number(m_dovecot.port()));
        server.replace(QStringLiteral("FREE"), QString::number(free));
        std::unique_ptr<SilentListener> silent;
        if (silentIpv4) {
            silent = std::make_unique<SilentListener>(QHostAddress::LocalHost, m_dovecot.port());
            QVERIFY2(silent->isSilent(), qPrintable(silent->error()));
        }
        const qsizetype loginsBefore = ipv6Logins();

        TcpTransport transport;
        transport.setResolver(lookUpTestName);
        WindowDriver w(&transport);
        w.fill(QString::fromStdString(kUser), QString::fromStdString(kPassword), server);
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), status, kServerWaitMs);

        const QStringList lines = w.logLines();
        QCOMPARE(lines.indexOf(QStringLiteral("Ready")), 3);
        QCOMPARE(lines.mid(4, log.size()), log);
        const bool connects = log.last() == QLatin1String("Connected");
        QCOMPARE(w.session().isConnected(), connects);
        if (connects) {
            QCOMPARE(w.column(0), QStringList{"1"});
            // Dovecot saw the login come from ::1 (its log process writes the line a moment
            // after the login).
            QTRY_COMPARE_WITH_TIMEOUT(ipv6Logins(), loginsBefore + 1, kServerWaitMs);
        } else {
            QCOMPARE(lines.size(), 4 + log.size()); // nothing after the error
            QCOMPARE(QApplication::focusWidget(), w.edit("serverEdit"));
        }
    }

private:
    // The logins of the test's user that Dovecot logged as coming from ::1.
    qsizetype ipv6Logins() const
    {
        QFile file(QString::fromStdString(m_dovecot.dir()) + QStringLiteral("/dovecot.log"));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray login = "Login: user=<" + QByteArray::fromStdString(kUser) + ">";
        qsizetype count = 0;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.contains(login) && line.contains("rip=::1"))
                ++count;
        }
        return count;
    }

    Dovecot m_dovecot;
};

QTEST_MAIN(TestE2eIpv6)
#include "tst_e2e_ipv6.moc"
