// Deleting messages one "dele" after another, committing them with "quit" (Apply), and
// disconnecting without committing.
#include "Conversation.h"
#include "SessionMirrors.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// Six LIST lines of the form "number size", where each size is ten times its number; for example,
// message 4 lists as size 40. The tests below name messages by these numbers.
const QByteArrayList kSix{"1 10", "2 20", "3 30", "4 40", "5 50", "6 60"};

// Lists six messages and deletes 2, 4 and 5, all accepted.
void listAndDelete(Conversation &c)
{
    c.list(kSix);
    c.session.deleteMessages({2, 4, 5});
    // One "+OK" per dele, in order. Each accepted reply lets the next dele go out, so three
    // answers finish the run.
    c.server("+OK");
    c.server("+OK");
    c.server("+OK");
    // Takes the commands sent so far, so the caller's next sent() shows only what follows.
    c.sent();
}

} // namespace

class TestSessionDelete : public QObject {
    Q_OBJECT

private slots:
    void deleteThreeOfSix();
    void secondRunKeepsDeletionsWaiting();
    void deleteThatDoesNothing_data();
    void deleteThatDoesNothing();
    void refusedDeleEndsRun_data();
    void refusedDeleEndsRun();
    void refusedMessageKeepsItsNumber();
    void timeOutInTheMiddleOfARun_data();
    void timeOutInTheMiddleOfARun();
    void applyCommitsAndClosesTheConnection();
    void applyThatDoesNothing_data();
    void applyThatDoesNothing();
    void refusedQuitKeepsConnection();
    void unansweredQuitTimesOut();
    void disconnectSendsNoQuit();
    void statusWordsAreExact();
    void failedSendEndsRun();
};

// Follows one run of three deletions reply by reply. One dele is out at a time, a row is marked
// "-" when its dele is sent, and the marked rows are removed only when the last dele is accepted.
void TestSessionDelete::deleteThreeOfSix()
{
    Conversation c;
    ListMirror view(c.session.messageList());
    StateMirror buttons(c.session);
    c.list(kSix);
    // The list mirror must match the current rows after each step, so every mark and every removal
    // must reach the view.
    QCOMPARE(view.rows, view.current());
    QVERIFY(!c.session.hasUnappliedDeletions());
    const qsizetype mark = c.seen.log.size();

    c.session.deleteMessages({2, 4, 5});
    // The status and the progress maximum both count the messages named in the call, here 3.
    QCOMPARE(c.seen.status, QByteArray("Deleting 3 messages..."));
    QCOMPARE(c.sent(), QByteArrayList{"dele 2"});
    QCOMPARE(c.phase(), Phase::Deleting);
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "-", "3", "4", "5", "6"}));
    QCOMPARE(view.rows, view.current());
    QVERIFY(c.seen.progressVisible);
    QCOMPARE(c.seen.progressMaximum, 3);

    c.server("+OK message 2 deleted");
    QCOMPARE(c.sent(), QByteArrayList{"dele 4"});
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "-", "3", "-", "5", "6"}));
    c.server("+OK message 4 deleted");
    QCOMPARE(c.sent(), QByteArrayList{"dele 5"});
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "-", "3", "-", "-", "6"}));
    QCOMPARE(view.rows, view.current());
    QCOMPARE(c.phase(), Phase::Deleting);
    // Two deles are already accepted, yet nothing waits for Apply until the run has ended.
    QVERIFY(!c.session.hasUnappliedDeletions());
    QCOMPARE(buttons.shown, buttons.current());
    c.server("+OK message 5 deleted");
    QCOMPARE(c.sent(), QByteArrayList{});

    // Six minus 2, 4 and 5 leaves 1, 3 and 6, so row 1 is now message 3, with its listed size 30.
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "3", "6"}));
    QCOMPARE(view.rows, view.current());
    QCOMPARE(view.faults, QByteArrayList{});
    QCOMPARE(c.session.mailbox().at(1).size, 30);
    QCOMPARE(c.seen.status, QByteArray("3 messages"));
    QVERIFY(c.session.hasUnappliedDeletions());
    QCOMPARE(buttons.shown, buttons.current());
    QVERIFY(!c.seen.progressVisible);
    QCOMPARE(c.phase(), Phase::Ready);
    // Status lines and server replies are logged; the dele commands themselves are not.
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"Deleting 3 messages...", "<Server> +OK message 2 deleted",
                                                    "<Server> +OK message 4 deleted", "<Server> +OK message 5 deleted",
                                                    "3 messages"}));
}

// A second run starts from the three messages left. Its count is its own, 1, and the deletions of
// the first run go on waiting.
void TestSessionDelete::secondRunKeepsDeletionsWaiting()
{
    Conversation c;
    listAndDelete(c);
    QVERIFY(c.session.hasUnappliedDeletions());

    c.session.deleteMessages({1});
    QCOMPARE(c.seen.status, QByteArray("Deleting 1 message..."));
    QCOMPARE(c.seen.progressMaximum, 1);
    QCOMPARE(c.sent(), QByteArrayList{"dele 1"});
    QCOMPARE(c.numbers(), (QByteArrayList{"-", "3", "6"}));
    QVERIFY(c.session.hasUnappliedDeletions());
    c.server("+OK");
    // Three rows minus message 1 leaves two, and the status says so.
    QCOMPARE(c.numbers(), (QByteArrayList{"3", "6"}));
    QCOMPARE(c.seen.status, QByteArray("2 messages"));
    QVERIFY(c.session.hasUnappliedDeletions());
    QCOMPARE(c.phase(), Phase::Ready);
}

// Each situation is one where a delete request must have no effect: nothing named, a read or
// another run outstanding, or no connection.
void TestSessionDelete::deleteThatDoesNothing_data()
{
    QTest::addColumn<QByteArray>("situation");
    QTest::newRow("no-numbers") << QByteArray("none");
    QTest::newRow("busy-reading") << QByteArray("reading");
    QTest::newRow("busy-deleting") << QByteArray("deleting");
    QTest::newRow("disconnected") << QByteArray("disconnected");
}

// In every situation deleteMessages must send nothing and leave the log, phase and list unchanged.
// The compares follow deliverQueued, so they also hold after it.
void TestSessionDelete::deleteThatDoesNothing()
{
    QFETCH(QByteArray, situation);

    Conversation c;
    c.list(kSix);
    std::vector<std::uint32_t> numbers{3};
    if (situation == "none")
        numbers.clear();
    else if (situation == "reading")
        c.session.retrieve(1);
    else if (situation == "deleting")
        c.session.deleteMessages({6});
    else
        c.session.disconnectFromServer();
    // Drains whatever the setup sent, so the later compare sees only the call under test.
    c.sent();
    const QByteArrayList log = c.seen.log;
    const QByteArrayList shown = c.numbers();
    const Phase phase = c.phase();

    c.session.deleteMessages(numbers);
    QCOMPARE(c.sent(), QByteArrayList{});
    c.net.deliverQueued();
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.phase(), phase);
    QCOMPARE(c.numbers(), shown);
    // No situation has an accepted run behind it; the run on 6 is still unanswered, so nothing
    // waits for Apply.
    QVERIFY(!c.session.hasUnappliedDeletions());
}

// earlierRun: message 6 was deleted before; refused: which of the dele commands for 2, 4 and 5
// the server refuses; left: the list after the refusal; waiting: whether deletions then wait
// for Apply.
void TestSessionDelete::refusedDeleEndsRun_data()
{
    QTest::addColumn<bool>("earlierRun");
    QTest::addColumn<int>("refused");
    QTest::addColumn<QByteArrayList>("left");
    QTest::addColumn<bool>("waiting");

    // With nothing accepted in any run, nothing waits. After an earlier run on 6, message 6 is
    // gone from the list and still waits, even though the new run's first dele is refused.
    QTest::newRow("first-refused") << false << 0 << QByteArrayList{"1", "2", "3", "4", "5", "6"} << false;
    QTest::newRow("second-refused") << false << 1 << QByteArrayList{"1", "3", "4", "5", "6"} << true;
    QTest::newRow("third-refused") << false << 2 << QByteArrayList{"1", "3", "5", "6"} << true;
    QTest::newRow("first-refused-after-an-earlier-run") << true << 0 << QByteArrayList{"1", "2", "3", "4", "5"}
                                                        << true;
}

// Answers "+OK" to the first `refused` deles and "-ERR" to the next. For refused 1, dele 2 is
// accepted and dele 4 refused, so 2 goes while 4 and 5 stay: 1, 3, 4, 5, 6.
void TestSessionDelete::refusedDeleEndsRun()
{
    QFETCH(bool, earlierRun);
    QFETCH(int, refused);
    QFETCH(QByteArrayList, left);
    QFETCH(bool, waiting);
    const QByteArrayList commands{"dele 2", "dele 4", "dele 5"};

    Conversation c;
    ListMirror view(c.session.messageList());
    StateMirror buttons(c.session);
    c.list(kSix);
    if (earlierRun) {
        c.session.deleteMessages({6});
        c.server("+OK");
        // Takes the dele 6 of the earlier run, so the loop below sees only this run's commands.
        c.sent();
    }
    c.session.deleteMessages({2, 4, 5});
    for (int i = 0; i < refused; ++i) {
        QCOMPARE(c.sent(), QByteArrayList{commands[i]});
        c.server("+OK");
    }
    QCOMPARE(c.sent(), QByteArrayList{commands[refused]});
    // The mark is set after the refused dele is out, so only the refusal's own lines are compared.
    const qsizetype mark = c.seen.log.size();
    c.server("-ERR locked");

    // The run ends at once, in the server's words; nothing more is sent.
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.seen.status, QByteArray("Error - <Server> -ERR locked"));
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"<Server> -ERR locked", "Error - <Server> -ERR locked"}));
    QCOMPARE(c.numbers(), left);
    QCOMPARE(view.rows, view.current());
    QCOMPARE(c.session.hasUnappliedDeletions(), waiting);
    QCOMPARE(buttons.shown, buttons.current());
    QVERIFY(!c.seen.progressVisible);
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(c.session.isConnected());

    // Sixty ticks is the span after which an unanswered command times out; the time-out tests show
    // that 59 ticks leave it waiting. Here nothing waits, so no time-out comes.
    c.ticks(60);
    QVERIFY(!c.timedOut());
    QCOMPARE(c.phase(), Phase::Ready);
}

// Message 2 is accepted and message 4 refused, which leaves 1, 3, 4, 5 and 6 with their own
// numbers.
void TestSessionDelete::refusedMessageKeepsItsNumber()
{
    Conversation c;
    c.list(kSix);
    c.session.deleteMessages({2, 4, 5});
    c.server("+OK");
    c.server("-ERR locked");
    c.sent();
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "3", "4", "5", "6"}));

    // The refused message is read by its own number and listed size.
    c.session.retrieve(4);
    QCOMPARE(c.sent(), QByteArrayList{"retr 4"});
    // The progress maximum is message 4's listed size, 40, not a row position.
    QCOMPARE(c.seen.progressMaximum, 40);
    c.server("+OK");
    c.server("four");
    c.server(".");
    // One reader receives message 4 with only its body line; the status line and the final "." are
    // not passed on.
    QCOMPARE(c.seen.readers.size(), 1);
    QCOMPARE(c.seen.readers[0].number, 4u);
    QCOMPARE(c.seen.readers[0].lines, QByteArrayList{"four"});

    // A later run deletes what it names, the refused message among them.
    c.session.deleteMessages({4, 5});
    QCOMPARE(c.seen.status, QByteArray("Deleting 2 messages..."));
    QCOMPARE(c.sent(), QByteArrayList{"dele 4"});
    c.server("+OK");
    QCOMPARE(c.sent(), QByteArrayList{"dele 5"});
    c.server("+OK");
    // Across both runs 2, 4 and 5 are gone, leaving 1, 3 and 6; all three deletions wait for
    // Apply.
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "3", "6"}));
    QCOMPARE(c.seen.status, QByteArray("3 messages"));
    QVERIFY(c.session.hasUnappliedDeletions());
}

void TestSessionDelete::timeOutInTheMiddleOfARun_data()
{
    QTest::addColumn<bool>("earlierRun");
    QTest::newRow("first-run") << false;
    QTest::newRow("after-an-earlier-run") << true;
}

// Dele 2 is accepted and dele 4 goes out. After 59 ticks with no reply the run is still deleting,
// and the 60th tick ends it.
void TestSessionDelete::timeOutInTheMiddleOfARun()
{
    QFETCH(bool, earlierRun);

    Conversation c;
    ListMirror view(c.session.messageList());
    c.list(kSix);
    if (earlierRun) {
        c.session.deleteMessages({6});
        c.server("+OK");
    }
    c.session.deleteMessages({2, 4, 5});
    c.server("+OK");
    // Takes dele 2 and dele 4, so the final check can show that nothing more goes out after the
    // time-out.
    c.sent();
    c.ticks(59);
    QCOMPARE(c.phase(), Phase::Deleting);
    c.ticks(1);

    QCOMPARE(c.seen.status, QByteArray("Error - Server response timed out"));
    // The marks of this run stay: 2 was accepted, 4 went out unanswered, 5 never went out.
    QByteArrayList marked{"1", "-", "3", "-", "5"};
    // Without an earlier run message 6 is still listed; with one, that run has already removed it.
    if (!earlierRun)
        marked += "6";
    QCOMPARE(c.numbers(), marked);
    QCOMPARE(view.rows, view.current());
    QVERIFY(!c.seen.progressVisible);
    // The connection is closed without quit: no deletion of this connection is committed,
    // an earlier run's neither, and a late reply can reach no later command.
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QVERIFY(!c.net.isOpen());
    QVERIFY(!c.session.hasUnappliedDeletions());
    QCOMPARE(c.sent(), QByteArrayList{});
}

void TestSessionDelete::applyCommitsAndClosesTheConnection()
{
    Conversation c;
    StateMirror buttons(c.session);
    listAndDelete(c);
    // Apply sends "quit" and enters the quitting phase, with the buttons following that change.
    c.session.apply();
    QCOMPARE(c.sent(), QByteArrayList{"quit"});
    QCOMPARE(c.phase(), Phase::Quitting);
    QCOMPARE(buttons.shown, buttons.current());
    const qsizetype mark = c.seen.log.size();

    // The client closes once the server has committed, whether the server closes or not: a
    // session that looked connected would offer to apply deletions that are already applied.
    c.server("+OK bye");
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"<Server> +OK bye", "Changes applied"}));
    QCOMPARE(c.seen.status, QByteArray("Changes applied"));
    QVERIFY(!c.net.isOpen());
    // The client closes the connection once, itself, after the "+OK".
    QCOMPARE(c.net.closes, 1);
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "3", "6"}));
    QVERIFY(!c.session.hasUnappliedDeletions());
    // Once disconnected, the session no longer offers reading or deleting, even though the list
    // still shows 1, 3 and 6.
    QVERIFY(!c.session.canReadAndDelete());
    QCOMPARE(buttons.shown, buttons.current());

    // The server's own close afterwards is no news.
    c.net.closeByServer();
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"<Server> +OK bye", "Changes applied"}));
    QCOMPARE(c.seen.status, QByteArray("Changes applied"));
}

void TestSessionDelete::applyThatDoesNothing_data()
{
    QTest::addColumn<QByteArray>("situation");
    QTest::newRow("busy-reading") << QByteArray("reading");
    QTest::newRow("busy-deleting") << QByteArray("deleting");
    QTest::newRow("disconnected") << QByteArray("disconnected");
}

// Apply is ignored while a read or a dele is outstanding, and after disconnecting: no quit goes
// out, nothing is logged and the phase stays.
void TestSessionDelete::applyThatDoesNothing()
{
    QFETCH(QByteArray, situation);

    Conversation c;
    listAndDelete(c);
    if (situation == "reading")
        c.session.retrieve(1);
    else if (situation == "deleting")
        c.session.deleteMessages({1});
    else
        c.session.disconnectFromServer();
    c.sent();
    const QByteArrayList log = c.seen.log;
    const Phase phase = c.phase();

    c.session.apply();
    QCOMPARE(c.sent(), QByteArrayList{});
    c.net.deliverQueued();
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.phase(), phase);
}

// A refused quit leaves the connection up and ready, with the same three rows and the deletions
// still waiting.
void TestSessionDelete::refusedQuitKeepsConnection()
{
    Conversation c;
    StateMirror buttons(c.session);
    listAndDelete(c);
    c.session.apply();
    QCOMPARE(c.sent(), QByteArrayList{"quit"});
    const qsizetype mark = c.seen.log.size();
    c.server("-ERR cannot commit");

    QCOMPARE(c.seen.status, QByteArray("Error - <Server> -ERR cannot commit"));
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"<Server> -ERR cannot commit",
                                                    "Error - <Server> -ERR cannot commit"}));
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(c.session.isConnected());
    QVERIFY(c.session.hasUnappliedDeletions());
    QCOMPARE(buttons.shown, buttons.current());
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "3", "6"}));
    // Nothing is outstanding after the refusal, so sixty ticks bring no time-out.
    c.ticks(60);
    QVERIFY(!c.timedOut());

    // Apply can be tried again on the same connection.
    c.session.apply();
    QCOMPARE(c.sent(), QByteArrayList{"quit"});
}

// After 59 unanswered ticks the session is still quitting; the 60th ends it with a time-out,
// closes the connection and never reports the changes as applied.
void TestSessionDelete::unansweredQuitTimesOut()
{
    Conversation c;
    listAndDelete(c);
    c.session.apply();
    QCOMPARE(c.sent(), QByteArrayList{"quit"});
    c.ticks(59);
    QCOMPARE(c.phase(), Phase::Quitting);
    c.ticks(1);

    QCOMPARE(c.seen.status, QByteArray("Error - Server response timed out"));
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QVERIFY(!c.net.isOpen());
    QVERIFY(!c.seen.log.contains("Changes applied"));
}

// Disconnecting sends no quit and logs only "Disconnected". The waiting deletions are dropped,
// while the list keeps showing 1, 3 and 6.
void TestSessionDelete::disconnectSendsNoQuit()
{
    Conversation c;
    StateMirror buttons(c.session);
    listAndDelete(c);
    QVERIFY(c.session.hasUnappliedDeletions());
    const qsizetype mark = c.seen.log.size();

    c.session.disconnectFromServer();
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.seen.logSince(mark), QByteArrayList{"Disconnected"});
    QCOMPARE(c.seen.status, QByteArray("Disconnected"));
    QCOMPARE(c.phase(), Phase::Disconnected);
    QVERIFY(!c.session.isConnected());
    QVERIFY(!c.net.isOpen());
    QVERIFY(!c.session.hasUnappliedDeletions());
    QCOMPARE(buttons.shown, buttons.current());
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "3", "6"}));
}

void TestSessionDelete::statusWordsAreExact()
{
    Conversation c;
    c.list(kSix);
    // Two messages are named, so the run sends dele 2 now and dele 3 only after an exact "+OK".
    c.session.deleteMessages({2, 3});
    QCOMPARE(c.sent(), QByteArrayList{"dele 2"});
    const qsizetype mark = c.seen.log.size();

    // No status word: ignored, but logged; the next dele waits for a real "+OK".
    c.server("+ok");
    c.server("+OK,");
    c.server("-ERR,");
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.phase(), Phase::Deleting);
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "-", "3", "4", "5", "6"}));

    // Only this exact "+OK" counts as the answer to dele 2, and it releases dele 3.
    c.server("+OK");
    QCOMPARE(c.sent(), QByteArrayList{"dele 3"});
    c.server("+OK");
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "4", "5", "6"}));
    // The three lines without a status word are logged as server lines, even though they changed
    // nothing.
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"<Server> +ok", "<Server> +OK,", "<Server> -ERR,", "<Server> +OK",
                                                    "<Server> +OK", "4 messages"}));
}

// The "+OK" to dele 2 makes the session send dele 4, and that send fails with the error code set
// on the fake network.
void TestSessionDelete::failedSendEndsRun()
{
    Conversation c;
    c.list(kSix);
    c.session.deleteMessages({2, 4});
    QCOMPARE(c.sent(), QByteArrayList{"dele 2"});
    c.net.writeError = 10054;
    c.server("+OK");

    QCOMPARE(c.seen.status, QByteArray("Error - 10054: WSAECONNRESET"));
    QVERIFY(!c.seen.progressVisible);
    // The failed send ends the run, so the session is neither busy nor showing progress.
    QVERIFY(!c.session.isBusy());
    // The error stays: no time-out replaces it.
    c.ticks(60);
    QCOMPARE(c.seen.status, QByteArray("Error - 10054: WSAECONNRESET"));
    QVERIFY(!c.timedOut());
}

// QTEST_GUILESS_MAIN creates a core application without a GUI for the test run.
QTEST_GUILESS_MAIN(TestSessionDelete)
#include "tst_session_delete.moc"
