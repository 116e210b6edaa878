// What a server can make the session hold: lines longer than their limit, listings longer
// than the row limit and messages larger than the size limit end the operation with an error
// and close the connection (without quit, so nothing is deleted); header fields are kept up
// to their limit. And what the user typed cannot become a second command.
#include "Conversation.h"

#include <QTest>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// Small limits, so that a test needs only small lines.
Limits smallLimits()
{
    Limits limits;
    limits.statusLine = 100;
    limits.messageLine = 1000;
    limits.messages = 3;
    limits.messageSize = 1024 * 1024;
    limits.headerSize = 2000;
    limits.strayLines = 3;
    limits.headerField = 50;
    return limits;
}

// Whether the session let go of the server: disconnected, the socket closed, nothing pending.
bool droppedConnection(Conversation &c)
{
    return !c.session.isConnected() && !c.net.isOpen() && c.phase() == Phase::Disconnected
           && !c.session.connection().watchdog().isRunning();
}

} // namespace

class TestSessionLimits : public QObject {
    Q_OBJECT

private slots:
    void lineLimits_data();
    void lineLimits();
    void waitingLineGrowsPieceByPiece();
    void linesThatAnswerNothing_data();
    void linesThatAnswerNothing();
    void listingBeyondRowLimit_data();
    void listingBeyondRowLimit();
    void messageListedTooLarge_data();
    void messageListedTooLarge();
    void messageGrowingBeyondSizeLimit();
    void headerBeyondSizeLimit();
    void headerFieldKeptUpToLimit_data();
    void headerFieldKeptUpToLimit();
    void unsendableCredentials_data();
    void unsendableCredentials();
    void listLinesCannotWriteCommands_data();
    void listLinesCannotWriteCommands();
};

// stage: where the line arrives; line: the line (long ones made of "x"); ended: whether its
// CR LF arrives too; dropped: whether the connection ends for it.
void TestSessionLimits::lineLimits_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("dropped");

    const auto status = [](int length) { return "+OK " + QByteArray(length - 4, 'x'); };
    const auto text = [](int length) { return QByteArray(length, 'x'); };
    QTest::newRow("greeting-at-limit") << Stage::AwaitingGreeting << status(100) << true << false;
    QTest::newRow("greeting-over-limit") << Stage::AwaitingGreeting << status(101) << true << true;
    QTest::newRow("greeting-arriving-at-limit") << Stage::AwaitingGreeting << status(100) << false << false;
    QTest::newRow("greeting-arriving-over-limit") << Stage::AwaitingGreeting << status(101) << false << true;
    QTest::newRow("list-line-at-limit") << Stage::Listing << text(100) << true << false;
    QTest::newRow("list-line-over-limit") << Stage::Listing << text(101) << true << true;
    QTest::newRow("list-line-arriving-over-limit") << Stage::Listing << text(101) << false << true;
    QTest::newRow("retr-status-over-status-limit") << Stage::AwaitingRetr << status(101) << true << true;
    QTest::newRow("header-line-at-message-limit") << Stage::InAHeader << text(1000) << true << false;
    QTest::newRow("header-line-over-message-limit") << Stage::InAHeader << text(1001) << true << true;
    QTest::newRow("message-line-at-limit") << Stage::InAMessage << text(1000) << true << false;
    QTest::newRow("message-line-arriving-at-limit") << Stage::InAMessage << text(1000) << false << false;
    QTest::newRow("message-line-over-limit") << Stage::InAMessage << text(1001) << true << true;
    QTest::newRow("message-line-arriving-over-limit") << Stage::InAMessage << text(1001) << false << true;
    QTest::newRow("nothing-awaited-over-status-limit") << Stage::Listed << text(101) << false << true;
    QTest::newRow("quit-over-status-limit") << Stage::AwaitingQuit << text(101) << true << true;
}

void TestSessionLimits::lineLimits()
{
    QFETCH(Stage, stage);
    QFETCH(QByteArray, line);
    QFETCH(bool, ended);
    QFETCH(bool, dropped);

    Conversation c;
    c.session.connection().setLimits(smallLimits());
    c.bringTo(stage);
    const Phase before = c.phase();
    const qsizetype rows = c.session.mailbox().count();
    const int closes = c.net.closes;
    c.net.deliver(ended ? line + "\r\n" : line);

    if (!dropped) {
        QVERIFY(c.net.isOpen());
        QVERIFY(!c.seen.status.startsWith("Error"));
        return;
    }
    const qsizetype limit = stage == Stage::InAHeader || stage == Stage::InAMessage ? 1000 : 100;
    const QByteArray error = "Error - Server sent a line longer than " + QByteArray::number(limit) + " bytes";
    QCOMPARE(c.seen.status, error);
    QCOMPARE(c.seen.log.last(), error);
    QVERIFY(droppedConnection(c));
    QCOMPARE(c.net.closes, closes + 1);
    QCOMPARE(c.sent(), QByteArrayList{}); // no quit: nothing is committed
    // The rows listed so far stay, and a reader window keeps what arrived.
    QCOMPARE(c.session.mailbox().count(), rows);
    if (before == Phase::Retrieving) {
        QVERIFY(c.seen.readers.last().complete);
        if (stage == Stage::InAMessage)
            QCOMPARE(c.seen.readers.last().lines, QByteArrayList{"first line"});
    }
    QVERIFY(!c.seen.progressVisible);
}

// A line without an end is held only up to the limit, however it is cut.
void TestSessionLimits::waitingLineGrowsPieceByPiece()
{
    Conversation c;
    c.session.connection().setLimits(smallLimits());
    c.bringTo(Stage::AwaitingGreeting);
    for (int i = 0; i < 10; ++i)
        c.net.deliver(QByteArray(10, 'x'));
    QVERIFY(c.net.isOpen());
    c.net.deliver("x");
    QVERIFY(droppedConnection(c));
    QCOMPARE(c.seen.status, QByteArray("Error - Server sent a line longer than 100 bytes"));
}

// lines: the list reply's lines; rows: the rows listed (also after the connection ended).
// stage: where the lines arrive; lines: how many lines that are no reply; dropped: whether
// the connection ends for them.
void TestSessionLimits::linesThatAnswerNothing_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("greeting-at-limit") << Stage::AwaitingGreeting << 3 << false;
    QTest::newRow("greeting-over-limit") << Stage::AwaitingGreeting << 4 << true;
    // The count starts again with every command: the ignored line before the greeting
    // does not count for the reply to "user".
    QTest::newRow("user-at-limit-after-ignored-greeting-line") << Stage::AwaitingUser << 3 << false;
    QTest::newRow("stat-over-limit") << Stage::AwaitingStat << 4 << true;
    QTest::newRow("dele-over-limit") << Stage::AwaitingDele << 4 << true;
    QTest::newRow("quit-over-limit") << Stage::AwaitingQuit << 4 << true;
}

void TestSessionLimits::linesThatAnswerNothing()
{
    QFETCH(Stage, stage);
    QFETCH(int, lines);
    QFETCH(bool, dropped);

    Conversation c;
    c.session.connection().setLimits(smallLimits());
    if (stage == Stage::AwaitingUser) {
        c.bringTo(Stage::GreetingAfterIgnoredLine);
        c.server("+OK ready");
        QCOMPARE(c.sent(), QByteArrayList{"user bob"});
    } else {
        c.bringTo(stage);
    }
    const Phase before = c.phase();
    for (int i = 0; i < lines; ++i)
        c.server("* hello " + QByteArray::number(i));
    if (!dropped) {
        QVERIFY(c.net.isOpen());
        QCOMPARE(c.phase(), before);
        QCOMPARE(c.seen.log.last(), "<Server> * hello " + QByteArray::number(lines - 1));
        return;
    }
    QCOMPARE(c.seen.status, QByteArray("Error - Server sent more than 3 lines that answer nothing"));
    QVERIFY(droppedConnection(c));
    QCOMPARE(c.sent(), QByteArrayList{}); // no quit
}

void TestSessionLimits::listingBeyondRowLimit_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<int>("rows");
    QTest::newRow("at-limit") << QByteArrayList{"1 10", "2 20", "3 30"} << false << 3;
    QTest::newRow("one-over-limit") << QByteArrayList{"1 10", "2 20", "3 30", "4 40"} << true << 3;
    // A listing that never ends ends all the same, whatever its lines look like.
    QTest::newRow("lines-without-number-count-too") << QByteArrayList{"1 10", "x", "", "2 20"} << true << 1;
    QTest::newRow("repeated-numbers-count") << QByteArrayList{"1 10", "1 10", "1 10", "1 10"} << true << 3;
}

void TestSessionLimits::listingBeyondRowLimit()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(bool, dropped);
    QFETCH(int, rows);

    Conversation c;
    c.session.connection().setLimits(smallLimits());
    c.logIn();
    for (const QByteArray &line : listReplies(lines))
        c.server(line);
    QCOMPARE(c.session.mailbox().count(), rows);
    if (!dropped) {
        QCOMPARE(c.seen.status, QByteArray("3 messages"));
        QVERIFY(c.session.canReadAndDelete());
        return;
    }
    QCOMPARE(c.seen.status, QByteArray("Error - Server listed more than 3 messages"));
    QVERIFY(droppedConnection(c));
    QVERIFY(!c.session.canReadAndDelete());
}

void TestSessionLimits::messageListedTooLarge_data()
{
    QTest::addColumn<QByteArray>("size");
    QTest::addColumn<bool>("refused");
    QTest::newRow("at-limit") << QByteArray("1048576") << false;
    QTest::newRow("one-over-limit") << QByteArray("1048577") << true;
    QTest::newRow("beyond-32-bits") << QByteArray("99999999999") << true;
}

// A message listed larger than the limit is not asked for; the connection stays.
void TestSessionLimits::messageListedTooLarge()
{
    QFETCH(QByteArray, size);
    QFETCH(bool, refused);

    Conversation c;
    c.session.connection().setLimits(smallLimits());
    c.list({"1 " + size});
    c.session.retrieve(1);
    if (!refused) {
        QCOMPARE(c.sent(), QByteArrayList{"retr 1"});
        return;
    }
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.seen.status, QByteArray("Error - Message 1 is too large to read (over 1 MB)"));
    QCOMPARE(c.seen.readers.size(), 0);
    QCOMPARE(c.phase(), Phase::Ready);
    QVERIFY(c.net.isOpen());
    QVERIFY(c.session.canReadAndDelete());
}

// A message that goes on beyond the limit (whatever its listed size said) is not followed:
// the window keeps what arrived.
void TestSessionLimits::messageGrowingBeyondSizeLimit()
{
    Conversation c;
    c.session.connection().setLimits(smallLimits());
    c.list({"1 100"});
    c.session.retrieve(1);
    c.server("+OK");
    const QByteArray line(998, 'x'); // 1000 octets with its CR LF
    const QByteArray arrival = QByteArray(line + "\r\n").repeated(1048);
    c.net.deliver(arrival); // 1,048,000 octets: within the limit
    QVERIFY(c.net.isOpen());
    QCOMPARE(c.seen.readers[0].lines.size(), 1048);
    c.net.deliver(line + "\r\n");
    QVERIFY(droppedConnection(c));
    QCOMPARE(c.seen.status, QByteArray("Error - Message 1 is too large to read (over 1 MB)"));
    QCOMPARE(c.seen.readers[0].lines.size(), 1048);
    QVERIFY(c.seen.readers[0].complete);
}

// A header that goes on and on ends the headers' fetching; the headers read so far stay.
void TestSessionLimits::headerBeyondSizeLimit()
{
    Conversation c;
    c.session.connection().setLimits(smallLimits());
    c.session.setHeadersWanted(true);
    c.list({"1 100", "2 100"});
    c.server("+OK");
    c.server("Subject: first");
    c.server("");
    c.server(".");
    QCOMPARE(c.sent(), QByteArrayList{"top 2 0"});
    c.server("+OK");
    const QByteArray line = "X-Filler: " + QByteArray(88, 'x'); // 100 octets with its CR LF
    for (int i = 0; i < 20; ++i)
        c.server(line);
    QVERIFY(c.net.isOpen());
    c.server("x");
    QCOMPARE(c.seen.status, QByteArray("Error - Header of message 2 is larger than 2000 bytes"));
    QVERIFY(droppedConnection(c));
    QCOMPARE(c.subject(0), QByteArray("first"));
    QCOMPARE(c.subject(1), QByteArray("-"));
}

// lines: a header as sent; subject: what the list keeps of its Subject.
void TestSessionLimits::headerFieldKeptUpToLimit_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("subject");
    const QByteArray forty(40, 'a');
    QTest::newRow("within-limit") << QByteArrayList{"Subject: " + forty, " b"} << forty + " b";
    QTest::newRow("fold-beyond-limit-dropped") << QByteArrayList{"Subject: " + forty, " " + QByteArray(20, 'b')}
                                               << forty;
    QTest::newRow("later-small-fold-still-fits")
        << QByteArrayList{"Subject: " + forty, " " + QByteArray(20, 'b'), " c"} << forty + " c";
    QTest::newRow("first-line-cut") << QByteArrayList{"Subject: " + QByteArray(60, 'a')} << QByteArray(49, 'a');
}

void TestSessionLimits::headerFieldKeptUpToLimit()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, subject);

    Conversation c;
    c.session.connection().setLimits(smallLimits());
    c.session.setHeadersWanted(true);
    c.list({"1 100"});
    c.server("+OK");
    for (const QByteArray &line : lines)
        c.server(line);
    c.server("");
    c.server(".");
    QCOMPARE(c.subject(0), subject);
    QCOMPARE(c.seen.status, QByteArray("1 message"));
}

// A user name or password with a line break would end its command early and let the rest
// go to the server as a command of its own: it is refused before anything is sent.
void TestSessionLimits::unsendableCredentials_data()
{
    QTest::addColumn<bool>("again"); // logging in again on the connection, not connecting
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<Field>("field");

    for (const bool again : {false, true}) {
        const char *how = again ? "again-" : "connect-";
        QTest::addRow("%suser-lf", how) << again << QByteArray("bob\ndele 1") << QByteArray("secret")
                                        << QByteArray("Error - Username contains a line break") << Field::UserName;
        QTest::addRow("%suser-cr", how) << again << QByteArray("bob\r") << QByteArray("secret")
                                        << QByteArray("Error - Username contains a line break") << Field::UserName;
        QTest::addRow("%spassword-cr-lf", how) << again << QByteArray("bob") << QByteArray("secret\r\nquit")
                                               << QByteArray("Error - Password contains a line break")
                                               << Field::Password;
        QTest::addRow("%spassword-zero", how) << again << QByteArray("bob") << QByteArray("sec\0ret", 7)
                                              << QByteArray("Error - Password contains a zero byte") << Field::Password;
    }
}

void TestSessionLimits::unsendableCredentials()
{
    QFETCH(bool, again);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, error);
    QFETCH(Field, field);

    Conversation c;
    if (again) {
        c.bringTo(Stage::UserRefused);
        c.session.logIn(user, password);
        QVERIFY(c.session.isConnected());
    } else {
        c.session.connectToServer(c.serverField, user, password);
        QVERIFY(c.net.connects.isEmpty());
        QVERIFY(c.net.lookups.isEmpty());
    }
    QCOMPARE(c.sent(), QByteArrayList{});
    QCOMPARE(c.seen.status, error);
    QCOMPARE(c.seen.log.last(), error);
    QCOMPARE(c.seen.attention.last(), field);
    QVERIFY(!c.session.isBusy());
}

// A listing's line with a line feed inside (a lone LF ends no line) names a message only by a
// clean number; what the program sends and says about it is its own.
void TestSessionLimits::listLinesCannotWriteCommands_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArrayList>("numbers"); // the rows listed
    QTest::newRow("feed-inside-the-number") << QByteArray("1\ndele 2 100") << QByteArrayList{};
    QTest::newRow("feed-inside-the-size") << QByteArray("1 100\ndele 2") << QByteArrayList{"1"};
    QTest::newRow("feed-after-the-size") << QByteArray("1 100 \nquit") << QByteArrayList{"1"};
    QTest::newRow("cr-alone-ends-the-line") << QByteArray("1 100\rdele 2") << QByteArrayList{"1"};
}

void TestSessionLimits::listLinesCannotWriteCommands()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArrayList, numbers);

    Conversation c;
    c.list({line});
    QCOMPARE(c.numbers(), numbers);
    for (const QByteArray &number : numbers) {
        c.session.retrieve(number.toUInt());
        QCOMPARE(c.sent(), QByteArrayList{"retr " + number});
        QCOMPARE(c.seen.status, "Retrieving message " + number + "...");
        c.server("+OK");
        c.server(".");
    }
    c.session.deleteMessages({1});
    for (const QByteArray &command : c.sent())
        QCOMPARE(command, QByteArray("dele 1"));
    for (const QByteArray &logged : c.seen.log)
        QVERIFY2(!logged.startsWith("dele") && !logged.startsWith("quit"), logged.constData());
}

QTEST_MAIN(TestSessionLimits)
#include "tst_session_limits.moc"
