// The main window against a real Dovecot over real sockets: connecting by address and by
// name, logging in and listing, a refused password corrected on the same connection, a
// server that goes away in the middle of a session, and a port where nothing listens.
#include "Dovecot.h"
#include "E2eWindow.h"
#include "ScriptedServer.h"
#include "net/Resolver.h"

#include <QTest>

using vellmo::test::Dovecot;
using vellmo::test::E2eWindow;
using vellmo::test::kServerWaitMs;

namespace {

std::vector<std::string> ToMessages(const QList<QByteArray> &list)
{
    std::vector<std::string> messages;
    for (const QByteArray &message : list)
        messages.push_back(message.toStdString());
    return messages;
}

const QList<QByteArray> kThree{
    "From: one@example.org\nSubject: first\n\nbody one\n",
    "From: two@example.org\nSubject: second\n\nline 1\n  indented line 2\n",
    "From: three@example.org\nSubject: third\n\n",
};

// What the window says while it connects to localhost, address by address in the order it
// tries them, up to `last` (all of them when it is null). What localhost stands for is the
// system's own: 127.0.0.1, and on many systems ::1 too.
QStringList ConnectingToLocalhost(const QHostAddress &last = {})
{
    QStringList lines{QStringLiteral("Looking up localhost...")};
    for (const QHostAddress &address : vellmo::tryOrder(vellmo::systemResolve("localhost").addresses)) {
        lines << QStringLiteral("Connecting... (%1)").arg(address.toString());
        if (address == last)
            break;
    }
    return lines;
}

} // namespace

class TestE2eSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_dovecot.OpenShared(), m_dovecot.error().c_str());
    }

    void loginAndListing_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<QString>("countPhrase");

        QTest::newRow("three-messages-lf") << "e2e-session-three" << kThree << "3 messages";
        QTest::newRow("crlf-line-ends")
            << "e2e-session-crlf"
            << QList<QByteArray>{"Subject: a\r\n\r\nbody\r\n", "Subject: c\r\n\r\n.\r\n..\r\n"} << "2 messages";
        QTest::newRow("one-message") << "e2e-session-one" << QList<QByteArray>{"Subject: only\n\nx\n"}
                                     << "1 message";
        QTest::newRow("empty-mailbox") << "e2e-session-empty" << QList<QByteArray>{} << "no messages";
    }

    void loginAndListing()
    {
        QFETCH(QString, user);
        QFETCH(QList<QByteArray>, messages);
        QFETCH(QString, countPhrase);
        const QString password = QStringLiteral("Pw-") + user.section(QLatin1Char('-'), -1) + QStringLiteral("-7q3Z");
        QVERIFY2(m_dovecot.SetMailbox(user.toStdString(), password.toStdString(), ToMessages(messages)),
                 m_dovecot.error().c_str());

        E2eWindow w;
        w.fill(user, password, QString::fromStdString(m_dovecot.server()));
        QVERIFY(w.button("connectButton")->isEnabled());
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), countPhrase, kServerWaitMs);

        QVERIFY(w.session().isConnected());
        QVERIFY(!w.session().isBusy());
        QCOMPARE(w.button("connectButton")->text(), QStringLiteral("Dis&connect"));
        QCOMPARE(w.button("readButton")->isEnabled(), !messages.isEmpty());
        QCOMPARE(w.button("deleteButton")->isEnabled(), !messages.isEmpty());
        QVERIFY(!w.button("applyButton")->isEnabled());

        // One row per message: its number, its size as Dovecot counts it, nothing else yet.
        QStringList numbers, sizes, unknown;
        std::size_t total = 0;
        for (qsizetype i = 0; i < messages.size(); ++i) {
            const std::size_t size = Dovecot::Pop3Size(messages[i].toStdString());
            total += size;
            numbers << QString::number(i + 1);
            sizes << QString::number(size);
            unknown << QStringLiteral("-");
        }
        QCOMPARE(w.column(0), numbers);
        QCOMPARE(w.column(1), sizes);
        QCOMPARE(w.column(2), unknown);
        QCOMPARE(w.column(3), unknown);
        QCOMPARE(w.column(4), unknown);

        // The log from the connect on: our reports, and the server's status lines as sent.
        const QStringList log = w.logLines();
        const qsizetype connected = log.indexOf(QStringLiteral("Connected"));
        QVERIFY2(connected > 0, qPrintable(log.join(QLatin1Char('|'))));
        QCOMPARE(log[connected - 1], QStringLiteral("Connecting... (127.0.0.1)"));
        const QStringList tail = log.mid(connected);
        QCOMPARE(tail.size(), 8);
        QVERIFY2(tail[1].startsWith(QStringLiteral("<Server> +OK ")), qPrintable(tail[1])); // greeting
        QCOMPARE(tail[2], QStringLiteral("Logging in..."));
        QVERIFY2(tail[3].startsWith(QStringLiteral("<Server> +OK")), qPrintable(tail[3])); // user
        QVERIFY2(tail[4].startsWith(QStringLiteral("<Server> +OK")), qPrintable(tail[4])); // pass
        QCOMPARE(tail[5], QStringLiteral("Checking messages..."));
        QCOMPARE(tail[6], QStringLiteral("<Server> +OK %1 %2").arg(messages.size()).arg(total));
        QCOMPARE(tail[7], countPhrase);
        QVERIFY(!w.logText().contains(password));
    }

    void wrongPasswordThenCorrected()
    {
        const std::string user = "e2e-session-badpass";
        const QString password = QStringLiteral("Right-4711");
        const QString wrong = QStringLiteral("Wrong-0815");
        QVERIFY2(m_dovecot.SetMailbox(user, password.toStdString(), ToMessages(kThree.mid(0, 2))),
                 m_dovecot.error().c_str());

        E2eWindow w;
        w.fill(QString::fromStdString(user), wrong, QString::fromStdString(m_dovecot.server()));
        w.click("connectButton");
        // Dovecot names the reason, [AUTH]: the user name or the password was wrong; Dovecot
        // takes any user name before the password.
        const QString refused = QStringLiteral("Error - The server did not accept the user name or password");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), refused, kServerWaitMs);

        // The connection stays open, and the password field has the focus for a new try.
        QVERIFY(w.session().isConnected());
        QVERIFY(!w.session().isBusy());
        QCOMPARE(w.button("connectButton")->text(), QStringLiteral("Dis&connect"));
        QVERIFY(w.button("connectButton")->isEnabled());
        QCOMPARE(QApplication::focusWidget(), w.edit("passwordEdit"));
        QStringList log = w.logLines();
        QCOMPARE(log.last(), refused);
        QVERIFY2(log[log.size() - 2].startsWith(QStringLiteral("<Server> -ERR [AUTH]")), qPrintable(log[log.size() - 2]));

        // Enter in the corrected password field logs in again on this connection: Dovecot
        // forgets the user name with a refused password, so the user name goes first.
        w.edit("passwordEdit")->setText(password);
        w.enter("passwordEdit");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("2 messages"), kServerWaitMs);
        QCOMPARE(w.column(0), (QStringList{"1", "2"}));
        QCOMPARE(w.logLines().count(QStringLiteral("Connected")), 1);
        QCOMPARE(w.logLines().count(QStringLiteral("Logging in...")), 2);
        QVERIFY(!w.logText().contains(password));
        QVERIFY(!w.logText().contains(wrong));
    }

    // A mailbox that another session holds: the user hears so, not that the password was
    // wrong, and logs in with Enter once the other session has ended.
    void mailboxInUse()
    {
        const std::string user = "e2e-session-in-use";
        const QString password = QStringLiteral("In-use-pw-1");
        QVERIFY2(m_dovecot.SetMailbox(user, password.toStdString(), ToMessages(kThree)), m_dovecot.error().c_str());

        E2eWindow holder;
        holder.fill(QString::fromStdString(user), password, QString::fromStdString(m_dovecot.server()));
        holder.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(holder.status(), QStringLiteral("3 messages"), kServerWaitMs);

        E2eWindow w;
        w.fill(QString::fromStdString(user), password, QString::fromStdString(m_dovecot.server()));
        w.click("connectButton");
        const QString inUse = QStringLiteral(
            "Error - The mailbox is in use by another session (perhaps another mail program); try again later");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), inUse, kServerWaitMs);
        // Dovecot closes after it: the status line keeps the reason, the log has both.
        QTRY_VERIFY_WITH_TIMEOUT(!w.session().isConnected(), kServerWaitMs);
        QCOMPARE(w.status(), inUse);
        const QStringList log = w.logLines();
        QCOMPARE(log.last(), QStringLiteral("Connection closed by host"));
        QCOMPARE(log[log.size() - 2], inUse);
        QVERIFY2(log[log.size() - 3].startsWith(QStringLiteral("<Server> -ERR [IN-USE]")), qPrintable(log[log.size() - 3]));

        // Once the other session has ended, Connect logs in.
        holder.click("connectButton"); // Disconnect
        QTRY_VERIFY_WITH_TIMEOUT(!holder.session().isConnected(), kServerWaitMs);
        // Dovecot may take a moment to see the other connection close: a refusal until then is
        // the same one.
        for (int attempt = 0; attempt < 20; ++attempt) {
            w.click("connectButton");
            const auto listed = [&] { return w.session().isConnected() && w.status() == QStringLiteral("3 messages"); };
            const auto refused = [&] { return !w.session().isConnected() && w.status() == inUse; };
            QTRY_VERIFY_WITH_TIMEOUT(listed() || refused(), kServerWaitMs);
            if (listed())
                break;
        }
        QCOMPARE(w.status(), QStringLiteral("3 messages"));
    }

    void serverGoesAway()
    {
        Dovecot own;
        QVERIFY2(own.StartPrivate(), own.error().c_str());
        QVERIFY2(own.SetMailbox("e2e-session-gone", "Gone-pw-1", ToMessages(kThree)), own.error().c_str());

        E2eWindow w;
        w.fill(std::string("e2e-session-gone"), "Gone-pw-1", own.server());
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("3 messages"), kServerWaitMs);
        // A deletion not yet applied, so that Apply is enabled when the server goes.
        w.clickRow(0);
        w.click("deleteButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("2 messages"), kServerWaitMs);
        QVERIFY(w.button("applyButton")->isEnabled());

        QVERIFY2(own.Stop(), own.error().c_str());
        QTRY_VERIFY_WITH_TIMEOUT(!w.session().isConnected(), kServerWaitMs);
        // Dovecot says why before it closes; the window closes at those words, which answer no
        // command: the list is kept, marked as not to be trusted.
        const QString farewell = QStringLiteral("<Server> -ERR [SYS/TEMP] Server shutting down.");
        QCOMPARE(w.status(), QStringLiteral("Error - ") + farewell);
        const QStringList log = w.logLines();
        QCOMPARE(log.mid(log.size() - 3),
                 (QStringList{farewell, QStringLiteral("Error - ") + farewell,
                              QStringLiteral("The list may not match the mailbox: connect again to list it anew")}));
        QVERIFY(!w.session().isBusy());
        QCOMPARE(w.button("connectButton")->text(), QStringLiteral("&Connect"));
        QVERIFY(w.button("connectButton")->isEnabled());
        QVERIFY(w.button("connectButton")->isDefault());
        for (const char *button : {"readButton", "deleteButton", "applyButton"})
            QVERIFY2(!w.button(button)->isEnabled(), button);
        QCOMPARE(w.column(0), (QStringList{"2", "3"})); // the list keeps its rows
    }

    void serverAddress_data()
    {
        QTest::addColumn<QString>("server"); // PORT: Dovecot's port; FREE: a port nobody listens on
        QTest::addColumn<QStringList>("log"); // the log after "Ready", up to the outcome
        QTest::addColumn<QString>("status");

        QTest::newRow("dotted-address")
            << "127.0.0.1:PORT" << QStringList{"Connecting... (127.0.0.1)", "Connected"} << "1 message";
        QTest::newRow("host-name-looked-up")
            << "localhost:PORT" << ConnectingToLocalhost(QHostAddress::LocalHost) + QStringList{"Connected"}
            << "1 message";
        const QString refused = QStringLiteral("Error - 10061: Connection refused");
        QTest::newRow("nothing-listening")
            << "127.0.0.1:FREE" << QStringList{"Connecting... (127.0.0.1)", refused} << refused;
        QTest::newRow("host-name-nothing-listening")
            << "localhost:FREE" << ConnectingToLocalhost() + QStringList{refused} << refused;
    }

    void serverAddress()
    {
        QFETCH(QString, server);
        QFETCH(QStringList, log);
        QFETCH(QString, status);
        QVERIFY2(m_dovecot.SetMailbox("e2e-session-address", "Addr-pw-2", ToMessages(kThree.mid(1, 1))),
                 m_dovecot.error().c_str());
        const quint16 free = vellmo::test::UnusedLoopbackPort();
        QVERIFY(free != 0);
        server.replace(QStringLiteral("PORT"), QString::number(m_dovecot.port()));
        server.replace(QStringLiteral("FREE"), QString::number(free));

        E2eWindow w;
        w.fill(QStringLiteral("e2e-session-address"), QStringLiteral("Addr-pw-2"), server);
        w.enter("serverEdit"); // Enter in a field clicks Connect while disconnected
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), status, kServerWaitMs);

        const QStringList lines = w.logLines();
        QCOMPARE(lines.indexOf(QStringLiteral("Ready")), 3);
        QCOMPARE(lines.mid(4, log.size()), log);
        const bool connects = log.last() == QLatin1String("Connected");
        QCOMPARE(w.session().isConnected(), connects);
        QVERIFY(!w.session().isBusy());
        QCOMPARE(w.button("connectButton")->text(), connects ? QStringLiteral("Dis&connect") : QStringLiteral("&Connect"));
        if (connects) {
            QCOMPARE(w.column(0), QStringList{"1"});
        } else {
            QCOMPARE(lines.size(), 4 + log.size()); // nothing after the error
            QVERIFY(w.button("connectButton")->isEnabled());
            QCOMPARE(QApplication::focusWidget(), w.edit("serverEdit"));
        }
    }

private:
    Dovecot m_dovecot;
};

QTEST_MAIN(TestE2eSession)
#include "tst_e2e_session.moc"
