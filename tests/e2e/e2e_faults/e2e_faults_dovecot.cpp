// Faults against Dovecot, through a loopback proxy that closes, stalls, resets or refuses the
// reply to one command, at every phase of the conversation: the window shows what happened,
// answers again at once, and Dovecot keeps every message unless quit reached it.
#include "Dovecot.h"
#include "E2eFaultsTests.h"
#include "E2eWindow.h"
#include "FaultProxy.h"
#include "SampleMailbox.h"
#include "TestClasses.h"
#include "textview/PlainTextView.h"

#include <QTest>

using vellmo::Phase;
using vellmo::test::Dovecot;
using vellmo::test::E2eWindow;
using vellmo::test::fiveMessages;
using vellmo::test::pick;
using vellmo::test::FaultProxy;
using vellmo::test::kServerWaitMs;
using namespace vellmo::test::faults;

using Fault = FaultProxy::Fault;

namespace {

constexpr char kPassword[] = "Fault-pw-9";
const QString kRefused = QStringLiteral("Error - <Server> -ERR injected fault");

// The rows deleted before the dele and quit faults (0-based), and what quit leaves.
const QList<int> kChosen{1, 3};
const QList<int> kLeftByQuit{0, 2, 4};
// The message read before the retr faults, and the lines of it that the reset passes on
// (status line included).
constexpr int kReadRow = 1;
constexpr int kLinesBeforeReset = 4;

// What the program is doing while it waits for the reply to this command.
Phase phaseOf(const QByteArray &command)
{
    if (command == "greeting" || command == "user" || command == "pass")
        return Phase::LoggingIn;
    if (command == "stat" || command == "list")
        return Phase::Listing;
    if (command == "top")
        return Phase::FetchingHeaders;
    if (command == "retr")
        return Phase::Retrieving;
    if (command == "dele")
        return Phase::Deleting;
    return Phase::Quitting;
}

} // namespace

class TestE2eFaultsDovecot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_dovecot.OpenShared(), m_dovecot.error().c_str());
    }

    void faultAtEveryPhase_data()
    {
        QTest::addColumn<QByteArray>("command"); // the command whose reply fails; "greeting"
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("status");     // what the window shows then
        QTest::addColumn<bool>("connected");     // whether the connection is still open

        for (const char *command : {"greeting", "user", "pass", "stat", "list", "top", "retr", "dele", "quit"}) {
            // A reset by the server, like its orderly close, is the end of the connection.
            QTest::addRow("%s-close", command) << QByteArray(command) << Fault::Close << kClosed << false;
            // A reply that does not come in time could not be told from the next one: closed.
            QTest::addRow("%s-stall", command) << QByteArray(command) << Fault::Stall << kTimedOut << false;
            QTest::addRow("%s-reset", command) << QByteArray(command) << Fault::Reset << kClosed << false;
        }
        QTest::newRow("retr-reset-mid-message") << QByteArray("retr") << Fault::ResetMidReply << kClosed << false;

        // A refused user name is the program's own words; every other refusal shows the
        // server's. A refused header goes on with the next message's.
        QTest::newRow("user-refuse") << QByteArray("user") << Fault::Refuse << "Error - Invalid username" << true;
        QTest::newRow("top-refuse") << QByteArray("top") << Fault::Refuse << "5 messages" << true;
        for (const char *command : {"stat", "list", "retr", "dele", "quit"})
            QTest::addRow("%s-refuse", command) << QByteArray(command) << Fault::Refuse << kRefused << true;
    }

    void faultAtEveryPhase()
    {
        QFETCH(QByteArray, command);
        QFETCH(Fault, fault);
        QFETCH(QString, status);
        QFETCH(bool, connected);
        const std::string user = "e2e-faults-" + std::string(QTest::currentDataTag());
        const std::vector<std::string> five = fiveMessages(user);
        QVERIFY2(m_dovecot.SetMailbox(user, kPassword, five), m_dovecot.error().c_str());
        // Mail goes only when quit reaches Dovecot: then the two messages deleted before it.
        const bool quitReached = command == "quit" && fault != Fault::Refuse;
        const std::vector<std::string> kept = quitReached ? pick(five, kLeftByQuit) : five;

        FaultProxy proxy(m_dovecot.port(), command, fault, kLinesBeforeReset);
        QVERIFY(proxy.isListening());
        E2eWindow w;
        if (command == "top") {
            QTest::mouseClick(w.box("headersBox"), Qt::LeftButton); // "Get Headers"
            QVERIFY(w.box("headersBox")->isChecked());
        }
        w.fill(user, kPassword, proxy.address());
        w.click("connectButton");

        // Up to the phase: read a message, delete two, or delete two and apply.
        if (command == "retr" || command == "dele" || command == "quit") {
            QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("5 messages"), kServerWaitMs);
            if (command == "retr") {
                w.clickRow(kReadRow);
                w.click("readButton");
            } else {
                w.selectRows(kChosen);
                w.click("deleteButton");
            }
            if (command == "quit") {
                QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("3 messages"), kServerWaitMs);
                QVERIFY(w.button("applyButton")->isEnabled());
                w.click("applyButton");
            }
        }

        QTRY_VERIFY_WITH_TIMEOUT(proxy.struck(), kServerWaitMs);
        if (fault == Fault::Stall) {
            // The program waits where the reply stopped coming, until its watchdog gives up.
            QTRY_COMPARE_WITH_TIMEOUT(w.session().phase(), phaseOf(command), kServerWaitMs);
            QVERIFY(w.session().connection().watchdog().isRunning());
            QVERIFY(w.status() != status);
            runOutWatchdog(w);
        }
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), status, kServerWaitMs);
        const QStringList log = w.logLines();
        QCOMPARE(log.last(), status);
        QVERIFY(!log.contains(QStringLiteral("Changes applied"))); // no quit reply came
        // One error at most, the one shown: the end of a connection is none.
        const bool ended = fault == Fault::Close || fault == Fault::Reset || fault == Fault::ResetMidReply;
        QCOMPARE(log.filter(QRegularExpression(QStringLiteral("^Error - "))).size(), ended ? 0 : 1);
        if (command == "user" && fault == Fault::Refuse)
            QCOMPARE(log.mid(log.size() - 2), (QStringList{"<Server> -ERR injected fault", status}));
        else if (fault == Fault::Refuse)
            QCOMPARE(log.count(kRefused), 1);
        checkAnswering(w, connected);
        if (QTest::currentTestFailed())
            return;

        if (command == "retr" && fault == Fault::ResetMidReply) {
            // The reader keeps the lines that came and can be closed.
            QCOMPARE(w.readers().size(), 1);
            ReaderWindow *reader = w.readers().first();
            QVERIFY(reader->isVisible());
            QCOMPARE(reader->windowTitle(), QStringLiteral("Message %1").arg(kReadRow + 1));
            const QStringList stored = QString::fromStdString(five[kReadRow]).split(QLatin1Char('\n'));
            QCOMPARE(reader->view()->toPlainText().split(QLatin1Char('\n')), stored.mid(0, kLinesBeforeReset - 1));
            QCOMPARE(reader->view()->lineCount(), kLinesBeforeReset - 1);
            QVERIFY(reader->close());
        } else if (command == "retr") {
            // The window of a read that the server never accepted goes unseen.
            QTRY_VERIFY_WITH_TIMEOUT(w.readers().isEmpty(), kServerWaitMs);
        }
        if (command == "top" && fault == Fault::Refuse) {
            // The first message's header was refused; the others were fetched.
            QCOMPARE(w.column(2), (QStringList{"-", "sender2@example.org", "sender3@example.org",
                                               "sender4@example.org", "sender5@example.org"}));
        }
        if (command == "quit" && fault == Fault::Refuse) {
            // The server did not commit: the deletions still wait for Apply.
            QVERIFY(w.button("applyButton")->isEnabled());
        }

        // The user leaves the failed connection; deletions not applied are asked about.
        if (w.session().isConnected()) {
            const bool asks = w.session().hasUnappliedDeletions();
            QCOMPARE(asks, command == "quit");
            if (asks)
                w.answerButton(QMessageBox::Ok);
            w.click("connectButton");
            QCOMPARE(w.dialog().seen, asks);
            QCOMPARE(w.status(), QStringLiteral("Disconnected"));
            checkAnswering(w, false);
            if (QTest::currentTestFailed())
                return;
        }

        // No mail lost: only a quit that reached Dovecot removed the messages deleted before.
        std::vector<std::string> stored;
        QVERIFY2(m_dovecot.Messages(user, stored), m_dovecot.error().c_str());
        QCOMPARE(stored, kept);

        // Connected again, straight to Dovecot, the user sees every message.
        w.edit("serverEdit")->setText(QString::fromStdString(m_dovecot.server()));
        w.click("connectButton");
        QTRY_COMPARE_WITH_TIMEOUT(w.status(), QStringLiteral("%1 messages").arg(kept.size()), kServerWaitMs);
        QStringList numbers, sizes;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            numbers << QString::number(i + 1);
            sizes << QString::number(Dovecot::Pop3Size(kept[i]));
        }
        QCOMPARE(w.column(0), numbers);
        QCOMPARE(w.column(1), sizes);
        QVERIFY(!w.session().isBusy());
    }

private:
    Dovecot m_dovecot;
};

VELLMO_TEST_CLASS(TestE2eFaultsDovecot);

#include "e2e_faults_dovecot.moc"
