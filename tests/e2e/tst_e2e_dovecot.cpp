// The Dovecot the end-to-end tests stand on, checked with a plain socket: the shared
// instance greets, logs users in and reports the mailboxes the helper fills; private
// instances start, cut their sessions when stopped, and start again.
#include "Dovecot.h"

#include <QDir>
#include <QTest>

using vellmo::test::Dovecot;
using vellmo::test::Pop3Probe;

namespace {

// Copies each array with its explicit size, so every byte goes into the message as it is.
std::vector<std::string> ToMessages(const QList<QByteArray> &list)
{
    std::vector<std::string> messages;
    for (const QByteArray &message : list)
        messages.emplace_back(message.constData(), static_cast<std::size_t>(message.size()));
    return messages;
}

// Three messages with line-feed endings only: one with a body, one with an indented line, and one
// with an empty body. Their POP3 sizes 51, 69 and 43 add up to 163.
const QList<QByteArray> kThree{
    "From: one@example.org\nSubject: first\n\nbody one\n",
    "From: two@example.org\nSubject: second\n\nline 1\n  indented line 2\n",
    "From: three@example.org\nSubject: third\n\n",
};

} // namespace

class TestE2eDovecot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_dovecot.OpenShared(), m_dovecot.error().c_str());
    }

    // A raw connection must get a greeting starting with "+OK ", and QUIT must end the connection.
    void greeting()
    {
        Pop3Probe pop3;
        QVERIFY2(pop3.Connect(m_dovecot.port()), qPrintable(QString::number(pop3.error())));
        const QByteArray greeting = pop3.ReadLine();
        QVERIFY2(greeting.startsWith("+OK "), greeting.constData());
        QVERIFY(pop3.Command("QUIT").startsWith("+OK"));
        QVERIFY(pop3.WaitClosed());
    }

    void statAndList_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<QList<int>>("sizes");

        // Each LF counts as CR LF: 47 bytes and 4 line ends make 51, and so on.
        QTest::newRow("lf-line-ends") << QByteArray("smoke-lf") << kThree << QList<int>{51, 69, 43};
        // These messages already use CR LF, so their sizes stay as written, dot lines included: 12
        // + 2 + 3 + 4 = 21 for the third.
        QTest::newRow("crlf-line-ends")
            << QByteArray("smoke-crlf")
            << QList<QByteArray>{"Subject: a\r\n\r\nbody\r\n", "Subject: bb\r\n\r\n",
                                 "Subject: c\r\n\r\n.\r\n..\r\n"}
            << QList<int>{20, 15, 21};
        // Each of the 40000 lines is 61 bytes and counts as 62 with CR LF; the 14-byte head counts
        // as 16, so the message is 2,480,016 bytes.
        QByteArray big = "Subject: big\n\n";
        for (int i = 0; i < 40000; ++i)
            big += QByteArray(60, 'x') + '\n';
        QTest::newRow("two-megabyte-message")
            << QByteArray("smoke-big") << QList<QByteArray>{"Subject: s\n\n", big, "Subject: t\n\n"}
            << QList<int>{14, 16 + 40000 * 62, 14};
    }

    // First checks the helper's Pop3Size against the table, then checks that Dovecot's STAT total
    // and LIST lines agree with it.
    void statAndList()
    {
        QFETCH(QByteArray, user);
        QFETCH(QList<QByteArray>, messages);
        QFETCH(QList<int>, sizes);
        QVERIFY2(m_dovecot.SetMailbox(user.toStdString(), "pw-" + user.toStdString(),
                                      ToMessages(messages)),
                 m_dovecot.error().c_str());
        int sum = 0;
        for (qsizetype i = 0; i < messages.size(); ++i) {
            QCOMPARE(Dovecot::Pop3Size(messages[i].toStdString()), std::size_t(sizes[i]));
            sum += sizes[i];
        }

        Pop3Probe pop3;
        QCOMPARE(pop3.LogIn(m_dovecot.port(), user, "pw-" + user), QByteArray());
        // Every row holds three messages, so the count in the STAT reply is fixed at 3.
        QCOMPARE(pop3.Command("STAT"), "+OK 3 " + QByteArray::number(sum));
        QVERIFY(pop3.Command("LIST").startsWith("+OK"));
        const QList<QByteArray> expected{"1 " + QByteArray::number(sizes[0]),
                                         "2 " + QByteArray::number(sizes[1]),
                                         "3 " + QByteArray::number(sizes[2])};
        QCOMPARE(pop3.ReadBody(), expected);
        // With nothing deleted, QUIT gets the plain logout reply.
        QCOMPARE(pop3.Command("QUIT"), QByteArray("+OK Logging out."));
    }

    void wrongPasswordIsRefused()
    {
        // Only the reply to PASS is checked; the probe closes the connection when it goes out of
        // scope.
        QVERIFY2(m_dovecot.SetMailbox("smoke-refused", "right", ToMessages(kThree)),
                 m_dovecot.error().c_str());
        Pop3Probe pop3;
        QVERIFY(pop3.Connect(m_dovecot.port()));
        QVERIFY(pop3.ReadLine().startsWith("+OK"));
        QVERIFY(pop3.Command("USER smoke-refused").startsWith("+OK"));
        QVERIFY(pop3.Command("PASS wrong").startsWith("-ERR"));
    }

    // A second SetMailbox for the same user replaces both the mail and the password, so only
    // "after" logs in.
    void resetReplacesMailboxAndPassword()
    {
        std::vector<std::string> stored;
        QVERIFY2(m_dovecot.SetMailbox("smoke-reset", "before", ToMessages(kThree)),
                 m_dovecot.error().c_str());
        QVERIFY2(m_dovecot.Messages("smoke-reset", stored), m_dovecot.error().c_str());
        QCOMPARE(stored, ToMessages(kThree));

        const std::string fresh = "Subject: fresh\r\n\r\nonly this\r\n";
        QVERIFY2(m_dovecot.SetMailbox("smoke-reset", "after", {fresh}), m_dovecot.error().c_str());
        QVERIFY2(m_dovecot.Messages("smoke-reset", stored), m_dovecot.error().c_str());
        QCOMPARE(stored, std::vector<std::string>{fresh});

        Pop3Probe pop3;
        QCOMPARE(pop3.LogIn(m_dovecot.port(), "smoke-reset", "after"), QByteArray());
        // The fresh message already uses CR LF, so its POP3 size is its byte length, 29.
        QCOMPARE(pop3.Command("STAT"), QByteArray("+OK 1 ") + QByteArray::number(fresh.size()));
        QVERIFY(pop3.Command("RETR 1").startsWith("+OK"));
        // ReadBody gives the lines without line ends and without the closing dot.
        QCOMPARE(pop3.ReadBody(), (QList<QByteArray>{"Subject: fresh", "", "only this"}));
    }

    void quitExpungesDeletedMessages_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::addColumn<QList<int>>("left"); // indexes into kThree

        // DELE 2 removes kThree[1]; only a session that ends with QUIT commits that.
        QTest::newRow("quit-commits") << true << QList<int>{0, 2};
        QTest::newRow("dropped-session-keeps-all") << false << QList<int>{0, 1, 2};
    }

    void quitExpungesDeletedMessages()
    {
        QFETCH(bool, quit);
        QFETCH(QList<int>, left);
        const std::string user = quit ? "smoke-quit" : "smoke-drop";
        QVERIFY2(m_dovecot.SetMailbox(user, "pw", ToMessages(kThree)), m_dovecot.error().c_str());

        Pop3Probe pop3;
        QCOMPARE(pop3.LogIn(m_dovecot.port(), QByteArray::fromStdString(user), "pw"), QByteArray());
        // The Maildir file of message 1 is renamed when it is read, yet Messages must still give
        // its content in order.
        QVERIFY(pop3.Command("RETR 1").startsWith("+OK")); // marks it seen: renames its file
        pop3.ReadBody();
        QVERIFY(pop3.Command("DELE 2").startsWith("+OK"));
        if (quit) {
            QCOMPARE(pop3.Command("QUIT"), QByteArray("+OK Logging out, messages deleted."));
            QVERIFY(pop3.WaitClosed());
        } else {
            // Drops the connection without QUIT, so Dovecot discards the deletion mark.
            pop3.Abort();
        }

        std::vector<std::string> expected;
        for (int i : left)
            expected.emplace_back(kThree[i].toStdString());
        std::vector<std::string> stored;
        QVERIFY2(m_dovecot.Messages(user, stored), m_dovecot.error().c_str());
        QCOMPARE(stored, expected);
    }

    // A private instance gets its own port and directory. Stopping it cuts open sessions and frees
    // its port, and starting it again keeps users and mail. Its directory is removed when the
    // object is destroyed.
    void privateInstanceStopsAndStartsAgain()
    {
        std::string dir;
        {
            Dovecot own;
            QVERIFY2(own.StartPrivate(), own.error().c_str());
            dir = own.dir();
            QVERIFY(own.isPrivate());
            QVERIFY(own.port() != m_dovecot.port());
            QCOMPARE(own.server(), "127.0.0.1:" + std::to_string(own.port()));
            QVERIFY2(own.SetMailbox("own", "pw", ToMessages(kThree)), own.error().c_str());

            Pop3Probe pop3;
            QCOMPARE(pop3.LogIn(own.port(), "own", "pw"), QByteArray());
            // 51 + 69 + 43 bytes for the three messages of kThree.
            QCOMPARE(pop3.Command("STAT"), QByteArray("+OK 3 163"));
            const std::uint16_t oldPort = own.port();
            QVERIFY2(own.Stop(), own.error().c_str());
            QVERIFY(pop3.WaitClosed()); // the session is cut

            Pop3Probe refused;
            QVERIFY(!refused.Connect(oldPort));
            QCOMPARE(refused.error(), QAbstractSocket::ConnectionRefusedError);

            QVERIFY2(own.StartPrivate(), own.error().c_str()); // same users and mail
            Pop3Probe again;
            QCOMPARE(again.LogIn(own.port(), "own", "pw"), QByteArray());
            QCOMPARE(again.Command("STAT"), QByteArray("+OK 3 163"));
        }
        // The private instance's directory must be gone once own has been destroyed.
        QVERIFY2(!QDir(QString::fromStdString(dir)).exists(), dir.c_str());
    }

    // The shared instance refuses both Stop and StartPrivate, and it keeps serving afterwards.
    void sharedInstanceIsNotStoppedByTests()
    {
        QVERIFY(!m_dovecot.Stop());
        QVERIFY(!m_dovecot.StartPrivate());
        Pop3Probe pop3;
        QVERIFY(pop3.Connect(m_dovecot.port()));
        QVERIFY(pop3.ReadLine().startsWith("+OK"));
    }

private:
    // Opened in initTestCase and used by every test through its own user names.
    Dovecot m_dovecot;
};

QTEST_GUILESS_MAIN(TestE2eDovecot)
#include "tst_e2e_dovecot.moc"
