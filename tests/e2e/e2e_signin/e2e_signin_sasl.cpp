// Signing in with SASL against a real Dovecot: SCRAM-SHA-256 where offered, with the right
// password (the mailbox is listed) and a wrong one (refused in Dovecot's words, the password
// field to look at); PLAIN over TLS; and "user" and "pass" on a plain connection that offers
// only PLAIN. What was used shows in Dovecot's log (the mechanism of each login) and in the
// program's log (the server's replies: one for AUTH, two for "user" and "pass").
#include "Dovecot.h"
#include "E2eWindow.h"
#include "SampleMailbox.h"
#include "TestCertificates.h"

#include <QComboBox>
#include <QFile>
#include "TestClasses.h"

#include <QTest>

using namespace vellmo::test;

namespace {

const std::string kPassword = "Sasl-pw-9";

// The lines of Dovecot's log that tell a login of this user.
QStringList Logins(const Dovecot &dovecot, const std::string &user)
{
    QFile log(QString::fromStdString(dovecot.dir()) + QStringLiteral("/dovecot.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QByteArray tag = "Login: user=<" + QByteArray::fromStdString(user) + ">";
    QStringList logins;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.contains(tag))
            logins << QString::fromUtf8(line);
    }
    return logins;
}

// The program's log from "Logging in..." up to the server's acceptance.
QStringList SignInLines(const QStringList &log)
{
    const qsizetype from = log.lastIndexOf(QStringLiteral("Logging in..."));
    if (from < 0)
        return {};
    QStringList lines;
    for (qsizetype i = from; i < log.size(); ++i) {
        lines << log[i];
        if (log[i].startsWith(QStringLiteral("<Server> +OK Logged in")))
            break;
    }
    return lines;
}

} // namespace

class TestE2eSasl : public QObject {
    Q_OBJECT

    // Connects the window as the user to the server with this protection choice.
    static void connectAs(E2eWindow &w, const std::string &user, const std::string &password,
                          const std::string &server, const QString &security)
    {
        w.fill(user, password, server);
        w.get<QComboBox>("securityBox")->setCurrentText(security);
        QCOMPARE(w.get<QComboBox>("securityBox")->currentText(), security);
        w.click("connectButton");
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(TestCertificates::Get().Error().isEmpty(), qPrintable(TestCertificates::Get().Error()));
        TestCertificates::TrustTestCa();
        QVERIFY2(m_scram.SetMechanisms("plain scram-sha-256"), m_scram.error().c_str());
        QVERIFY2(m_scram.StartPrivate(), m_scram.error().c_str());
        QVERIFY2(m_tls.StartPrivateTls("server"), m_tls.error().c_str());
        QVERIFY2(m_shared.OpenShared(), m_shared.error().c_str());
    }

    // Over a plain connection: the password never reaches the server.
    void scramWithTheRightPassword()
    {
        const std::string user = "e2e-sasl-scram";
        QVERIFY2(m_scram.SetMailbox(user, kPassword, fiveMessages(user)), m_scram.error().c_str());
        E2eWindow w;
        connectAs(w, user, kPassword, m_scram.server(), QStringLiteral("Automatic"));
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("5 messages"), kServerWaitMs);
        QVERIFY(!w.session().connection().security().isEncrypted());
        QTRY_COMPARE_WITH_TIMEOUT(Logins(m_scram, user).size(), 1, kServerWaitMs);
        QVERIFY2(Logins(m_scram, user)[0].contains(QStringLiteral("method=SCRAM-SHA-256")),
                 qPrintable(Logins(m_scram, user)[0]));
        QCOMPARE(SignInLines(w.logLines()),
                 (QStringList{"Logging in...", "<Server> +OK Logged in."}));
        QVERIFY(!w.logText().contains(QString::fromStdString(kPassword)));
    }

    void scramWithAWrongPassword()
    {
        const std::string user = "e2e-sasl-scram-wrong";
        QVERIFY2(m_scram.SetMailbox(user, kPassword, fiveMessages(user)), m_scram.error().c_str());
        E2eWindow w;
        connectAs(w, user, "Not-the-one-1", m_scram.server(), QStringLiteral("Automatic"));
        const QString refused = QStringLiteral("Error - Sign-in refused: <Server> -ERR [AUTH] Authentication failed.");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), refused, kServerWaitMs);
        QVERIFY(w.session().isConnected());
        QCOMPARE(QApplication::focusWidget(), w.edit("passwordEdit"));
        QVERIFY(Logins(m_scram, user).isEmpty());

        // Corrected on the same connection: SCRAM again.
        w.edit("passwordEdit")->setText(QString::fromStdString(kPassword));
        QTest::keyClick(w.edit("passwordEdit"), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("5 messages"), kServerWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(Logins(m_scram, user).size(), 1, kServerWaitMs);
        QVERIFY(Logins(m_scram, user)[0].contains(QStringLiteral("method=SCRAM-SHA-256")));
    }

    void plainOverTls_data()
    {
        QTest::addColumn<bool>("implicit"); ///< TLS from the first byte, else STLS
        QTest::newRow("pop3s") << true;
        QTest::newRow("stls") << false;
    }

    void plainOverTls()
    {
        QFETCH(bool, implicit);
        const std::string user = implicit ? "e2e-sasl-plain-pop3s" : "e2e-sasl-plain-stls";
        QVERIFY2(m_tls.SetMailbox(user, kPassword, fiveMessages(user)), m_tls.error().c_str());
        E2eWindow w;
        connectAs(w, user, kPassword, implicit ? "pop3s://" + m_tls.tlsServer() : m_tls.server(),
                  QStringLiteral("Automatic"));
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("5 messages"), kServerWaitMs);
        QVERIFY(w.session().connection().security().isEncrypted());
        QCOMPARE(SignInLines(w.logLines()), (QStringList{"Logging in...", "<Server> +OK Logged in."}));
        QTRY_COMPARE_WITH_TIMEOUT(Logins(m_tls, user).size(), 1, kServerWaitMs);
        QVERIFY2(Logins(m_tls, user)[0].contains(QStringLiteral("method=PLAIN")), qPrintable(Logins(m_tls, user)[0]));
    }

    // The shared instance offers PLAIN and no TLS: the password goes as it always did.
    void userAndPassWherePlainWouldBeUnencrypted()
    {
        const std::string user = "e2e-sasl-userpass";
        QVERIFY2(m_shared.SetMailbox(user, kPassword, fiveMessages(user)), m_shared.error().c_str());
        E2eWindow w;
        connectAs(w, user, kPassword, m_shared.server(), QStringLiteral("Automatic"));
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("5 messages"), kServerWaitMs);
        QCOMPARE(w.session().connection().capabilities().sasl, QByteArrayList{"PLAIN"});
        QCOMPARE(SignInLines(w.logLines()), (QStringList{"Logging in...", "<Server> +OK", "<Server> +OK Logged in."}));
    }

private:
    Dovecot m_scram;
    Dovecot m_tls;
    Dovecot m_shared;
};

VELLMO_TEST_CLASS(TestE2eSasl);
#include "e2e_signin_sasl.moc"
