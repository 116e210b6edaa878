// Header retrieval: one "top n 0" per row, From, Subject and Date filled from the header.
#include "Conversation.h"
#include "StdStrings.h"

#include <QtTest>

#include <ctime>

using namespace vellmo;
using namespace vellmo::test;

namespace {

// Logs in and lists the given lines with "Get Headers" ticked; the first top is then sent.
void ListWithHeaders(Conversation &c, const Lines &listLines)
{
    c.window.headersChecked = true;
    c.List(listLines);
}

// One whole top reply: its status line, the header lines and the final ".".
void HeaderReply(Conversation &c, const Lines &lines)
{
    c.Server("+OK");
    for (const std::string &line : lines)
        c.Server(line);
    c.Server(".");
}

} // namespace

class TestSessionHeaders : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void rowsAreFetchedInOrder();
    void headerLinesFillColumns_data();
    void headerLinesFillColumns();
    void tickingBoxLaterFetchesOnce();
    void clickThatStartsNothing_data();
    void clickThatStartsNothing();
    void emptyListFinishesAtOnce();
    void refusedTopLeavesRemainingRows();
};

void TestSessionHeaders::initTestCase()
{
    // Dates are shown in local time: fix the zone so the expected texts hold anywhere.
    qputenv("TZ", "UTC");
    tzset();
}

void TestSessionHeaders::cleanupTestCase()
{
    qunsetenv("TZ");
    tzset();
}

void TestSessionHeaders::rowsAreFetchedInOrder()
{
    Conversation c;
    ListWithHeaders(c, {"3 100", "7 200", "9 300"});
    const std::size_t mark = c.LogMark() - 1;
    QCOMPARE(c.window.log[mark], std::string("Retrieving headers..."));
    QCOMPARE(c.window.status, std::string("Retrieving headers..."));
    QCOMPARE(c.net.TakeCommands(), Lines{}); // List took the "top 3 0" already
    QCOMPARE(c.net.sent.back(), std::string("top 3 0\r\n"));
    QCOMPARE(c.Op(), opTop);
    QVERIFY(c.window.progressVisible);
    QCOMPARE(c.window.progressMax, 3);
    QCOMPARE(c.window.progressPosition, 1);
    QVERIFY(!c.session.State().HeadersPending);

    c.Server("+OK header follows");
    QCOMPARE(c.Op(), opTopData);
    c.Server("From: Alice <alice@example.org>");
    c.Server("Subject: First");
    c.Server("Date: garbage");
    QVERIFY(c.Sent().empty()); // one top at a time
    c.Server(".");
    QCOMPARE(c.Sent(), Lines{"top 7 0"});
    QCOMPARE(c.window.progressPosition, 2);

    HeaderReply(c, {"Subject: Second", "From: Bob"});
    QCOMPARE(c.Sent(), Lines{"top 9 0"});
    HeaderReply(c, {"Received: somewhere", "From: Carol", "", "body is not asked for"});
    QVERIFY(c.Sent().empty());

    QCOMPARE(c.window.status, std::string("3 messages"));
    QVERIFY(!c.window.progressVisible);
    QCOMPARE(c.Op(), opIdle);
    // Neither header lines nor top status lines are logged.
    QCOMPARE(c.LogSince(mark), (Lines{"Retrieving headers...", "3 messages"}));

    const auto column = [&](MessageRow::SubItem item) {
        Lines values;
        for (const MessageRow &row : c.window.rows)
            values.push_back(row.subItems[item]);
        return values;
    };
    QCOMPARE(c.window.Captions(), (Lines{"3", "7", "9"}));
    QCOMPARE(column(MessageRow::From), (Lines{"Alice <alice@example.org>", "Bob", "Carol"}));
    QCOMPARE(column(MessageRow::Subject), (Lines{"First", "Second", "-"}));
    QCOMPARE(column(MessageRow::Date), (Lines{"-", "-", "-"}));
    QCOMPARE(column(MessageRow::Size), (Lines{"100", "200", "300"}));
}

void TestSessionHeaders::headerLinesFillColumns_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("subject");
    QTest::addColumn<QByteArray>("date");

    QTest::newRow("plain-from") << QByteArrayList{"From: Alice <alice@example.org>"}
                                << QByteArray("Alice <alice@example.org>") << QByteArray("-") << QByteArray("-");
    QTest::newRow("plain-subject") << QByteArrayList{"Subject: Hello there"} << QByteArray("-")
                                   << QByteArray("Hello there") << QByteArray("-");
    QTest::newRow("from-upper-case-ignored") << QByteArrayList{"FROM: Alice"} << QByteArray("-") << QByteArray("-")
                                             << QByteArray("-");
    QTest::newRow("from-lower-case-ignored") << QByteArrayList{"from: alice"} << QByteArray("-") << QByteArray("-")
                                             << QByteArray("-");
    QTest::newRow("subject-upper-case-ignored") << QByteArrayList{"SUBJECT: Hi"} << QByteArray("-") << QByteArray("-")
                                                << QByteArray("-");
    QTest::newRow("from-without-space-is-empty") << QByteArrayList{"From:x"} << QByteArray("") << QByteArray("-")
                                                 << QByteArray("-");
    QTest::newRow("subject-without-space-is-empty") << QByteArrayList{"Subject:x"} << QByteArray("-") << QByteArray("")
                                                    << QByteArray("-");
    QTest::newRow("date-rejected-keeps-dash") << QByteArrayList{"Date: someday soon"} << QByteArray("-")
                                              << QByteArray("-") << QByteArray("-");
    QTest::newRow("date-in-local-time") << QByteArrayList{"Date: Tue, 1 Jul 2003 10:52:37 +0200"} << QByteArray("-")
                                        << QByteArray("-") << QByteArray("2003-07-01 08:52:37");
    QTest::newRow("encoded-word-decoded") << QByteArrayList{"Subject: =?ISO-8859-1?Q?Caf=E9_au_lait?="}
                                          << QByteArray("-") << QByteArray("Caf\xe9 au lait") << QByteArray("-");
    QTest::newRow("encoded-from") << QByteArrayList{"From: =?utf-8?B?QW5kcsOp?= <andre@example.org>"}
                                  << QByteArray("Andr\xc3\xa9 <andre@example.org>") << QByteArray("-")
                                  << QByteArray("-");
    QTest::newRow("undecodable-keeps-dash") << QByteArrayList{"Subject: Is 1+1=? Yes"} << QByteArray("-")
                                            << QByteArray("-") << QByteArray("-");
    QTest::newRow("other-fields-ignored") << QByteArrayList{"To: bob", "Received: from x", "Size: 5"}
                                          << QByteArray("-") << QByteArray("-") << QByteArray("-");
    QTest::newRow("status-word-is-data") << QByteArrayList{"+OK From: x", "-ERR"} << QByteArray("-")
                                         << QByteArray("-") << QByteArray("-");
    QTest::newRow("folded-subject-first-line-only") << QByteArrayList{"Subject: first part", "  second part"}
                                                    << QByteArray("-") << QByteArray("first part") << QByteArray("-");
    QTest::newRow("last-occurrence-wins") << QByteArrayList{"From: a", "From: b"} << QByteArray("b") << QByteArray("-")
                                          << QByteArray("-");
    QTest::newRow("failing-later-occurrence-keeps-earlier")
        << QByteArrayList{"Date: Tue, 1 Jul 2003 10:52:37 +0200", "Date: junk"} << QByteArray("-") << QByteArray("-")
        << QByteArray("2003-07-01 08:52:37");
    QTest::newRow("empty-line-changes-nothing") << QByteArrayList{""} << QByteArray("-") << QByteArray("-")
                                                << QByteArray("-");
}

void TestSessionHeaders::headerLinesFillColumns()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, subject);
    QFETCH(QByteArray, date);

    Conversation c;
    ListWithHeaders(c, {"1 100", "2 200"});
    c.Server("+OK");
    for (const QByteArray &line : lines) {
        c.Server(Std(line));
        QCOMPARE(c.Op(), opTopData);
    }
    c.Server(".");
    QCOMPARE(c.Sent(), Lines{"top 2 0"});
    const MessageRow &row = c.window.rows[0];
    QCOMPARE(row.caption, std::string("1"));
    QCOMPARE(row.subItems[MessageRow::Size], std::string("100"));
    QCOMPARE(row.subItems[MessageRow::From], Std(from));
    QCOMPARE(row.subItems[MessageRow::Subject], Std(subject));
    QCOMPARE(row.subItems[MessageRow::Date], Std(date));
    // The second row is untouched by the first header.
    QCOMPARE(c.window.rows[1].subItems[MessageRow::From], std::string("-"));
}

void TestSessionHeaders::tickingBoxLaterFetchesOnce()
{
    Conversation c;
    c.List({"1 100", "2 200"});
    QCOMPARE(c.window.status, std::string("2 messages"));
    QCOMPARE(c.window.rows[0].subItems[MessageRow::From], std::string("-"));
    QVERIFY(c.session.State().HeadersPending);

    c.window.headersChecked = true;
    c.session.CheckBoxHdrClick();
    QCOMPARE(c.window.status, std::string("Retrieving headers..."));
    QCOMPARE(c.Sent(), Lines{"top 1 0"});
    HeaderReply(c, {"From: Ann"});
    QCOMPARE(c.Sent(), Lines{"top 2 0"});
    HeaderReply(c, {"From: Ben"});
    QCOMPARE(c.window.status, std::string("2 messages"));
    QCOMPARE(c.window.rows[1].subItems[MessageRow::From], std::string("Ben"));

    // Unticking and ticking again does not fetch a second time.
    c.window.headersChecked = false;
    c.session.CheckBoxHdrClick();
    c.window.headersChecked = true;
    c.session.CheckBoxHdrClick();
    QVERIFY(c.Sent().empty());
    QCOMPARE(c.Op(), opIdle);
}

void TestSessionHeaders::clickThatStartsNothing_data()
{
    QTest::addColumn<QByteArray>("situation");
    QTest::newRow("box-unticked") << QByteArray("unticked");
    QTest::newRow("disconnected") << QByteArray("disconnected");
    QTest::newRow("busy") << QByteArray("busy");
    QTest::newRow("empty-mailbox") << QByteArray("empty");
}

void TestSessionHeaders::clickThatStartsNothing()
{
    QFETCH(QByteArray, situation);
    Conversation c;
    if (situation == "empty") {
        c.LogIn();
        c.Server("+OK 0 0");
    } else {
        c.List({"1 100"});
    }
    c.window.headersChecked = true;
    if (situation == "unticked")
        c.window.headersChecked = false;
    else if (situation == "disconnected")
        c.net.DeliverClose();
    else if (situation == "busy")
        c.session.ButtonApplyClick();
    c.Sent();
    const Lines log = c.window.log;
    const SessionOp op = c.Op();

    c.session.CheckBoxHdrClick();
    QVERIFY(c.Sent().empty());
    QCOMPARE(c.window.log, log);
    QCOMPARE(c.Op(), op);
}

void TestSessionHeaders::emptyListFinishesAtOnce()
{
    Conversation c;
    c.List({});
    c.window.ClearRows();
    const std::size_t mark = c.LogMark();
    c.session.StartHeaders();
    QCOMPARE(c.LogSince(mark), (Lines{"Retrieving headers...", "no messages"}));
    QVERIFY(c.Sent().empty());
    QCOMPARE(c.Op(), opIdle);
    QVERIFY(!c.window.progressVisible);
}

void TestSessionHeaders::refusedTopLeavesRemainingRows()
{
    Conversation c;
    ListWithHeaders(c, {"1 100", "2 200", "3 300"});
    HeaderReply(c, {"From: Ann"});
    QCOMPARE(c.Sent(), Lines{"top 2 0"});
    c.Server("-ERR no such message");
    QCOMPARE(c.Op(), opTop);
    c.Ticks(60);
    QCOMPARE(c.window.status, std::string("Error - Server response timed out"));
    QVERIFY(!c.window.progressVisible);
    QCOMPARE(c.window.rows[0].subItems[MessageRow::From], std::string("Ann"));
    QCOMPARE(c.window.rows[1].subItems[MessageRow::From], std::string("-"));
    QCOMPARE(c.window.rows[2].subItems[MessageRow::From], std::string("-"));
    // The retrieval is not offered again by ticking the box.
    c.session.CheckBoxHdrClick();
    QVERIFY(c.Sent().empty());
}

QTEST_APPLESS_MAIN(TestSessionHeaders)
#include "tst_session_headers.moc"
