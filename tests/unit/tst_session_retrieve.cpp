// Message retrieval: "retr n" into a reader window of its own, line by line.
#include "Conversation.h"
#include "StdStrings.h"
#include "decode/Exceptions.h"

#include <QtTest>

using namespace vellmo;
using namespace vellmo::test;

class TestSessionRetrieve : public QObject {
    Q_OBJECT
private slots:
    void threeLineMessage();
    void messageLinesAsSent_data();
    void messageLinesAsSent();
    void lineEndSplitAcrossReads();
    void progressCountsOctets();
    void twoRetrievalsLeaveTwoReaders();
    void readFetchesHighestSelectedRow_data();
    void readFetchesHighestSelectedRow();
    void readThatDoesNothing_data();
    void readThatDoesNothing();
    void listedSizeZero();
    void unreadableSizeSendsNothing();
    void refusedRetrLeavesReaderHidden();
    void disconnectionMidMessageKeepsLines();
};

void TestSessionRetrieve::threeLineMessage()
{
    Conversation c;
    c.List({"1 120", "2 300"});
    c.window.Select({0});
    const std::size_t mark = c.LogMark();
    c.session.ButtonReadClick();
    QCOMPARE(c.window.status, std::string("Retrieving message 1..."));
    QCOMPARE(c.Sent(), Lines{"retr 1"});
    QCOMPARE(c.Op(), opRetr);
    QCOMPARE(c.window.readers.size(), std::size_t{1});
    QCOMPARE(c.session.State().Reader, 0);
    QCOMPARE(c.window.readers[0].caption, std::string("Message 1"));
    QVERIFY(!c.window.readers[0].shown);
    QVERIFY(c.window.progressVisible);
    QCOMPARE(c.window.progressMax, 120);
    QCOMPARE(c.window.progressPosition, 0);

    c.Server("+OK 120 octets");
    QVERIFY(c.window.readers[0].shown);
    QVERIFY(c.window.readers[0].lines.empty());
    QCOMPARE(c.Op(), opRetrData);
    c.Server("Subject: hi");
    c.Server("");
    c.Server("Body text.");
    QCOMPARE(c.Op(), opRetrData);
    c.Server(".");

    QCOMPARE(c.window.readers[0].lines, (Lines{"Subject: hi", "", "Body text."}));
    QCOMPARE(c.window.status, std::string("Done"));
    QVERIFY(!c.window.progressVisible);
    QCOMPARE(c.window.progressPosition, 13 + 2 + 12);
    QCOMPARE(c.Op(), opIdle);
    QVERIFY(c.Sent().empty());
    // The message itself is not logged.
    QCOMPARE(c.LogSince(mark), (Lines{"Retrieving message 1...", "<Server> +OK 120 octets", "Done"}));
}

void TestSessionRetrieve::messageLinesAsSent_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("doubled-dot-unstuffed") << QByteArray("..leading") << QByteArray(".leading");
    QTest::newRow("lone-doubled-dot") << QByteArray("..") << QByteArray(".");
    QTest::newRow("tripled-dot") << QByteArray("...") << QByteArray("..");
    QTest::newRow("dot-and-text-kept") << QByteArray(".x") << QByteArray(".x");
    QTest::newRow("blank-then-dot-is-data") << QByteArray(" .") << QByteArray(" .");
    QTest::newRow("dot-then-blank-is-data") << QByteArray(". ") << QByteArray(". ");
    QTest::newRow("indented") << QByteArray("   indented") << QByteArray("   indented");
    QTest::newRow("tab-at-start") << QByteArray("\tTab") << QByteArray("\tTab");
    QTest::newRow("trailing-blanks") << QByteArray("trailing   ") << QByteArray("trailing   ");
    QTest::newRow("trailing-tab") << QByteArray("text\t") << QByteArray("text\t");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("blanks-only") << QByteArray("   ") << QByteArray("   ");
    QTest::newRow("plus-ok-is-data") << QByteArray("+OK not a status") << QByteArray("+OK not a status");
    QTest::newRow("minus-err-is-data") << QByteArray("-ERR not a status") << QByteArray("-ERR not a status");
    QTest::newRow("lf-inside-line") << QByteArray("a\nb") << QByteArray("a\nb");
    QTest::newRow("high-bytes") << QByteArray("caf\xe9") << QByteArray("caf\xe9");
}

void TestSessionRetrieve::messageLinesAsSent()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, shown);

    // The whole reply in one chunk, and again one line per read event.
    for (const bool oneChunk : {true, false}) {
        Conversation c;
        c.List({"4 500"});
        c.window.Select({0});
        c.session.ButtonReadClick();
        const Lines reply{"+OK", "first", Std(sent), "last", "."};
        if (oneChunk) {
            std::string chunk;
            for (const std::string &line : reply)
                chunk += line + "\r\n";
            c.net.Deliver(chunk);
        } else {
            for (const std::string &line : reply)
                c.Server(line);
        }
        QCOMPARE(c.window.readers[0].lines, (Lines{"first", Std(shown), "last"}));
        QCOMPARE(c.window.status, std::string("Done"));
        QCOMPARE(c.Op(), opIdle);
    }
}

void TestSessionRetrieve::lineEndSplitAcrossReads()
{
    Conversation c;
    c.List({"4 500"});
    c.window.Select({0});
    c.session.ButtonReadClick();
    c.net.Deliver("+OK\r\nabc\r");
    c.net.Deliver("\n  def\r");
    c.net.Deliver("\n");
    c.net.Deliver("\r\n.\r");
    c.net.Deliver("\n");
    QCOMPARE(c.window.readers[0].lines, (Lines{"abc", "  def", ""}));
    QCOMPARE(c.window.status, std::string("Done"));
    // What follows the message is trimmed again.
    QCOMPARE(c.session.State().RecvText, std::string("\n"));
}

void TestSessionRetrieve::progressCountsOctets()
{
    Conversation c;
    c.List({"1 300"});
    c.window.Select({0});
    c.session.ButtonReadClick();
    c.Server("+OK");
    c.Server("0123456789");
    QCOMPARE(c.window.progressPosition, 12);
    QCOMPARE(c.window.progressHint, std::string("%4"));
    QCOMPARE(c.window.progressMax, 300);
}

void TestSessionRetrieve::twoRetrievalsLeaveTwoReaders()
{
    Conversation c;
    c.List({"1 100", "2 200"});
    c.window.Select({0});
    c.session.ButtonReadClick();
    c.Server("+OK");
    c.Server("one");
    c.Server(".");
    c.window.Select({1});
    c.session.ButtonReadClick();
    QCOMPARE(c.Sent(), (Lines{"retr 1", "retr 2"}));
    c.Server("+OK");
    c.Server("two");
    c.Server(".");

    QCOMPARE(c.window.readers.size(), std::size_t{2});
    QCOMPARE(c.session.State().Reader, 1);
    QCOMPARE(c.window.readers[0].caption, std::string("Message 1"));
    QCOMPARE(c.window.readers[0].lines, Lines{"one"});
    QVERIFY(c.window.readers[0].shown);
    QCOMPARE(c.window.readers[1].caption, std::string("Message 2"));
    QCOMPARE(c.window.readers[1].lines, Lines{"two"});
    QVERIFY(c.window.readers[1].shown);
}

void TestSessionRetrieve::readFetchesHighestSelectedRow_data()
{
    QTest::addColumn<QByteArrayList>("list");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("rows-2-and-5") << QByteArrayList{"1 10", "2 20", "3 30", "4 40", "5 50", "6 60"}
                                  << QList<int>{1, 4} << QByteArray("retr 2");
    QTest::newRow("list-order-not-number") << QByteArrayList{"5 50", "2 20"} << QList<int>{0, 1}
                                           << QByteArray("retr 5");
    QTest::newRow("single-last-row") << QByteArrayList{"1 10", "2 20"} << QList<int>{1} << QByteArray("retr 2");
}

void TestSessionRetrieve::readFetchesHighestSelectedRow()
{
    QFETCH(QByteArrayList, list);
    QFETCH(QList<int>, selected);
    QFETCH(QByteArray, command);
    Conversation c;
    c.List(StdLines(list));
    c.window.selected.assign(c.window.rows.size(), false);
    for (int index : selected)
        c.window.selected[std::size_t(index)] = true;
    c.session.ButtonReadClick();
    QCOMPARE(c.Sent(), Lines{Std(command)});
    QCOMPARE(c.window.readers.size(), std::size_t{1});
}

void TestSessionRetrieve::readThatDoesNothing_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QByteArray>("situation");
    QTest::newRow("double-click-disconnected") << true << QByteArray("disconnected");
    QTest::newRow("double-click-busy") << true << QByteArray("busy");
    QTest::newRow("double-click-nothing-selected") << true << QByteArray("unselected");
    QTest::newRow("read-busy") << false << QByteArray("busy");
    QTest::newRow("read-nothing-selected") << false << QByteArray("unselected");
}

void TestSessionRetrieve::readThatDoesNothing()
{
    QFETCH(bool, doubleClick);
    QFETCH(QByteArray, situation);
    Conversation c;
    c.List({"1 100", "2 200"});
    c.window.Select({1});
    if (situation == "disconnected") {
        c.net.DeliverClose();
    } else if (situation == "busy") {
        c.window.Select({0});
        c.session.ButtonDeleteClick();
        c.window.Select({1});
    } else {
        c.window.Select({});
    }
    c.Sent();
    const Lines log = c.window.log;
    const SessionOp op = c.Op();
    const std::size_t readers = c.window.readers.size();

    if (doubleClick)
        c.session.ListViewDblClick();
    else
        c.session.ButtonReadClick();
    QVERIFY(c.Sent().empty());
    QCOMPARE(c.window.log, log);
    QCOMPARE(c.Op(), op);
    QCOMPARE(c.window.readers.size(), readers);
}

void TestSessionRetrieve::listedSizeZero()
{
    Conversation c;
    c.List({"3 0"});
    c.window.Select({0});
    c.session.ListViewDblClick();
    QCOMPARE(c.Sent(), Lines{"retr 3"});
    QCOMPARE(c.window.progressMax, 0);
    c.Server("+OK");
    c.Server("abc");
    QCOMPARE(c.window.progressPosition, 0);
    QCOMPARE(c.window.progressHint, std::string("%100"));
    c.Server(".");
    QCOMPARE(c.window.status, std::string("Done"));
    QCOMPARE(c.window.readers[0].lines, Lines{"abc"});
}

void TestSessionRetrieve::unreadableSizeSendsNothing()
{
    Conversation c;
    c.List({"7"});
    c.window.Select({0});
    QVERIFY_THROWS_EXCEPTION(EConvertError, c.session.ButtonReadClick());
    QCOMPARE(c.window.status, std::string("Retrieving message 7..."));
    QVERIFY(c.window.readers.empty());
    QVERIFY(c.Sent().empty());
    QCOMPARE(c.Op(), opIdle);
}

void TestSessionRetrieve::refusedRetrLeavesReaderHidden()
{
    Conversation c;
    c.List({"1 100"});
    c.window.Select({0});
    c.session.ButtonReadClick();
    c.Server("-ERR no such message");
    QCOMPARE(c.window.log.back(), std::string("<Server> -ERR no such message"));
    QCOMPARE(c.Op(), opRetr);
    c.Ticks(60);
    QCOMPARE(c.window.status, std::string("Error - Server response timed out"));
    QCOMPARE(c.window.readers.size(), std::size_t{1});
    QVERIFY(!c.window.readers[0].shown);
}

void TestSessionRetrieve::disconnectionMidMessageKeepsLines()
{
    Conversation c;
    c.List({"1 100"});
    c.window.Select({0});
    c.session.ButtonReadClick();
    c.Server("+OK");
    c.Server("line one");
    c.net.Deliver("line t");
    c.session.Disconnect();
    QCOMPARE(c.window.readers[0].lines, Lines{"line one"});
    QCOMPARE(c.Op(), opIdle);
    QVERIFY(!c.session.State().Connected);
    QCOMPARE(c.window.status, std::string("Disconnected"));
}

QTEST_APPLESS_MAIN(TestSessionRetrieve)
#include "tst_session_retrieve.moc"
