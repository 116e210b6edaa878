// The window's side of a connection's protection: the "Security" choice reaching the session,
// the lock while encrypted, and the two questions only the user can answer, whose answers are
// kept per server.
#include "FakeServerWindow.h"
#include "ScratchFiles.h"
#include "TestClasses.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// Subject, issuer and the single name are the same host, and the fingerprint "AB:CD:EF" is what
// the tests look for in the settings file to tell whether trust was kept.
CertificateInfo selfSigned()
{
    CertificateInfo certificate;
    certificate.subject = QStringLiteral("mail.example.org");
    certificate.issuer = QStringLiteral("mail.example.org");
    certificate.names = QStringList{QStringLiteral("mail.example.org")};
    certificate.validFrom = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    certificate.validUntil = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    certificate.sha256 = "AB:CD:EF";
    return certificate;
}

// Fills user "bob", password "secret" and the server, then picks the Security entry by its visible
// text. On a non-editable combo box, setCurrentText only selects an entry that exists.
void choose(FakeServerWindow &w, const QString &security, const QString &server)
{
    w.fill(QStringLiteral("bob"), QStringLiteral("secret"), server);
    w.get<QComboBox>("securityBox")->setCurrentText(security);
}

} // namespace

class TestMainWindowSecurity : public QObject {
    Q_OBJECT

private slots:
    // A pop3s address is encrypted straight after connecting, without STLS. The lock therefore
    // waits for completeEncryption and not for the greeting, and no login question is ever asked.
    void lockShowsWhileEncrypted()
    {
        FakeServerWindow w;
        choose(w, QStringLiteral("Automatic"), QStringLiteral("pop3s://127.0.0.1"));
        auto *lock = w.get<QLabel>("lockLabel");
        w.click("connectButton");
        w.net.completeConnect();
        // Connected but not yet encrypted: a bare TCP connection must not show the lock.
        QVERIFY(!lock->isVisible());
        w.net.completeEncryption();
        QVERIFY(lock->isVisible());
        QCOMPARE(lock->accessibleName(), QStringLiteral("Encrypted connection"));
        // The description carries the protocol and cipher the fake network reports, the same text
        // the log gets.
        QCOMPARE(lock->accessibleDescription(), QStringLiteral("TLS 1.3, TLS_AES_256_GCM_SHA384"));
        QVERIFY(w.logLines().contains("Encrypted: TLS 1.3, TLS_AES_256_GCM_SHA384"));
        w.server("+OK ready");
        QCOMPARE(w.sent(), QByteArrayList{"capa"});
        // The capa request failed, yet the login goes out at once, because the connection is
        // already encrypted.
        w.server("-ERR unknown command");
        QCOMPARE(w.sent(), QByteArrayList{"user bob"});
        // The same button connects and disconnects; disconnecting must hide the lock again.
        w.click("connectButton"); // Disconnect
        QVERIFY(!lock->isVisible());
    }

    // A certificate that failed its check is shown; trusting it keeps its fingerprint for the
    // server and connects again, handing the fingerprint on.
    void certificateTrustedOnRequest_data()
    {
        // answer is the button the fake message box will press; code is the encryption error
        // handed to the window.
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<std::int32_t>("code");
        QTest::newRow("trusted") << QMessageBox::Yes << kTlsSelfSigned;
        QTest::newRow("not-trusted") << QMessageBox::Cancel << kTlsSelfSigned;
        // Only kTlsChanged makes the question start with WARNING (checked below); the answers to
        // both codes are kept the same way.
        QTest::newRow("changed-then-trusted") << QMessageBox::Yes << kTlsChanged;
    }

    void certificateTrustedOnRequest()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(std::int32_t, code);

        FakeServerWindow w;
        // The name is typed in mixed case. The peer name given to the encryption keeps that case,
        // while the kept entry is lowercased ("mail.example.org=").
        choose(w, QStringLiteral("TLS"), QStringLiteral("Mail.Example.org"));
        w.click("connectButton");
        // A host name needs a lookup before the connect; the fake resolves it to 10.0.0.5.
        w.net.completeLookup(QHostAddress(QStringLiteral("10.0.0.5")));
        w.net.completeConnect();
        QCOMPARE(w.net.encryptions.size(), 1);
        QCOMPARE(w.net.encryptions.first().peerName, QStringLiteral("Mail.Example.org"));
        // The answer is set before the failure, so the question is answered as soon as it is shown
        // and the test never blocks on it.
        w.answerButton(answer);
        w.net.failEncryption({code, selfSigned()});
        // QTRY_VERIFY runs the event loop until the question has been seen, so the check holds
        // whether it is asked at once or from a queued call.
        QTRY_VERIFY(w.dialog().seen);
        QVERIFY(w.dialog().plainText);
        QVERIFY(w.dialog().text.contains(QStringLiteral("mail.example.org")));
        // Self-signed gives a question without WARNING; a changed certificate gives one starting
        // with it.
        QCOMPARE(w.dialog().text.startsWith(QStringLiteral("WARNING")), code == kTlsChanged);
        // Declining keeps no fingerprint and does not reconnect: one connect in all.
        if (answer != QMessageBox::Yes) {
            QVERIFY(!fileContent(w.path).contains("AB:CD:EF"));
            QCOMPARE(w.net.connects.size(), 1);
            return;
        }
        // Trusted for the host, on all its ports.
        QVERIFY(fileContent(w.path).contains("[certificates]\nmail.example.org=AB:CD:EF\n"));
        // Connected again at once, with the certificate trusted.
        QCOMPARE(w.net.lookups.size(), 2);
        // The second lookup is the window reconnecting by itself; it is completed like the first.
        w.net.completeLookup(QHostAddress(QStringLiteral("10.0.0.5")));
        w.net.completeConnect();
        QCOMPARE(w.net.encryptions.size(), 2);
        // The retry carries the kept fingerprint, which lets the same certificate pass.
        QCOMPARE(w.net.encryptions.last().trusted, QByteArray("AB:CD:EF"));
    }

    // A remote server without STLS: the password goes only when the user says so, and the
    // answer holds for the next connect, to the same server however it is written.
    void unencryptedLoginAskedOnce_data()
    {
        // first and second are the server as typed for each connect; kept is the key expected
        // under [unencrypted]. In the IPv6 rows, brackets become %5B and %5D, the address takes
        // its short lowercase form (2001:DB8:0::5 and 2001:db8:0:0:0:0:0:5 both give 2001:db8::5),
        // and port 110 is added when none is typed. Every spelling therefore lands on one key.
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("send") << true << "10.0.0.5" << "10.0.0.5" << QByteArray("10.0.0.5:110");
        QTest::newRow("do-not-send") << false << "10.0.0.5" << "10.0.0.5" << QByteArray("10.0.0.5:110");
        QTest::newRow("ipv6-send") << true << "[2001:DB8:0::5]" << "2001:db8::5" << QByteArray("%5B2001:db8::5%5D:110");
        QTest::newRow("ipv6-do-not-send") << false << "2001:db8::5" << "pop3://[2001:db8:0:0:0:0:0:5]:110"
                                          << QByteArray("%5B2001:db8::5%5D:110");
    }

    void unencryptedLoginAskedOnce()
    {
        QFETCH(bool, allowed);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QByteArray, kept);

        FakeServerWindow w;
        choose(w, QStringLiteral("Automatic"), first);
        // The first connect asks the question; the second must act on the kept answer.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Only the first attempt sets an answer; the second only changes the server text to
            // another spelling of the same address.
            if (attempt == 0)
                w.answerButton(allowed ? QMessageBox::Yes : QMessageBox::Cancel);
            else
                w.edit("serverEdit")->setText(second);
            w.click("connectButton");
            w.net.completeConnect();
            w.server("+OK ready");
            QCOMPARE(w.sent(), QByteArrayList{"capa"});
            // A failed capa means STLS is unknown, so Automatic asks before sending the password.
            w.server("-ERR what?");
            // The question text is checked only on the first attempt, where it is expected.
            if (attempt == 0) {
                QTRY_VERIFY(w.dialog().seen);
                QVERIFY(w.dialog().text.contains(QStringLiteral("unencrypted")));
            }
            // Sending: wait until "user bob\r\n" is the last write. Refusing: wait until the
            // connection is closed.
            QTRY_VERIFY(allowed ? !w.net.written.isEmpty() && w.net.written.endsWith("user bob\r\n") : !w.net.isOpen());
            if (allowed) {
                QCOMPARE(w.sent(), QByteArrayList{"user bob"});
                // Disconnect so that the second attempt starts from the disconnected state, as the
                // first did.
                w.click("connectButton"); // Disconnect
            } else {
                // A refusal closes the connection and names the reason; the next click connects
                // again.
                QCOMPARE(w.status(), QStringLiteral("Error - Password not sent over an unencrypted connection"));
            }
        }
        // One entry, 1 for send and 0 for refuse, under the normalized key.
        QVERIFY(fileContent(w.path).contains("[unencrypted]\n" + kept + (allowed ? "=1\n" : "=0\n")));
    }

    // Text from outside (a certificate's fields, a host name, a server's words) is shown as
    // plain text everywhere: never a link, never bold.
    void outsideTextIsNeverMarkup()
    {
        // A link, bold and italic markup in the certificate's fields; each must reach the dialog
        // as literal characters.
        const QString link = QStringLiteral("<a href=\"https://evil.example\">Verified by Example Root CA</a>");
        const QString bold = QStringLiteral("<b>Trusted Issuer</b>");
        CertificateInfo hostile = selfSigned();
        hostile.subject = link;
        hostile.issuer = bold;
        hostile.names = QStringList{QStringLiteral("<i>mail</i>")};

        FakeServerWindow w;
        // The host name itself carries markup and must appear in the question exactly as typed.
        choose(w, QStringLiteral("TLS"), QStringLiteral("<b>mail</b>.example.org"));
        w.click("connectButton");
        w.net.completeLookup(QHostAddress(QStringLiteral("10.0.0.5")));
        w.net.completeConnect();
        w.answerButton(QMessageBox::Cancel);
        w.net.failEncryption({kTlsSelfSigned, hostile});
        QTRY_VERIFY(w.dialog().seen);
        QVERIFY(w.dialog().plainText);
        QVERIFY(w.dialog().text.contains(QStringLiteral("<b>mail</b>.example.org")));
        // The certificate's fields go to the informative text, unchanged.
        QVERIFY(w.dialog().informativeText.contains(link));
        QVERIFY(w.dialog().informativeText.contains(bold));
        QVERIFY(w.dialog().informativeText.contains(QStringLiteral("<i>mail</i>")));

        // The question about an unencrypted login names the host.
        FakeServerWindow asked;
        // A separate window, so this question is asked on its own connection.
        choose(asked, QStringLiteral("Automatic"), QStringLiteral("<b>mail</b>.example.org"));
        asked.answerButton(QMessageBox::Cancel);
        asked.click("connectButton");
        asked.net.completeLookup(QHostAddress(QStringLiteral("10.0.0.5")));
        asked.net.completeConnect();
        asked.server("+OK ready");
        // Capa failed, so Automatic asks about sending the password unencrypted.
        asked.server("-ERR no capa");
        QTRY_VERIFY(asked.dialog().seen);
        QVERIFY(asked.dialog().plainText);
        QVERIFY(asked.dialog().text.startsWith(QStringLiteral("<b>mail</b>.example.org offers no encryption")));

        // A server's words in the status line.
        FakeServerWindow words;
        // Here the greeting itself is an error, so the server's line goes straight to the status
        // label.
        words.connectToServer();
        words.server("-ERR <a href=\"https://evil.example\">click</a>");
        auto *status = words.get<QLabel>("statusLabel");
        // PlainText keeps the label from turning the server's link into a clickable one.
        QCOMPARE(status->textFormat(), Qt::PlainText);
        QCOMPARE(status->text(), QStringLiteral("Error - <Server> -ERR <a href=\"https://evil.example\">click</a>"));
    }

    // Once a server has spoken TLS, a connection to its host without TLS ends before the login,
    // without a question and whatever was answered before.
    void noSilentDowngrade()
    {
        FakeServerWindow w("[unencrypted]\n10.0.0.5:110=1\n");
        choose(w, QStringLiteral("Automatic"), QStringLiteral("10.0.0.5"));
        w.click("connectButton");
        w.net.completeConnect();
        w.server("+OK ready");
        QCOMPARE(w.sent(), QByteArrayList{"capa"});
        // A multi-line capa reply: "+OK", one capability per line, then "." to end it.
        w.server("+OK");
        w.server("STLS");
        w.server(".");
        QCOMPARE(w.sent(), QByteArrayList{"stls"});
        w.server("+OK begin TLS");
        QCOMPARE(w.net.encryptions.size(), 1);
        // Accepting STLS is not enough; the host is recorded only once encryption succeeds.
        QVERIFY(!fileContent(w.path).contains("[tls]"));
        w.net.completeEncryption();
        // The TLS entry is keyed by host alone, without a port, so it covers every port of
        // 10.0.0.5.
        QVERIFY(fileContent(w.path).contains("[tls]\n10.0.0.5=1\n"));
        // After STLS, capa is asked again over the encrypted connection.
        QCOMPARE(w.sent(), QByteArrayList{"capa"});
        w.click("connectButton"); // Disconnect

        // Someone between strikes STLS from the list.
        w.answerButton(QMessageBox::Yes);
        w.click("connectButton");
        w.net.completeConnect();
        w.server("+OK ready");
        QCOMPARE(w.sent(), QByteArrayList{"capa"});
        w.server("+OK");
        // The reply lists USER but no STLS.
        w.server("USER");
        w.server(".");
        // Lets any queued question appear before checking that none was seen.
        QCoreApplication::processEvents();
        QVERIFY(!w.dialog().seen);
        QCOMPARE(w.status(), QStringLiteral("Error - 12016: Server refused the encryption it used before; someone may be "
                                            "interfering with the connection (possible attack). Password not sent"));
        QVERIFY(!w.net.isOpen());
        // The password never reached the connection.
        QVERIFY(!w.net.written.contains("secret"));
    }
};

VELLMO_TEST_CLASS(TestMainWindowSecurity);
#include "mainwindow_security.moc"
