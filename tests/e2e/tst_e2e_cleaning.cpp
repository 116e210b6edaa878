// Cleaning a mailbox on a real Dovecot through the session over real sockets: deletions undone
// before Apply leave every message on the server; a refresh with deletions waiting lists them
// all again and commits nothing; a refresh after Apply lists what the server holds, the headers
// of the messages listed before kept (no top goes out for them); refreshes one after the other
// meet no mailbox still locked by the session before (Dovecot's pop3_lock_session); and a
// preview shows a message's first lines. Dovecot's Maildir is the judge of what is gone.
#include "Dovecot.h"
#include "E2eWindow.h"
#include "SampleMailbox.h"

#include "net/TcpTransport.h"
#include "session/Pop3Session.h"

#include <QSignalSpy>
#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// A session on the real socket layer, with what its report shows.
struct RealSession {
    TcpTransport transport;
    Pop3Session session{transport};
    QByteArray status;
    QByteArrayList log;
    QList<qint64> progressMaxima; ///< each progress bar shown, by its maximum

    RealSession()
    {
        QObject::connect(&session.report(), &StatusReport::statusChanged, &session,
                         [this](const QByteArray &text) { status = text; });
        QObject::connect(&session.report(), &StatusReport::logged, &session,
                         [this](const QByteArray &line) { log << line; });
        QObject::connect(&session.report(), &StatusReport::progressStarted, &session,
                         [this](qint64 maximum) { progressMaxima << maximum; });
    }

    // Security Automatic: CAPA is asked, so Dovecot's UIDL is known (and over loopback the
    // password may go unencrypted without a question).
    void connectTo(const Dovecot &dovecot, const std::string &user, const std::string &password)
    {
        session.connectToServer(QByteArray::fromStdString(dovecot.server()), QByteArray::fromStdString(user),
                                QByteArray::fromStdString(password), {Security::Automatic, {}, std::nullopt});
    }

    // The senders of the listed messages, row by row ("-" while unknown).
    QByteArrayList senders() const
    {
        QByteArrayList shown;
        const Mailbox &mailbox = session.mailbox();
        for (int i = 0; i < mailbox.count(); ++i) {
            const Message &message = mailbox.at(i);
            shown << (message.headers && message.headers->from ? QByteArray::fromStdString(*message.headers->from)
                                                                : QByteArray("-"));
        }
        return shown;
    }
};

// "senderN@example.org" for the five sample messages at these indexes.
QByteArrayList sampleSenders(const QList<int> &indexes)
{
    QByteArrayList senders;
    for (const int i : indexes)
        senders << "sender" + QByteArray::number(i + 1) + "@example.org";
    return senders;
}

} // namespace

class TestE2eCleaning : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_dovecot.OpenShared(), m_dovecot.error().c_str());
    }

    void undoneDeletionsAreKept()
    {
        const std::string user = "e2e-cleaning-undo";
        const std::vector<std::string> five = fiveMessages(user);
        QVERIFY2(m_dovecot.SetMailbox(user, "Undo-pw-1", five), m_dovecot.error().c_str());

        RealSession s;
        s.session.setHeadersWanted(true);
        s.connectTo(m_dovecot, user, "Undo-pw-1");
        QTRY_COMPARE_WITH_TIMEOUT(s.status, QByteArray("5 messages"), kServerWaitMs);
        s.session.deleteMessages({2, 4});
        QTRY_COMPARE_WITH_TIMEOUT(s.status, QByteArray("3 messages"), kServerWaitMs);
        QCOMPARE(s.session.pendingDeletions(), 2);

        s.session.undoDeletions();
        QTRY_COMPARE_WITH_TIMEOUT(s.status, QByteArray("5 messages"), kServerWaitMs);
        QCOMPARE(s.senders(), sampleSenders({0, 1, 2, 3, 4}));
        QVERIFY(!s.session.hasUnappliedDeletions());

        // Apply now commits nothing: every message stays.
        s.session.apply();
        QTRY_COMPARE_WITH_TIMEOUT(s.status, QByteArray("Changes applied"), kServerWaitMs);
        std::vector<std::string> stored;
        QVERIFY2(m_dovecot.Messages(user, stored), m_dovecot.error().c_str());
        QCOMPARE(stored, five);
        QTRY_VERIFY_WITH_TIMEOUT(!SessionEnds(m_dovecot, user).isEmpty(), kServerWaitMs);
        const QString end = SessionEnds(m_dovecot, user).last();
        QVERIFY2(end.contains(QStringLiteral("Logged out")) && end.contains(QStringLiteral("del=0/5")),
                 qPrintable(end));
    }

    void refreshWithDeletionsWaitingCommitsNothing()
    {
        const std::string user = "e2e-cleaning-refresh-rset";
        const std::vector<std::string> five = fiveMessages(user);
        QVERIFY2(m_dovecot.SetMailbox(user, "Rset-pw-2", five), m_dovecot.error().c_str());

        RealSession s;
        s.session.setHeadersWanted(true);
        s.connectTo(m_dovecot, user, "Rset-pw-2");
        QTRY_COMPARE_WITH_TIMEOUT(s.status, QByteArray("5 messages"), kServerWaitMs);
        s.session.deleteMessages({1, 3, 5});
        QTRY_COMPARE_WITH_TIMEOUT(s.status, QByteArray("2 messages"), kServerWaitMs);
        const qsizetype mark = s.log.size();

        s.session.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(s.session.isConnected() && !s.session.isBusy(), kServerWaitMs);
        QCOMPARE(s.status, QByteArray("5 messages"));
        QCOMPARE(s.senders(), sampleSenders({0, 1, 2, 3, 4}));
        QCOMPARE(s.session.pendingDeletions(), 0);
        QVERIFY(!s.log.mid(mark).contains("Changes applied"));
        QVERIFY2(s.log.mid(mark).contains("Undoing deletions..."), s.log.mid(mark).join(" | ").constData());
        std::vector<std::string> stored;
        QVERIFY2(m_dovecot.Messages(user, stored), m_dovecot.error().c_str());
        QCOMPARE(stored, five);
        s.session.disconnectFromServer();
    }

    void refreshAfterApplyKeepsHeaders()
    {
        const std::string user = "e2e-cleaning-refresh-applied";
        const std::vector<std::string> five = fiveMessages(user);
        QVERIFY2(m_dovecot.SetMailbox(user, "Applied-pw-3", five), m_dovecot.error().c_str());

        RealSession s;
        s.session.setHeadersWanted(true);
        s.connectTo(m_dovecot, user, "Applied-pw-3");
        QTRY_COMPARE_WITH_TIMEOUT(s.status, QByteArray("5 messages"), kServerWaitMs);
        s.session.deleteMessages({2, 5});
        QTRY_COMPARE_WITH_TIMEOUT(s.status, QByteArray("3 messages"), kServerWaitMs);
        s.session.apply();
        QTRY_COMPARE_WITH_TIMEOUT(s.status, QByteArray("Changes applied"), kServerWaitMs);
        QVERIFY(s.session.canRefresh());
        const qsizetype bars = s.progressMaxima.size();

        s.session.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(s.session.isConnected() && !s.session.isBusy(), kServerWaitMs);
        QCOMPARE(s.status, QByteArray("3 messages"));
        std::vector<std::string> stored;
        QVERIFY2(m_dovecot.Messages(user, stored), m_dovecot.error().c_str());
        QCOMPARE(stored, pick(five, {0, 2, 3}));
        QCOMPARE(s.session.mailbox().count(), 3);
        QCOMPARE(s.senders(), sampleSenders({0, 2, 3}));
        // Every header was kept: the headers run had nothing to ask for (the listing's bar
        // counts 3, the headers' bar none).
        QCOMPARE(s.progressMaxima.mid(bars), (QList<qint64>{2, 3, 0}));
        s.session.disconnectFromServer();
        QTRY_COMPARE_WITH_TIMEOUT(SessionEnds(m_dovecot, user).size(), 2, kServerWaitMs);
        const QString end = SessionEnds(m_dovecot, user).last();
        QVERIFY2(end.contains(QStringLiteral("top=0/0")), qPrintable(end));
    }

    // Each refresh connects again as soon as the server has closed the session before: the
    // session lock is free by then, so no refresh meets "[IN-USE]".
    void refreshesOneAfterTheOther()
    {
        const std::string user = "e2e-cleaning-refresh-again";
        QVERIFY2(m_dovecot.SetMailbox(user, "Again-pw-4", fiveMessages(user)), m_dovecot.error().c_str());

        RealSession s;
        s.connectTo(m_dovecot, user, "Again-pw-4");
        QTRY_COMPARE_WITH_TIMEOUT(s.status, QByteArray("5 messages"), kServerWaitMs);
        for (int refresh = 1; refresh <= 8; ++refresh) {
            s.session.refresh();
            QVERIFY(s.session.isBusy());
            QTRY_VERIFY_WITH_TIMEOUT(!s.session.isBusy(), kServerWaitMs);
            QVERIFY2(s.session.isConnected() && s.status == "5 messages",
                     (QByteArray::number(refresh) + ": " + s.status).constData());
        }
        QVERIFY(!s.log.join('\n').contains("IN-USE"));
        s.session.disconnectFromServer();
    }

    void previewShowsTheFirstLines()
    {
        const std::string user = "e2e-cleaning-preview";
        const std::vector<std::string> five = fiveMessages(user);
        QVERIFY2(m_dovecot.SetMailbox(user, "Preview-pw-5", five), m_dovecot.error().c_str());

        RealSession s;
        QSignalSpy ready(&s.session, &Pop3Session::previewReady);
        s.connectTo(m_dovecot, user, "Preview-pw-5");
        QTRY_COMPARE_WITH_TIMEOUT(s.status, QByteArray("5 messages"), kServerWaitMs);
        const QByteArrayList log = s.log;
        s.session.preview(3, 1);
        QVERIFY(ready.wait(kServerWaitMs));
        QCOMPARE(ready[0][0].value<std::uint32_t>(), 3u);
        const QByteArray text = ready[0][1].toByteArray();
        QVERIFY2(text.startsWith("From: sender3@example.org\r\n"), text.constData());
        QVERIFY2(text.endsWith("Subject: message 3\r\n\r\nbody of message 3"), text.constData());
        QCOMPARE(s.log, log);
        QCOMPARE(s.status, QByteArray("5 messages"));
        s.session.disconnectFromServer();
        std::vector<std::string> stored;
        QVERIFY2(m_dovecot.Messages(user, stored), m_dovecot.error().c_str());
        QCOMPARE(stored, five);
    }

private:
    Dovecot m_dovecot;
};

QTEST_GUILESS_MAIN(TestE2eCleaning)
#include "tst_e2e_cleaning.moc"
