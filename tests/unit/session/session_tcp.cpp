// The session over the real TCP transport against a scripted server: replies written in
// pieces as several small POP3 servers write them (the status line in one write, the rest in
// another, with Nagle's algorithm left on), one command at a time and with commands sent ahead
// (PIPELINING), and the STLS upgrade over real TLS.
#include "jobs/RetrieveJob.h"
#include "net/TcpTransport.h"
#include "session/Pop3Session.h"

#include "ScriptedLogin.h"
#include "ScriptedServer.h"
#include "SessionNames.h"
#include "TestCertificates.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// Upper bound for each QTRY wait on the real connection. The waits end as soon as their condition
// holds, so this only limits how long a failing case takes.
constexpr int kTcpWaitMs = 10000;
// Count announced by stat and list in the pieces test. With a window of 100 tops, the pipelined
// rows fill the window once and refill it twice before all 200 are asked.
constexpr int kListedMessages = 200;

// Builds the header of message n so that n can be read back from each field. From is folded onto a
// second line. The subject is an encoded word followed by (n % 7) * 9 'x' bytes, so header lengths
// differ by up to 54 bytes. The day of the month runs as 1 + (n - 1) % 28, so n = 29 gives day 1
// again.
QByteArray headerOf(int n)
{
    const QByteArray number = QByteArray::number(n);
    // Headers of different lengths, a folded From and an encoded subject.
    return "Return-Path: <sender" + number + "@example.org>\r\n"
           "From: Sender " + number + "\r\n <sender" + number + "@example.org>\r\n"
           "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_" + number + "?=" + QByteArray((n % 7) * 9, 'x') + "\r\n"
           "Date: Tue, " + QByteArray::number(1 + (n - 1) % 28) + " Jan 2004 12:30:15 +0200\r\n"
           "\r\n";
}

// How a multi-line reply is cut into the server's writes.
enum class Cut { StatusThenRest, InsideALine, BetweenCrAndLf };

// Splits one reply into the server's writes; the status line never shares a write with a data
// line. For BetweenCrAndLf with status "+OK\r\n" and rest "1 1001\r\n...", the writes are "+OK\r",
// then "\n1 1001\r", then "\n...". The first two writes each end on a bare CR. A rest without CR
// gives indexOf -1: the second write is then the lone LF and the third write is the whole rest.
QByteArrayList cutReply(const QByteArray &status, const QByteArray &rest, Cut cut)
{
    switch (cut) {
    case Cut::StatusThenRest:
        return {status, rest};
    case Cut::InsideALine:
        // For the listing, the first 9 bytes are "1 1001\r\n2", so the next entry's line starts in
        // one write and ends in the next.
        return {status, rest.left(9), rest.mid(9)};
    case Cut::BetweenCrAndLf:
        return {status.chopped(1), status.right(1) + rest.left(rest.indexOf('\r') + 1),
                rest.mid(rest.indexOf('\r') + 1)};
    }
    // Reached only for a value outside the three enumerators; then nothing is sent.
    return {};
}

} // namespace

// Registers Cut with the meta-type system so that a QTest column can carry it.
Q_DECLARE_METATYPE(Cut)

class TestSessionTcp : public QObject {
    Q_OBJECT

    static void sendReply(ScriptedServer &server, const QByteArray &status, const QByteArray &rest, Cut cut)
    {
        // Each piece goes to the server as its own Send, in the order cutReply gives.
        for (const QByteArray &piece : cutReply(status, rest, cut))
            server.Send(piece);
    }

private slots:
    void initTestCase()
    {
        // Fails with the certificate error before any case needs TLS.
        QVERIFY2(TestCertificates::Get().Error().isEmpty(), qPrintable(TestCertificates::Get().Error()));
        // Trusts the test authority, so the client accepts the scripted server's certificate
        // during StartTls.
        TestCertificates::TrustTestCa();
    }

    // The server offers STLS: nothing of the login crosses the connection before TLS, and what
    // the server slips in after its go-ahead is not taken as an answer.
    void stlsBeforeAnyLogin()
    {
        ScriptedServer server;
        TcpTransport transport;
        Pop3Session session(transport);
        QByteArrayList log;
        // Collects every logged line, so the end of the test can check that the bytes sent before
        // the handshake never reached the log.
        connect(&session.report(), &StatusReport::logged, this, [&](const QByteArray &line) { log << line; });
        session.connectToServer(QByteArray::fromStdString(server.Address()), "scripted-user", "secret",
                                {Security::Automatic, {}, std::nullopt});
        QVERIFY(server.WaitForClient());
        server.Send("+OK ready\r\n");
        QCOMPARE(server.NextLine(), std::string("capa"));
        server.Send("+OK\r\nUSER\r\nSTLS\r\n.\r\n");
        QCOMPARE(server.NextLine(), std::string("stls"));
        // The go-ahead shares one plaintext write with bytes that look like a stat answer and part
        // of an error line. They arrive before the handshake and must be dropped, not read as
        // replies to commands sent over TLS.
        server.Send("+OK begin TLS\r\n+OK 2 300\r\n-ERR inj");
        QVERIFY2(server.StartTls(QStringLiteral("server")), qPrintable(server.TlsError()));
        // Asked again over TLS; then the login.
        QCOMPARE(server.NextLine(), std::string("capa"));
        server.Send("+OK\r\nUSER\r\n.\r\n");
        QCOMPARE(server.NextLine(), std::string("user scripted-user"));
        server.Send("+OK\r\n");
        QCOMPARE(server.NextLine(), std::string("pass secret"));
        // When the password arrives, both the server side and the session report an encrypted
        // connection.
        QVERIFY(server.Encrypted());
        QVERIFY(session.connection().security().isEncrypted());
        // The joined log must not contain "inj": the bytes sent before TLS were neither logged nor
        // taken as a reply.
        QVERIFY(!log.join('\n').contains("inj"));
    }

    void stlsRefusedGetsNoPassword_data()
    {
        QTest::addColumn<Security>("security");
        QTest::addColumn<QByteArray>("capa");
        QTest::addColumn<QByteArray>("stlsReply"); ///< empty: STLS is not offered
        QTest::newRow("required-and-refused") << Security::StlsRequired << QByteArray("+OK\r\nSTLS\r\n.\r\n")
                                              << QByteArray("-ERR not now\r\n");
        QTest::newRow("automatic-and-refused") << Security::Automatic << QByteArray("+OK\r\nSTLS\r\n.\r\n")
                                               << QByteArray("-ERR not now\r\n");
        // CAPA is refused outright and no STLS reply is scripted. With STLS required, the client
        // must give up without ever sending stls.
        QTest::newRow("required-old-server") << Security::StlsRequired << QByteArray("-ERR unknown\r\n") << QByteArray();
    }

    void stlsRefusedGetsNoPassword()
    {
        QFETCH(Security, security);
        QFETCH(QByteArray, capa);
        QFETCH(QByteArray, stlsReply);

        ScriptedServer server;
        TcpTransport transport;
        Pop3Session session(transport);
        session.connectToServer(QByteArray::fromStdString(server.Address()), "scripted-user", "secret",
                                {security, {}, true});
        QVERIFY(server.WaitForClient());
        server.Send("+OK ready\r\n");
        QCOMPARE(server.NextLine(), std::string("capa"));
        server.Send(capa);
        if (!stlsReply.isEmpty()) {
            QCOMPARE(server.NextLine(), std::string("stls"));
            server.Send(stlsReply);
        }
        // In every row the client has to close the connection by itself, within kTcpWaitMs.
        QTRY_VERIFY_WITH_TIMEOUT(server.ClientDisconnected(), kTcpWaitMs);
        // After the close, neither the user name nor the password may appear in what Pending
        // returns.
        QVERIFY(!server.Pending().contains("scripted-user"));
        QVERIFY(!server.Pending().contains("secret"));
        QVERIFY(!session.isConnected());
    }

    // Gmail counts a message fetched with retr as downloaded once the session ends, and may
    // then archive or delete it: there, reading asks for the whole message with top instead.
    void readingIsNoDownload_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QByteArray>("command");
        // The expected line count, 2049, is one above the 2048 octets given by stat and list.
        QTest::newRow("gmail") << QByteArray("+OK Gpop ready for requests from 127.0.0.1 a1mb2345") << QByteArray("top 1 2049");
        QTest::newRow("dovecot") << QByteArray("+OK Dovecot ready.") << QByteArray("retr 1");
        // The same word later in the greeting does not switch the session to top; only this row's
        // command is retr.
        QTest::newRow("gpop-elsewhere") << QByteArray("+OK ready Gpop server") << QByteArray("retr 1");
    }

    void readingIsNoDownload()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(QByteArray, command);

        ScriptedServer server;
        TcpTransport transport;
        Pop3Session session(transport);
        QByteArray status;
        connect(&session.report(), &StatusReport::statusChanged, this, [&](const QByteArray &text) { status = text; });
        session.connectToServer(QByteArray::fromStdString(server.Address()), "scripted-user", "secret",
                                {Security::None, {}, std::nullopt});
        QVERIFY(server.WaitForClient());
        server.Send(greeting + "\r\n");
        QCOMPARE(server.NextLine(), std::string("user scripted-user"));
        server.Send("+OK\r\n");
        QCOMPARE(server.NextLine(), std::string("pass secret"));
        server.Send("+OK\r\n");
        QCOMPARE(server.NextLine(), std::string("stat"));
        server.Send("+OK 1 2048\r\n");
        QCOMPARE(server.NextLine(), std::string("list"));
        server.Send("+OK\r\n1 2048\r\n.\r\n");
        // Retrieval starts only once the listing has reported one message and the session is idle
        // again.
        QTRY_COMPARE_WITH_TIMEOUT(status, QByteArray("1 message"), kTcpWaitMs);

        QByteArray text;
        bool ended = false;
        // The job is announced through retrievalStarted, so its signals are connected before
        // retrieve runs and no lines or end are missed.
        connect(&session, &Pop3Session::retrievalStarted, this, [&](RetrieveJob *job) {
            // Lines arrive without their line ends. "Subject: hello", the empty line and "body"
            // therefore join to "Subject: hellobody".
            connect(job, &RetrieveJob::lines, this, [&](const QByteArray &lines, const QList<qsizetype> &) { text += lines; });
            connect(job, &RetrieveJob::ended, this, [&] { ended = true; });
        });
        session.retrieve(1);
        QCOMPARE(server.NextLine(), command.toStdString());
        server.Send("+OK\r\nSubject: hello\r\n\r\nbody\r\n.\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(ended, kTcpWaitMs);
        QCOMPARE(text, QByteArray("Subject: hellobody"));
        QCOMPARE(status, QByteArray("Done"));
        // The session sends nothing after the retrieval command.
        QVERIFY(server.Pending().isEmpty());
    }

    void headersFromRepliesWrittenInPieces_data()
    {
        QTest::addColumn<Cut>("cut");
        QTest::addColumn<bool>("pipelined"); ///< CAPA lists PIPELINING: 100 tops go ahead
        for (const bool pipelined : {false, true}) {
            const char *way = pipelined ? "pipelined-" : "";
            QTest::addRow("%sstatus-line-then-the-rest", way) << Cut::StatusThenRest << pipelined;
            QTest::addRow("%scut-inside-a-line", way) << Cut::InsideALine << pipelined;
            QTest::addRow("%scut-between-cr-and-lf", way) << Cut::BetweenCrAndLf << pipelined;
        }
    }

    void headersFromRepliesWrittenInPieces()
    {
        QFETCH(Cut, cut);
        QFETCH(bool, pipelined);

        ScriptedServer server;
        TcpTransport transport;
        Pop3Session session(transport);
        QByteArray status;
        connect(&session.report(), &StatusReport::statusChanged, this, [&](const QByteArray &text) { status = text; });
        // With headers wanted, the listing is followed by one top per message.
        session.setHeadersWanted(true);
        logInScripted(session, server, pipelined, "+OK\r\nTOP\r\nPIPELINING\r\nUSER\r\n.\r\n");
        // A failed check inside a helper returns only from the helper, so the caller checks and
        // stops here.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(server.NextLine(), std::string("stat"));
        server.Send("+OK " + QByteArray::number(kListedMessages) + " 400000\r\n");
        QCOMPARE(server.NextLine(), std::string("list"));
        QByteArray listing;
        for (int n = 1; n <= kListedMessages; ++n)
            listing += QByteArray::number(n) + ' ' + QByteArray::number(1000 + n) + "\r\n";
        // The listing gives message n the size 1000 + n, so sizes 1001 to 1200 are checked at the
        // end.
        sendReply(server, "+OK scan listing follows\r\n", listing + ".\r\n", cut);
        // Ahead of any reply, as many tops as the window holds; once half of them are
        // answered, the window is filled again. One at a time, the window is one.
        const int window = pipelined ? 100 : 1;
        // Counts the tops read so far; readTops continues from it.
        int asked = 0;
        // Reads the tops in order, from the next unasked one up to upTo, capped at 200. Each is
        // top n 0, asking for headers only.
        const auto readTops = [&](int upTo) {
            for (; asked < std::min(upTo, kListedMessages); ++asked)
                QCOMPARE(server.NextLine(), "top " + std::to_string(asked + 1) + " 0");
        };
        readTops(window);
        for (int n = 1; n <= kListedMessages; ++n) {
            sendReply(server, "+OK\r\n", headerOf(n) + ".\r\n", cut);
            // Pipelined trace: after 100 tops, the reply to n = 50 leaves 100 - 50 = 50 ≤ 50, so
            // tops up to 150 are read. At n = 100, tops up to 200 are read. With window 1, window
            // / 2 is 0: each reply n allows top n + 1.
            if (asked - n <= window / 2)
                readTops(n + window);
            if (QTest::currentTestFailed())
                return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(status, QByteArray("200 messages"), kTcpWaitMs);

        const Mailbox &mailbox = session.mailbox();
        QCOMPARE(mailbox.count(), kListedMessages);
        QVERIFY(mailbox.at(0).headers && mailbox.at(0).headers->date);
        // Message 1 dates from day 1 and serves as the base for every other date.
        const double firstDate = *mailbox.at(0).headers->date;
        for (int i = 0; i < kListedMessages; ++i) {
            const int n = i + 1;
            const Message &message = mailbox.at(i);
            QCOMPARE(message.number, std::uint32_t(n));
            QCOMPARE(message.size, std::int64_t(1000 + n));
            QVERIFY(message.headers);
            const std::string number = std::to_string(n);
            QCOMPARE(message.headers->from, std::optional<std::string>("Sender " + number + " <sender" + number
                                                                       + "@example.org>"));
            // The underscore of the encoded word is expected as a blank before the number,
            // followed by the same 'x' padding that headerOf added.
            QCOMPARE(message.headers->subject,
                     std::optional<std::string>("Gr\xc3\xbc\xc3\x9f" "e " + number + std::string((n % 7) * 9, 'x')));
            QVERIFY(message.headers->date);
            // Dates differ in whole days: n = 30 carries day 2, so its difference from message 1
            // is 1.0.
            QCOMPARE(*message.headers->date - firstDate, double((n - 1) % 28));
        }
        // No command is left unanswered after the last header.
        QVERIFY(server.Pending().isEmpty());
    }
};

VELLMO_TEST_CLASS(TestSessionTcp);
#include "session_tcp.moc"
