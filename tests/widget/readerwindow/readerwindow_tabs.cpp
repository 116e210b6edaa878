// A reader window's two tabs, driven through the main window: "Message" (the default) shows
// the message as a person reads it once it is complete, "Source" shows it as received; find
// searches the tab shown, the choice of tab carries to the next reader and into the settings
// file, and a window closed while its message is being read is left alone, its reading
// cancelled.
#include "FakeServerWindow.h"
#include "TestClasses.h"
#include "reading/BackgroundReading.h"
#include "textview/PlainTextView.h"
#include "ui/reader/ReadableView.h"
#include "ui/reader/ReaderWindow.h"

#include <QAccessible>
#include <QFile>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSemaphore>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTreeView>
#include <QTest>
#include <QSignalSpy>

using namespace vellmo::test;

namespace {

// A multipart message as the server sends it, line by line: a KOI8-R sender, a UTF-8
// subject, quoted-printable text and a base64 attachment.
const QByteArrayList kMultipart = {
    "From: =?KOI8-R?B?8NLJ18XU?= <p@example.org>",
    "To: Bob <bob@example.org>",
    "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=",
    "Date: Mon, 6 Jan 2025 09:15:00 +0100",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"b\"",
    "",
    "--b",
    "Content-Type: text/plain; charset=UTF-8",
    "Content-Transfer-Encoding: quoted-printable",
    "",
    "Hallo S=C3=BC=C3=9Fe,",
    "zweite Zeile",
    "--b",
    "Content-Type: text/plain; name=\"notes.txt\"",
    "Content-Disposition: attachment; filename=\"notes.txt\"",
    "Content-Transfer-Encoding: base64",
    "",
    "b25lCnR3bwo=",
    "--b--",
};

class TabsMailbox : public FakeServerWindow {
public:
    explicit TabsMailbox(const QByteArray &ini = {}, const QString &iniPath = {}) : FakeServerWindow(ini, iniPath)
    {
        list({"1 1000", "2 1000"});
    }

    // Reads the message of the row whole and waits until its Message tab shows it.
    ReaderWindow *readWhole(int row)
    {
        ReaderWindow *reader = readMessage(row, kMultipart);
        if (!QTest::qWaitFor([reader] { return reader->isRead(); }))
            qWarning("the message was not read");
        return reader;
    }
};

QString labelText(const ReaderWindow *reader, const char *name)
{
    return reader->findChild<QLabel *>(QLatin1String(name))->text();
}

QStringList tabNames(const ReaderWindow *reader)
{
    QStringList names;
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(reader->findChild<QTabBar *>());
    for (int i = 0; i < bar->childCount(); ++i) {
        if (bar->child(i)->role() == QAccessible::PageTab)
            names << bar->child(i)->text(QAccessible::Name);
    }
    return names;
}

// A message whose text at the bottom lies under 70 multiparts, deeper than the Message tab
// shows.
QByteArrayList deeplyNestedLines()
{
    QByteArrayList lines{"Subject: deep", "MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"d0\"", ""};
    constexpr int depth = 70;
    for (int level = 1; level <= depth; ++level) {
        lines << "--d" + QByteArray::number(level - 1)
              << "Content-Type: multipart/mixed; boundary=\"d" + QByteArray::number(level) + "\"" << "";
    }
    lines << "--d" + QByteArray::number(depth) << "Content-Type: text/plain" << "" << "at the bottom";
    for (int level = depth; level >= 0; --level)
        lines << "--d" + QByteArray::number(level) + "--";
    return lines;
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestReaderTabs : public QObject {
    Q_OBJECT

private slots:
    void opensOnTheMessageAsAPersonReadsIt();
    void sourceIsTheMessageAsReceived();
    void partsNestedTooDeeplyAreOnTheSourceTab();
    void sourceKeptExactly_data();
    void sourceKeptExactly();
    void plainTextSharedWithTheSource_data();
    void plainTextSharedWithTheSource();
    void findSearchesTheTabShown_data();
    void findSearchesTheTabShown();
    void wrappingAndFontForBothTabs();
    void tabChoiceCarriesToTheNextReaderAndIsKept();
    void closedWhileBeingReadIsLeftAlone();
    void closedBeforeItsReadingRunsCancelsIt();
    void quittingCancelsReadings();
    void readingKeptForAnOpenWindow();
};

void TestReaderTabs::opensOnTheMessageAsAPersonReadsIt()
{
    TabsMailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    for (const QByteArray &line : kMultipart)
        box.server(line);
    // Nothing is read while the message is still arriving: a note says so.
    QVERIFY(!reader->isRead());
    QVERIFY(reader->readableView()->textView()->toPlainText().isEmpty());
    const QLabel *note = reader->findChild<QLabel *>(QStringLiteral("readableNote"));
    QCOMPARE(note->text(), QStringLiteral("Receiving the message..."));
    QVERIFY(note->isVisible());
    // A screen reader hears the note's name and what it says.
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(const_cast<QLabel *>(note));
    QVERIFY(heard);
    QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("Message Status"));
    QCOMPARE(heard->text(QAccessible::Description), QStringLiteral("Receiving the message..."));
    QVERIFY(!reader->findChild<QLabel *>(QStringLiteral("fromValue"))->isVisible());
    QSignalSpy read(reader, &ReaderWindow::messageRead);
    box.server(".");
    QCOMPARE(note->text(), QStringLiteral("Reading the message..."));
    QVERIFY(read.wait());
    QVERIFY(!note->isVisible());

    QVERIFY(!reader->showingSource());
    QCOMPARE(tabNames(reader), (QStringList{"Message", "Source"}));
    QCOMPARE(labelText(reader, "fromValue"), QStringLiteral("Привет <p@example.org>"));
    QCOMPARE(labelText(reader, "subjectValue"), QStringLiteral("Grüße"));
    QCOMPARE(reader->readableView()->textView()->toPlainText(), QStringLiteral("Hallo Süße,\nzweite Zeile"));
    const QAbstractItemModel *attachments = reader->readableView()->attachmentList()->model();
    QCOMPARE(attachments->rowCount(), 1);
    QCOMPARE(attachments->index(0, 0).data().toString(), QStringLiteral("notes.txt"));
    QCOMPARE(reader->readableView()->message().attachments[0].content, QByteArray("one\ntwo\n"));
    QCOMPARE(reader->focusProxy(), reader->readableView()->textView());
}

void TestReaderTabs::sourceIsTheMessageAsReceived()
{
    TabsMailbox box;
    ReaderWindow *reader = box.readWhole(0);
    QVERIFY(reader->isRead());
    QCOMPARE(reader->source(), kMultipart.join("\r\n") + "\r\n");
    QTest::keyClick(reader, Qt::Key_U, Qt::ControlModifier);
    QVERIFY(reader->showingSource());
    QCOMPARE(reader->focusProxy(), reader->view());
    QCOMPARE(reader->view()->toPlainText(), QString::fromLatin1(kMultipart.join('\n')));
    QTest::keyClick(reader, Qt::Key_U, Qt::ControlModifier);
    QVERIFY(!reader->showingSource());
}

// The Message tab says that parts were left out, and the Source tab it points to has them.
void TestReaderTabs::partsNestedTooDeeplyAreOnTheSourceTab()
{
    TabsMailbox box;
    ReaderWindow *reader = box.readMessage(0, deeplyNestedLines());
    QVERIFY(QTest::qWaitFor([reader] { return reader->isRead(); }));
    const QLabel *note = reader->findChild<QLabel *>(QStringLiteral("hiddenPartsNote"));
    QVERIFY(note);
    QVERIFY(note->isVisible());
    QVERIFY(note->text().contains(u"the Source tab has the whole message"_qs));
    QVERIFY(!reader->readableView()->textView()->toPlainText().contains(u"at the bottom"_qs));
    QCOMPARE(tabNames(reader), (QStringList{"Message", "Source"}));
    QTest::keyClick(reader, Qt::Key_U, Qt::ControlModifier);
    QVERIFY(reader->showingSource());
    QVERIFY(reader->view()->toPlainText().contains(u"\nat the bottom\n"_qs));

    // A whole message has no note.
    ReaderWindow *whole = box.readWhole(1);
    QVERIFY(whole->isRead());
    QVERIFY(!whole->findChild<QLabel *>(QStringLiteral("hiddenPartsNote"))->isVisible());
}

// Lines of plain text are kept once, in the source view; from the first line that the view
// shows otherwise, the lines as received are kept beside it. Either way the source comes back
// byte for byte, in one arrival or in many, and is what the Message tab reads.
void TestReaderTabs::sourceKeptExactly_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<bool>("together"); // in one arrival, else one arrival a line
    QTest::addColumn<QString>("lastText");
    const QByteArrayList plain{"Subject: a", "", "text\twith a tab", "  ", "last"};
    const QByteArrayList utf8{"Subject: b", "Content-Type: text/plain; charset=UTF-8", "", "first",
                              "Gr\xC3\xBC\xC3\x9F" "e", "last"};
    const QByteArrayList latin1First{"Subject: \xE4", "", "x", "last"};
    const QByteArrayList control{"Subject: c", "", "bell \x07 here", "last"};
    QTest::newRow("plain") << plain << false << "last";
    QTest::newRow("plain-one-arrival") << plain << true << "last";
    QTest::newRow("utf8-in-a-later-arrival") << utf8 << false << "last";
    QTest::newRow("utf8-in-the-same-arrival") << utf8 << true << "last";
    QTest::newRow("latin1-first-line") << latin1First << false << "last";
    QTest::newRow("control-character") << control << false << "last";
    QTest::newRow("nothing") << QByteArrayList{} << false << "";
}

void TestReaderTabs::sourceKeptExactly()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(bool, together);
    QFETCH(QString, lastText);
    TabsMailbox box;
    ReaderWindow *reader = box.read(0);
    box.server("+OK");
    if (together)
        box.net.deliver(lines.join("\r\n") + "\r\n");
    else
        for (const QByteArray &line : lines)
            box.server(line);
    QByteArray expected = lines.join("\r\n");
    if (!lines.isEmpty())
        expected += "\r\n";
    QCOMPARE(reader->source(), expected);
    box.server(".");
    QVERIFY(QTest::qWaitFor([reader] { return reader->isRead(); }));
    QCOMPARE(reader->source(), expected);
    QCOMPARE(reader->view()->lineCount(), lines.size());
    QCOMPARE(reader->readableView()->textView()->toPlainText().split(QLatin1Char('\n')).last(), lastText);
}

// A message of one plain text part whose lines the source view holds as they came: the
// Message tab shows its lines after the header, the same lines rather than a copy of them.
// Any other message is read whole.
void TestReaderTabs::plainTextSharedWithTheSource_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shared");
    QTest::newRow("plain") << QByteArrayList{"Subject: a", "", "first", "\tsecond", "", ". last"}
                           << "first\n\tsecond\n\n. last" << true;
    QTest::newRow("plain-ending-in-an-empty-line") << QByteArrayList{"Subject: a", "", "only", ""} << "only\n" << true;
    QTest::newRow("quoted-printable")
        << QByteArrayList{"Subject: q", "Content-Transfer-Encoding: quoted-printable", "", "a=3Db", "last"}
        << "a=b\nlast" << false;
    QTest::newRow("utf-7") << QByteArrayList{"Subject: u", "Content-Type: text/plain; charset=utf-7", "", "+AGE-"}
                           << "a" << false;
    QTest::newRow("header-only") << QByteArrayList{"Subject: h", ""} << "" << false;
    QTest::newRow("no-blank-line") << QByteArrayList{"Subject: h", "X-Other: y"} << "" << false;
}

void TestReaderTabs::plainTextSharedWithTheSource()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QString, text);
    QFETCH(bool, shared);
    TabsMailbox box;
    ReaderWindow *reader = box.readMessage(0, lines);
    QVERIFY(QTest::qWaitFor([reader] { return reader->isRead(); }));
    const PlainTextLines &shown = reader->readableView()->textView()->textLines();
    QCOMPARE(shown.text(), text);
    const QByteArrayView source = reader->view()->textLines().latin1();
    const QByteArrayView readable = shown.latin1();
    QCOMPARE(readable.data() >= source.data() && readable.data() < source.data() + source.size(), shared);
    QCOMPARE(reader->source(), lines.join("\r\n") + "\r\n");
}

void TestReaderTabs::findSearchesTheTabShown_data()
{
    QTest::addColumn<bool>("source");
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("found");
    QTest::newRow("message-decoded") << false << QStringLiteral("Süße") << true;
    QTest::newRow("message-not-encoded") << false << QStringLiteral("S=C3=BC") << false;
    QTest::newRow("source-encoded") << true << QStringLiteral("S=C3=BC") << true;
    QTest::newRow("source-not-decoded") << true << QStringLiteral("Süße") << false;
}

void TestReaderTabs::findSearchesTheTabShown()
{
    QFETCH(bool, source);
    QFETCH(QString, what);
    QFETCH(bool, found);
    TabsMailbox box;
    ReaderWindow *reader = box.readWhole(0);
    reader->setShowingSource(source);
    reader->openFind();
    auto *field = reader->findChild<QLineEdit *>(QStringLiteral("findEdit"));
    field->setText(what);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(labelText(reader, "findStatus"), found ? QString() : QStringLiteral("Not found"));
    PlainTextView *view = source ? reader->view() : reader->readableView()->textView();
    QCOMPARE(view->selectedText(), found ? what : QString());
}

void TestReaderTabs::wrappingAndFontForBothTabs()
{
    TabsMailbox box;
    ReaderWindow *reader = box.readWhole(0);
    PlainTextView *text = reader->readableView()->textView();
    QVERIFY(text->wrapping());
    reader->setWrapping(false);
    QVERIFY(!text->wrapping());
    QVERIFY(!reader->view()->wrapping());
    QCOMPARE(text->contextMenuPolicy(), Qt::CustomContextMenu);
    // The font chosen in either tab is the font of both.
    box.answer([](QDialog *dialog) {
        if (auto *fonts = qobject_cast<QFontDialog *>(dialog)) {
            QFont font = fonts->currentFont();
            font.setPointSize(23);
            fonts->setCurrentFont(font);
        }
        dialog->accept();
    });
    reader->chooseFont();
    QCOMPARE(text->font().pointSize(), 23);
    QCOMPARE(reader->view()->font().pointSize(), 23);
}

void TestReaderTabs::tabChoiceCarriesToTheNextReaderAndIsKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vellmo.ini"));
    {
        TabsMailbox box({}, path);
        QVERIFY(!box.form->readersShowSource());
        ReaderWindow *first = box.readWhole(0);
        first->findChild<QTabWidget *>()->setCurrentIndex(1);
        QVERIFY(box.form->readersShowSource());
        ReaderWindow *second = box.read(1);
        QVERIFY(second->showingSource());
        box.server("+OK");
        box.server(".");
        QVERIFY(box.form->close());
    }
    QVERIFY2(fileContent(path).contains("\nsourceview=1"), fileContent(path).constData());
    TabsMailbox again({}, path);
    QVERIFY(again.form->readersShowSource());
}

void TestReaderTabs::closedWhileBeingReadIsLeftAlone()
{
    TabsMailbox box;
    ReaderWindow *reader = box.readMessage(0, kMultipart);
    const QPointer<ReaderWindow> alive(reader);
    QVERIFY(reader->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
    // What was read for it arrives after the window is gone, and is dropped.
    QVERIFY(readingPool()->waitForDone());
    QCoreApplication::sendPostedEvents();
    QVERIFY(box.readers().isEmpty());
}

namespace {

// Keeps every thread of the reading pool busy until release() (or the end of the scope), so
// that a reading started meanwhile waits for its turn.
class BusyReadingPool {
public:
    BusyReadingPool() : count(readingPool()->maxThreadCount())
    {
        for (int i = 0; i < count; ++i)
            readingPool()->start([this] { held.acquire(); });
    }
    ~BusyReadingPool() { release(); }
    BusyReadingPool(const BusyReadingPool &) = delete;
    BusyReadingPool &operator=(const BusyReadingPool &) = delete;

    void release()
    {
        held.release(count);
        count = 0;
    }

private:
    QSemaphore held;
    int count;
};

QByteArrayList manyAmpersands()
{
    QByteArrayList message = {"Subject: many ampersands", "Content-Type: text/html", ""};
    for (int i = 0; i < 200; ++i)
        message << QByteArray(500, '&');
    return message;
}

} // namespace

// The window goes before its reading has its turn: the reading is cancelled and ends without
// reading the message.
void TestReaderTabs::closedBeforeItsReadingRunsCancelsIt()
{
    TabsMailbox box;
    BusyReadingPool busy;
    const int cancelledBefore = cancelledReadings();
    ReaderWindow *reader = box.readMessage(0, manyAmpersands());
    const QPointer<ReaderWindow> alive(reader);
    QVERIFY(reader->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);

    busy.release();
    QVERIFY(readingPool()->waitForDone());
    QCOMPARE(cancelledReadings(), cancelledBefore + 1);
    QCoreApplication::sendPostedEvents();
    QVERIFY(box.readers().isEmpty());
}

// The application about to quit cancels the readings in progress: the windows are not shown
// what was read.
void TestReaderTabs::quittingCancelsReadings()
{
    TabsMailbox box;
    BusyReadingPool busy;
    const int cancelledBefore = cancelledReadings();
    ReaderWindow *reader = box.readMessage(0, manyAmpersands());
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));

    busy.release();
    QVERIFY(readingPool()->waitForDone());
    QCOMPARE(cancelledReadings(), cancelledBefore + 1);
    QCoreApplication::sendPostedEvents();
    QVERIFY(!reader->isRead());
}

// A window that stays gets its message read: nothing is cancelled.
void TestReaderTabs::readingKeptForAnOpenWindow()
{
    TabsMailbox box;
    const int cancelledBefore = cancelledReadings();
    ReaderWindow *reader = box.readWhole(0);
    QVERIFY(reader->isRead());
    QCOMPARE(cancelledReadings(), cancelledBefore);
}

VELLMO_TEST_CLASS(TestReaderTabs);
#include "readerwindow_tabs.moc"
