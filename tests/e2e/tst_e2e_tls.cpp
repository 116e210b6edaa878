// Encrypted connections to a real Dovecot with the tests' throwaway certificates: everything a
// user does, over TLS from the first byte and over STLS; each bad certificate refused with its
// reason; a certificate the user trusted taken on the next connect, and a changed one refused.
#include "Dovecot.h"
#include "E2eWindow.h"
#include "SampleMailbox.h"
#include "TestCertificates.h"
#include "settings/IniFile.h"
#include "settings/ServerDecisions.h"
#include "textview/PlainTextView.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

using namespace vellmo::test;

namespace {

const std::string kPassword = "Tls-pw-7";

} // namespace

class TestE2eTls : public QObject {
    Q_OBJECT

    // A window set to connect to this server with this protection choice.
    static void prepare(E2eWindow &w, const QString &user, const std::string &server, const QString &security)
    {
        w.fill(user, QString::fromStdString(kPassword), QString::fromStdString(server));
        w.get<QComboBox>("securityBox")->setCurrentText(security);
        QCOMPARE(w.get<QComboBox>("securityBox")->currentText(), security);
    }

    // Dovecot shows this certificate from now on.
    void serve(const std::string &certificate)
    {
        QVERIFY2(m_dovecot.StartPrivateTls(certificate), m_dovecot.error().c_str());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(TestCertificates::Get().Error().isEmpty(), qPrintable(TestCertificates::Get().Error()));
        TestCertificates::TrustTestCa();
        serve("server");
    }

    void everythingOverTls_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("implicit"); ///< TLS from the first byte, else STLS on the plain port
        QTest::addColumn<QString>("security");
        QTest::newRow("pop3s-address") << "e2e-tls-implicit" << true << "Automatic";
        QTest::newRow("stls-automatic") << "e2e-tls-stls" << false << "Automatic";
        QTest::newRow("stls-required") << "e2e-tls-stls-required" << false << "STLS required";
    }

    void everythingOverTls()
    {
        QFETCH(QString, user);
        QFETCH(bool, implicit);
        QFETCH(QString, security);
        const std::vector<std::string> five = fiveMessages(user.toStdString());
        QVERIFY2(m_dovecot.SetMailbox(user.toStdString(), kPassword, five), m_dovecot.error().c_str());

        E2eWindow w;
        const std::string server = implicit ? "pop3s://" + m_dovecot.tlsServer() : m_dovecot.server();
        prepare(w, user, server, security);
        w.box("headersBox")->setChecked(true);
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("5 messages"), kServerWaitMs);
        auto *lock = w.get<QLabel>("lockLabel");
        QVERIFY(lock->isVisible());
        QVERIFY(lock->accessibleDescription().startsWith(QStringLiteral("TLS 1.")));
        const QStringList log = w.logLines();
        QCOMPARE(log.filter(QStringLiteral("Encrypted: TLS 1.")).size(), 1);
        QCOMPARE(w.column(3), (QStringList{"message 1", "message 2", "message 3", "message 4", "message 5"}));

        // Reading.
        w.clickRow(1);
        w.click("readButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("Done"), kServerWaitMs);
        ReaderWindow *reader = w.form->latestReader();
        QVERIFY(reader);
        QVERIFY(reader->view()->toPlainText().contains(QStringLiteral("body of message 2")));
        reader->close();

        // Deleting, then Apply.
        w.selectRows({0, 3});
        w.click("deleteButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("3 messages"), kServerWaitMs);
        w.click("applyButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("Changes applied"), kServerWaitMs);
        QVERIFY(!w.session().isConnected());
        QVERIFY(!lock->isVisible());
        std::vector<std::string> stored;
        QVERIFY2(m_dovecot.Messages(user.toStdString(), stored), m_dovecot.error().c_str());
        QCOMPARE(stored, pick(five, {1, 2, 4}));
    }

    // Each certificate that fails its check ends the connect with its reason, and the user is
    // shown it; declining changes nothing.
    void badCertificateRefused_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("error");
        QTest::newRow("expired") << "expired" << "Error - 12001: Certificate has expired";
        QTest::newRow("wrong-host") << "wronghost" << "Error - 12003: Certificate is for another host name";
        QTest::newRow("self-signed") << "selfsigned" << "Error - 12005: Certificate is self-signed";
    }

    void badCertificateRefused()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, error);
        serve(certificate.toStdString());
        const std::string user = "e2e-tls-refused";
        QVERIFY2(m_dovecot.SetMailbox(user, kPassword, fiveMessages(user)), m_dovecot.error().c_str());
        const qsizetype endsBefore = SessionEnds(m_dovecot, user).size();

        E2eWindow w;
        prepare(w, QString::fromStdString(user), "pop3s://" + m_dovecot.tlsServer(), QStringLiteral("Automatic"));
        w.answerButton(QMessageBox::Cancel, kServerWaitMs);
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), error, kServerWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(w.dialog().seen, kServerWaitMs);
        QVERIFY(w.dialog().text.contains(QStringLiteral("could not be verified")));
        QVERIFY(!w.session().isConnected());
        QVERIFY(!w.get<QLabel>("lockLabel")->isVisible());
        // No login reached the server.
        QCOMPARE(SessionEnds(m_dovecot, user).size(), endsBefore);
    }

    // Trusting a self-signed certificate connects at once and from then on; a different
    // certificate later is refused with a warning.
    void trustedCertificateThenChanged()
    {
        serve("selfsigned");
        const std::string user = "e2e-tls-trusted";
        QVERIFY2(m_dovecot.SetMailbox(user, kPassword, fiveMessages(user)), m_dovecot.error().c_str());

        E2eWindow w;
        prepare(w, QString::fromStdString(user), "pop3s://" + m_dovecot.tlsServer(), QStringLiteral("Automatic"));
        w.answerButton(QMessageBox::Yes, kServerWaitMs);
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("5 messages"), kServerWaitMs);
        QVERIFY(w.dialog().seen);
        QVERIFY(w.get<QLabel>("lockLabel")->isVisible());
        w.click("connectButton"); // Disconnect
        QVERIFY(!w.session().isConnected());

        // The next connect takes the trusted certificate without a question.
        const QString askedBefore = w.dialog().text;
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("5 messages"), kServerWaitMs);
        QCOMPARE(w.dialog().text, askedBefore);
        w.click("connectButton");

        // The server shows another certificate: refused, loudly. (Dovecot comes back on a new
        // port; the trust the user gave is carried over to it, as it stays with a server that
        // keeps its port.)
        const std::string trusted = vellmo::trustedCertificate(vellmo::IniFile(w.path.toStdString()),
                                                               m_dovecot.tlsServer());
        QCOMPARE(QByteArray::fromStdString(trusted), TestCertificates::Get().Sha256(QStringLiteral("selfsigned")));
        serve("selfsigned2");
        vellmo::IniFile file(w.path.toStdString());
        vellmo::trustCertificate(file, m_dovecot.tlsServer(), trusted);
        w.edit("serverEdit")->setText(QString::fromStdString("pop3s://" + m_dovecot.tlsServer()));
        w.answerButton(QMessageBox::Cancel, kServerWaitMs);
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("Error - 12006: Certificate has changed since it was trusted"),
                                  kServerWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(w.dialog().text.startsWith(QStringLiteral("WARNING")), kServerWaitMs);
        QVERIFY(!w.session().isConnected());
    }

private:
    Dovecot m_dovecot;
};

QTEST_MAIN(TestE2eTls)
#include "tst_e2e_tls.moc"
