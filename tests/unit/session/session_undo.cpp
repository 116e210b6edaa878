// Undo before Apply: "rset" lists every message deleted on this connection again, with its
// headers, where the listing sorted by the last key puts it, and Apply has nothing left to do;
// a refused rset changes nothing; and undo is offered only while deletions wait.
#include "CleaningScript.h"
#include "SessionMirrors.h"
#include "TestClasses.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// Lists the six cleaning messages with their headers ("Get Headers" ticked).
void listSixWithHeaders(Conversation &c)
{
    c.session.setHeadersWanted(true);
    connectOfferingUidl(c);
    answerListing(c, kCleaningSix);
    answerTops(c, kCleaningSix);
}

// Deletes these messages, every dele accepted.
void deleteAccepted(Conversation &c, const std::vector<std::uint32_t> &numbers)
{
    c.session.deleteMessages(numbers);
    // Reads each dele the session sends, in order, and accepts it.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        c.sent();
        c.server("+OK deleted");
    }
    // Takes whatever followed the last answer, so the caller's next sent() sees only its own
    // commands.
    c.sent();
}

} // namespace

class TestSessionUndo : public QObject {
    Q_OBJECT

private slots:
    void undoListsTheDeletedAgain();
    void refusedUndoChangesNothing_data();
    void refusedUndoChangesNothing();
    void undoThatDoesNothing_data();
    void undoThatDoesNothing();
};

// Deletes in two runs from a list sorted by size, undoes them, and checks that all six messages
// return in sorted order and can be used again.
void TestSessionUndo::undoListsTheDeletedAgain()
{
    Conversation c;
    StateMirror buttons(c.session);
    ListMirror view(c.session.messageList());
    listSixWithHeaders(c);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(c.seen.status, QByteArray("6 messages"));
    c.session.sortMessages(Mailbox::SortKey::Size, true);
    // The listing sorted by size, largest first.
    QCOMPARE(c.numbers(), (QByteArrayList{"2", "6", "4", "3", "5", "1"}));
    QCOMPARE(c.session.pendingDeletions(), 0);

    // Two runs: their messages come back together.
    deleteAccepted(c, {6, 3});
    QCOMPARE(c.session.pendingDeletions(), 2);
    // The buttons shown match the session's state after each run of deletions.
    QCOMPARE(buttons.shown, buttons.current());
    deleteAccepted(c, {5});
    QCOMPARE(c.numbers(), (QByteArrayList{"2", "4", "1"}));
    QCOMPARE(c.session.pendingDeletions(), 3);
    QVERIFY(c.session.hasUnappliedDeletions());
    // Marks the log, so the later check sees only the lines that the undo adds.
    const qsizetype mark = c.seen.log.size();

    c.session.undoDeletions();
    QCOMPARE(c.sent(), QByteArrayList{"rset"});
    QCOMPARE(c.phase(), Phase::Undoing);
    QVERIFY(c.session.isBusy());
    QCOMPARE(c.seen.status, QByteArray("Undoing deletions..."));
    // Until the server answers rset, the list still shows only the three messages that were not
    // deleted.
    QCOMPARE(c.numbers(), (QByteArrayList{"2", "4", "1"}));
    c.server("+OK maildrop has 6 messages");

    // Back in the order of the listing sorted by size, largest first, each with its header
    // and unique id, none marked.
    QCOMPARE(c.numbers(), (QByteArrayList{"2", "6", "4", "3", "5", "1"}));
    QCOMPARE(sendersListed(c), (QByteArrayList{"sender-uid-b", "sender-uid-f", "sender-uid-d", "sender-uid-c",
                                               "sender-uid-e", "sender-uid-a"}));
    // Position 1 holds message 6 again, with its unique id and its size of 50, second in the size
    // order.
    QCOMPARE(c.session.mailbox().at(1).uniqueId, std::string("uid-f"));
    QCOMPARE(c.session.mailbox().at(1).size, 50);
    // The view's rows match the model, with no fault reported while rows came back.
    QCOMPARE(view.rows, view.current());
    QCOMPARE(view.faults, QByteArrayList{});
    QCOMPARE(c.seen.status, QByteArray("6 messages"));
    QCOMPARE(c.seen.logSince(mark), (QByteArrayList{"Undoing deletions...", "<Server> +OK maildrop has 6 messages",
                                                    "6 messages"}));
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(!c.session.hasUnappliedDeletions());
    QCOMPARE(c.session.pendingDeletions(), 0);
    QCOMPARE(buttons.shown, buttons.current());

    // The messages are as listed again: they can be read and deleted anew.
    c.session.retrieve(6);
    QCOMPARE(c.sent(), QByteArrayList{"retr 6"});
    c.serverLines({"+OK", "six", "."});
    deleteAccepted(c, {6});
    QCOMPARE(c.session.pendingDeletions(), 1);
    // Only message 6 is gone this time; the other five keep their sorted places.
    QCOMPARE(c.numbers(), (QByteArrayList{"2", "4", "3", "5", "1"}));
}

// reply: the server's refusal; status: what the status line shows then.
void TestSessionUndo::refusedUndoChangesNothing_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("status");

    QTest::newRow("plain") << QByteArray("-ERR cannot undo") << QByteArray("Error - Undo refused: <Server> -ERR cannot undo");
    // With the response code, the status puts an explanation of the code between "Undo refused"
    // and the server's line.
    QTest::newRow("response-code")
        << QByteArray("-ERR [SYS/PERM] broken")
        << QByteArray("Error - Undo refused: The server has a problem that trying again will not mend; ask its "
                      "administrator: <Server> -ERR [SYS/PERM] broken");
}

void TestSessionUndo::refusedUndoChangesNothing()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, status);

    Conversation c;
    StateMirror buttons(c.session);
    listSixWithHeaders(c);
    if (QTest::currentTestFailed())
        return;
    deleteAccepted(c, {2, 5});
    c.session.undoDeletions();
    QCOMPARE(c.sent(), QByteArrayList{"rset"});
    c.server(reply);

    QCOMPARE(c.seen.status, status);
    // The list is unsorted here, so removing 2 and 5 from the listing order leaves 1, 3, 4 and 6.
    QCOMPARE(c.numbers(), (QByteArrayList{"1", "3", "4", "6"}));
    QCOMPARE(c.session.pendingDeletions(), 2);
    QVERIFY(c.session.hasUnappliedDeletions());
    QCOMPARE(c.phase(), Phase::Ready);
    QCOMPARE(buttons.shown, buttons.current());
    // Apply still commits them.
    c.session.apply();
    // Apply sends only quit: the deletions were accepted earlier, and the refused undo did not
    // reset them.
    QCOMPARE(c.sent(), QByteArrayList{"quit"});
    c.server("+OK bye");
    QCOMPARE(c.seen.status, QByteArray("Changes applied"));
    QCOMPARE(c.session.pendingDeletions(), 0);
}

void TestSessionUndo::undoThatDoesNothing_data()
{
    QTest::addColumn<QByteArray>("situation");
    QTest::newRow("nothing-deleted") << QByteArray("none");
    QTest::newRow("every-dele-refused") << QByteArray("refused");
    QTest::newRow("busy-reading") << QByteArray("reading");
    QTest::newRow("disconnected") << QByteArray("disconnected");
    QTest::newRow("applied") << QByteArray("applied");
}

void TestSessionUndo::undoThatDoesNothing()
{
    QFETCH(QByteArray, situation);

    Conversation c;
    listSixWithHeaders(c);
    if (QTest::currentTestFailed())
        return;
    // The only dele is refused, so nothing waits for Apply.
    if (situation == "refused") {
        c.session.deleteMessages({1});
        c.server("-ERR no");
    } else if (situation != "none") {
        deleteAccepted(c, {1});
    }
    // After one accepted delete, these rows put the session into each situation: reading,
    // disconnected or applied.
    if (situation == "reading")
        c.session.retrieve(2);
    else if (situation == "disconnected")
        c.session.disconnectFromServer();
    else if (situation == "applied") {
        c.session.apply();
        c.server("+OK bye");
    }
    // Drains what the situation sent (retr, quit), so the check after undo sees only what undo
    // itself sends.
    c.sent();
    const QByteArrayList log = c.seen.log;
    const QByteArrayList shown = c.numbers();
    const Phase phase = c.phase();
    // Only while reading is the deletion still pending. Undo must still do nothing, because the
    // session is busy.
    QCOMPARE(c.session.pendingDeletions(), situation == "reading" ? 1 : 0);

    c.session.undoDeletions();
    // Undo sends nothing and changes no log line, list row or phase.
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.seen.log, log);
    QCOMPARE(c.numbers(), shown);
    QCOMPARE(c.phase(), phase);
}

VELLMO_TEST_CLASS(TestSessionUndo);
#include "session_undo.moc"
