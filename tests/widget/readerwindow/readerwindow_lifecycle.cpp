// Reader windows through the main window: one per read, created hidden, shown when the server
// accepts, kept open while the message arrives, freed once closed (also by Esc or Ctrl+W), and
// none left behind when the server refuses or falls silent; a second Read of a message whose
// reader is open raises that reader instead of retrieving the message again.
#include "ReaderWindowTests.h"
#include "TestClasses.h"

#include <QPointer>
#include <QTest>

using namespace vellmo::test;
using namespace vellmo::test::readerwindow;

class TestReaderWindowLifecycle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void createdHiddenShownOnAccept();
    void closeRefusedWhileReceivingThenFreed();
    void earlierReaderClosesWhileNewerReceives();
    void cutShortKeepsLinesAndAllowsClose_data();
    void cutShortKeepsLinesAndAllowsClose();
    void timeOutBeforeAcceptLeavesNoWindow();
    void refusedReadLeavesNoWindow();
    void twoReadsTwoWindows();
    void keysClose_data();
    void keysClose();
    void secondReadRaisesTheReader_data();
    void secondReadRaisesTheReader();
    void numbersForgottenWithTheListing();
};

void TestReaderWindowLifecycle::initTestCase()
{
    // Reader windows close and are freed throughout these tests. By default, Qt quits when the
    // last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestReaderWindowLifecycle::createdHiddenShownOnAccept()
{
    Mailbox box;
    QCOMPARE(box.readers().size(), 0);
    QVERIFY(!box.form->latestReader());
    // read takes a list row. Row 1 sends "retr 2" because message numbers start at 1.
    ReaderWindow *reader = box.read(1);
    QCOMPARE(box.sent(), QByteArrayList{"retr 2"});
    QVERIFY(reader);
    QCOMPARE(box.readers(), QList<ReaderWindow *>{reader});
    // The window exists, but stays hidden until the server answers.
    QVERIFY(!reader->isVisible());
    QCOMPARE(reader->windowTitle(), QStringLiteral("Message 2"));
    QCOMPARE(reader->number(), 2u);
    // The reader is a child of the main form, so it is owned by it, yet it is a separate,
    // non-modal top-level window.
    QCOMPARE(reader->parentWidget(), box.form.get());
    QVERIFY(reader->isWindow());
    QVERIFY(!reader->isModal());

    box.server("+OK");
    QVERIFY(reader->isVisible());
    QVERIFY(reader->isReceiving());
    // The "+OK" status line is not a message line, so the count starts at 0.
    QCOMPARE(reader->lineCount(), 0);
}

void TestReaderWindowLifecycle::closeRefusedWhileReceivingThenFreed()
{
    Mailbox box;
    ReaderWindow *reader = box.read(0);
    const QPointer<ReaderWindow> alive(reader);
    box.server("+OK");
    box.server("Subject: hi");
    QVERIFY(reader->isVisible());
    const QString status = box.status();
    // close() returns false while the message is still arriving, and the window stays open.
    QVERIFY(!reader->close());
    runDeferredDeletes();
    QVERIFY(alive);
    QVERIFY(reader->isVisible());
    QCOMPARE(box.status(), status);
    // A refused close leaves both the status and the retrieval untouched.
    QCOMPARE(box.session().phase(), vellmo::Phase::Retrieving);

    box.server("more");
    box.server(".");
    QCOMPARE(box.status(), QStringLiteral("Done"));
    // The terminating "." is not shown as a line.
    QCOMPARE(viewLines(reader), (QStringList{"Subject: hi", "more"}));
    QVERIFY(reader->close());
    QVERIFY(!reader->isVisible());
    runDeferredDeletes();
    QVERIFY(alive.isNull());
    QCOMPARE(box.readers().size(), 0);
    // Freeing the reader removes it from the form's list of readers and clears the form's latest
    // reader.
    QVERIFY(!box.form->latestReader());
}

void TestReaderWindowLifecycle::earlierReaderClosesWhileNewerReceives()
{
    Mailbox box;
    ReaderWindow *first = box.readMessage(0, {"one"});
    const QPointer<ReaderWindow> firstAlive(first);
    ReaderWindow *second = box.read(1);
    QVERIFY(first != second);
    box.server("+OK");
    box.server("two");
    QCOMPARE(box.session().phase(), vellmo::Phase::Retrieving);
    // The finished reader closes, while the newer one refuses because it is still receiving.
    QVERIFY(first->close());
    QVERIFY(!second->close());
    QVERIFY(second->isVisible());
    runDeferredDeletes();
    QVERIFY(firstAlive.isNull());
    QCOMPARE(box.readers(), QList<ReaderWindow *>{second});
    // The newer one goes on receiving.
    box.server("three");
    box.server(".");
    QCOMPARE(viewLines(second), (QStringList{"two", "three"}));
}

void TestReaderWindowLifecycle::cutShortKeepsLinesAndAllowsClose_data()
{
    QTest::addColumn<QString>("cut");
    QTest::addColumn<QString>("status");
    // Each row names a way the transfer is cut short and the status shown afterwards.
    QTest::newRow("time-out") << "time-out" << "Error - Server response timed out";
    QTest::newRow("server-closes") << "server-closes" << "Connection closed by host";
    QTest::newRow("user-disconnects") << "user-disconnects" << "Disconnected";
}

void TestReaderWindowLifecycle::cutShortKeepsLinesAndAllowsClose()
{
    QFETCH(QString, cut);
    QFETCH(QString, status);
    Mailbox box;
    ReaderWindow *reader = box.read(2);
    const QPointer<ReaderWindow> alive(reader);
    box.server("+OK");
    box.server("first");
    box.server("second");
    if (cut == QLatin1String("time-out")) {
        // 60 ticks reach the server response time-out.
        box.ticks(60);
    } else if (cut == QLatin1String("server-closes")) {
        box.net.closeByServer();
    } else {
        // While connected, the connect button disconnects.
        box.click("connectButton");
    }
    QCOMPARE(box.status(), status);
    QCOMPARE(viewLines(reader), (QStringList{"first", "second"}));
    QVERIFY(reader->isVisible());
    // Once the transfer is cut, the reader stops receiving, which is what allows the close below.
    QVERIFY(!reader->isReceiving());
    // A late rest of the message adds nothing.
    box.server("late");
    QCOMPARE(viewLines(reader), (QStringList{"first", "second"}));
    QVERIFY(reader->close());
    runDeferredDeletes();
    QVERIFY(alive.isNull());
}

void TestReaderWindowLifecycle::timeOutBeforeAcceptLeavesNoWindow()
{
    Mailbox box;
    // The reader is held only through a QPointer, because the time-out deletes the never-shown
    // window.
    const QPointer<ReaderWindow> reader(box.read(0));
    QVERIFY(reader);
    box.ticks(60);
    QCOMPARE(box.status(), QStringLiteral("Error - Server response timed out"));
    runDeferredDeletes();
    QVERIFY(reader.isNull());
    QCOMPARE(box.readers().size(), 0);
    // The reply that comes after its time-out opens nothing.
    box.server("+OK");
    box.server("text");
    box.server(".");
    runDeferredDeletes();
    // Deferred deletions are run again, so a window opened by the late reply and then dropped
    // would still be caught.
    QCOMPARE(box.readers().size(), 0);
}

void TestReaderWindowLifecycle::refusedReadLeavesNoWindow()
{
    Mailbox box;
    const QPointer<ReaderWindow> reader(box.read(0));
    QVERIFY(reader);
    QVERIFY(!reader->isVisible());
    box.server("-ERR no such message");
    QCOMPARE(box.status(), QStringLiteral("Error - <Server> -ERR no such message"));
    // At this point the refused reader may already be deleted, or may still exist but be hidden;
    // either is accepted.
    QVERIFY(!reader || !reader->isVisible());
    runDeferredDeletes();
    QVERIFY(reader.isNull());
    QCOMPARE(box.readers().size(), 0);
    // The next read opens a window as usual.
    ReaderWindow *next = box.readMessage(1, {"two"});
    QCOMPARE(box.readers(), QList<ReaderWindow *>{next});
    QVERIFY(next->isVisible());
}

void TestReaderWindowLifecycle::twoReadsTwoWindows()
{
    Mailbox box;
    ReaderWindow *first = box.readMessage(0, {"one"});
    ReaderWindow *second = box.readMessage(2, {"three"});
    QVERIFY(first != second);
    QCOMPARE(box.readers(), (QList<ReaderWindow *>{first, second}));
    // The form's latest reader is the one opened most recently.
    QCOMPARE(box.form->latestReader(), second);
    QCOMPARE(first->windowTitle(), QStringLiteral("Message 1"));
    QCOMPARE(second->windowTitle(), QStringLiteral("Message 3"));
    QVERIFY(first->isVisible() && second->isVisible());
    QCOMPARE(viewLines(first), QStringList{"one"});
    QCOMPARE(viewLines(second), QStringList{"three"});
}

void TestReaderWindowLifecycle::keysClose_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("receiving");
    // Esc and Ctrl+W close a finished reader. The last two rows expect both keys to be refused
    // while the message is arriving.
    QTest::newRow("esc") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
    QTest::newRow("ctrl-w") << int(Qt::Key_W) << int(Qt::ControlModifier) << false;
    QTest::newRow("esc-refused-while-receiving") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
    QTest::newRow("ctrl-w-refused-while-receiving") << int(Qt::Key_W) << int(Qt::ControlModifier) << true;
}

void TestReaderWindowLifecycle::keysClose()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, receiving);
    Mailbox box;
    // When receiving, only "+OK" and one line are sent below, so the transfer stays open.
    ReaderWindow *reader = receiving ? box.read(0) : box.readMessage(0, {"one", "two"});
    if (receiving) {
        box.server("+OK");
        box.server("one");
    }
    const QPointer<ReaderWindow> alive(reader);
    reader->activateWindow();
    QTRY_VERIFY(reader->isActiveWindow());
    reader->view()->setFocus();
    // The data columns are ints, so they are cast back to a key and modifiers here.
    QTest::keyClick(reader->view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    runDeferredDeletes();
    // The reader is deleted exactly when it was not receiving.
    QCOMPARE(alive.isNull(), !receiving);
    if (receiving) {
        QVERIFY(reader->isVisible());
        QCOMPARE(box.session().phase(), vellmo::Phase::Retrieving);
    }
}

void TestReaderWindowLifecycle::secondReadRaisesTheReader_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("read-button") << "read";
    QTest::newRow("double-click") << "double-click";
    QTest::newRow("enter") << "enter";
}

// A second Read of a message whose reader is open brings that reader forward: no command
// goes out, no second window opens.
void TestReaderWindowLifecycle::secondReadRaisesTheReader()
{
    QFETCH(QString, how);
    Mailbox box;
    ReaderWindow *reader = readWhole(box, 1, shortMessage("two"));
    box.form->activateWindow();
    QTRY_VERIFY(box.form->isActiveWindow());
    // The selection returns to the message that is already open.
    box.selectRows({1});
    if (how == QLatin1String("read"))
        box.click("readButton");
    else if (how == QLatin1String("double-click"))
        box.doubleClickRow(1);
    else
        QTest::keyClick(box.list(), Qt::Key_Return);
    // No command is recorded as sent, so the message is not retrieved again.
    QCOMPARE(box.sent(), QByteArrayList{});
    QCOMPARE(box.readers(), QList<ReaderWindow *>{reader});
    // The existing reader is raised and becomes the active window.
    QTRY_VERIFY(reader->isActiveWindow());
    // Another message still opens a reader of its own.
    box.selectRows({2});
    box.click("readButton");
    // A different row still sends its own command: row 2 is message 3.
    QCOMPARE(box.sent(), QByteArrayList{"retr 3"});
}

// Numbers hold for one listing: after the connection ends and the messages are listed anew,
// Read retrieves the message again, though the old reader is still open.
void TestReaderWindowLifecycle::numbersForgottenWithTheListing()
{
    Mailbox box;
    ReaderWindow *reader = readWhole(box, 0, shortMessage("one"));
    box.net.closeByServer();
    box.list({"1 1000", "2 1000"});
    QVERIFY(reader->isVisible());
    // The old reader stays open, but its Delete and Next Message actions are disabled once a new
    // listing replaces the numbers.
    QVERIFY(!enabled(reader, QStringLiteral("Delete")));
    QVERIFY(!enabled(reader, QStringLiteral("Next Message")));
    ReaderWindow *again = box.read(0);
    // "retr 1" goes out even though a reader showing message 1 is still open.
    QCOMPARE(box.sent(), QByteArrayList{"retr 1"});
    QVERIFY(again != reader);
}

VELLMO_TEST_CLASS(TestReaderWindowLifecycle);

#include "readerwindow_lifecycle.moc"
