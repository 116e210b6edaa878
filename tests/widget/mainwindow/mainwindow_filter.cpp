// The filter above the main window's message list, as a user meets it: the field found by its
// name, words typed into it narrowing the list and the count beside it, letter case and
// accents aside; Esc and Ctrl+F; Read, Delete and Ctrl+A acting on the rows shown; headers
// that arrive, sorts and deletions keeping the filter applied.
#include "FakeServerWindow.h"
#include "TestClasses.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace vellmo::test;

namespace {

// Four messages: number, sender and subject as the server's tops give them.
const QList<QByteArrayList> kFilterHeaders{
    {"From: Alice =?UTF-8?Q?M=C3=BCller?= <alice@example.org>", "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?="},
    {"From: bob@example.org", "Subject: Meeting notes"},
    {"From: =?UTF-8?Q?Zo=C3=AB?= Adams <zoe@example.org>", "Subject: Re: meeting"},
    {"From: Carol <carol@example.org>", "Subject: Invoice"},
};

// Lists messages with "Get Headers" ticked and answers their tops with these header lines.
void listFilterable(FakeServerWindow &w, const QList<QByteArrayList> &headers = kFilterHeaders)
{
    QByteArrayList sizes;
    for (qsizetype n = 1; n <= headers.size(); ++n)
        sizes << QByteArray::number(n) + " 100";
    w.listWithHeaders(sizes, headers);
    QVERIFY(!w.session().isBusy());
}

// The control a screen reader names so.
template <typename T>
T *named(FakeServerWindow &w, const QString &name)
{
    for (T *widget : w.form->findChildren<T *>()) {
        if (accessibleName(widget) == name)
            return widget;
    }
    qFatal("no control named %s", qPrintable(name));
}

QLineEdit *filterField(FakeServerWindow &w)
{
    return named<QLineEdit>(w, QStringLiteral("Filter"));
}

// What the count beside the field says; empty while it is hidden.
QString shownCount(FakeServerWindow &w)
{
    auto *label = named<QLabel>(w, QStringLiteral("Shown"));
    return label->isVisible() ? label->text() : QString();
}

// Types the text into the field, a key for each character.
void typeFilter(FakeServerWindow &w, const QString &text)
{
    QLineEdit *field = filterField(w);
    field->setFocus();
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(field, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

class TestMainWindowFilter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void theField();
    void narrowsAndCounts_data();
    void narrowsAndCounts();
    void escapeClears();
    void ctrlFGoesToTheField();
    void actsOnShownRows_data();
    void actsOnShownRows();
    void headersArrivingLater();
    void sortKeepsTheFilter();
};

void TestMainWindowFilter::initTestCase()
{
    // Closing a window in a test must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestMainWindowFilter::theField()
{
    FakeServerWindow w;
    QLineEdit *field = filterField(w);
    QCOMPARE(field->placeholderText(), QStringLiteral("Filter"));
    QVERIFY(field->isVisible());
    // Above the list.
    QVERIFY(field->mapTo(w.form.get(), QPoint()).y() < w.list()->mapTo(w.form.get(), QPoint()).y());
    QCOMPARE(shownCount(w), QString());
    // Its clear button is there while it holds text, and empties it.
    auto *clear = named<QAbstractButton>(w, QStringLiteral("Clear"));
    QVERIFY(!clear->isVisible());
    typeFilter(w, QStringLiteral("x"));
    QVERIFY(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(field->text(), QString());
}

void TestMainWindowFilter::narrowsAndCounts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("count");
    QTest::newRow("subject-word") << "meeting" << QStringList{"2", "3"} << "2 of 4";
    QTest::newRow("letter-case-aside") << "MEETING" << QStringList{"2", "3"} << "2 of 4";
    QTest::newRow("accents-aside") << "koln" << QStringList{"1"} << "1 of 4";
    QTest::newRow("accents-typed") << QStringLiteral("M\u00FCLLER") << QStringList{"1"} << "1 of 4";
    QTest::newRow("every-word-must-match") << "meeting zoe" << QStringList{"3"} << "1 of 4";
    QTest::newRow("sender-and-subject-each-count") << "alice invoice" << QStringList{} << "0 of 4";
    QTest::newRow("a-part-of-a-word") << "arol" << QStringList{"4"} << "1 of 4";
    QTest::newRow("address") << "example.org" << QStringList{"1", "2", "3", "4"} << "4 of 4";
    QTest::newRow("blanks-alone-filter-nothing") << "   " << QStringList{"1", "2", "3", "4"} << "";
}

void TestMainWindowFilter::narrowsAndCounts()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, numbers);
    QFETCH(QString, count);
    FakeServerWindow w;
    listFilterable(w);
    typeFilter(w, typed);
    QCOMPARE(w.column(0), numbers);
    QCOMPARE(shownCount(w), count);
    // The other columns show as they do unfiltered.
    if (!numbers.isEmpty() && numbers.first() == QLatin1String("1"))
        QCOMPARE(w.column(2).first(), QStringLiteral("Alice M\u00FCller <alice@example.org>"));
}

void TestMainWindowFilter::escapeClears()
{
    FakeServerWindow w;
    listFilterable(w);
    typeFilter(w, QStringLiteral("meeting"));
    w.clickRow(1); // message 3
    QLineEdit *field = filterField(w);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    // Cleared, and nothing else: the window's Esc rule would disconnect.
    QCOMPARE(field->text(), QString());
    QVERIFY(w.session().isConnected());
    QCOMPARE(w.column(0), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(shownCount(w), QString());
    // The message selected stays selected, and Read reads it.
    QCOMPARE(w.selectedRows(), QList<int>{2});
    w.click("readButton");
    QCOMPARE(w.sent(), QByteArrayList{"retr 3"});
    w.server("+OK");
    w.server(".");

    // In the empty field Esc is the window's again.
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!w.session().isConnected());
}

void TestMainWindowFilter::ctrlFGoesToTheField()
{
    FakeServerWindow w;
    listFilterable(w);
    typeFilter(w, QStringLiteral("bob"));
    w.list()->setFocus();
    QTest::keyClick(w.list(), Qt::Key_F, Qt::ControlModifier);
    QLineEdit *field = filterField(w);
    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->selectedText(), QStringLiteral("bob"));
    // Typing replaces the text.
    QTest::keyClicks(field, QStringLiteral("carol"));
    QCOMPARE(w.column(0), QStringList{"4"});
}

void TestMainWindowFilter::actsOnShownRows_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("ctrl-a-then-delete-key") << "ctrl-a";
    QTest::newRow("selected-before-filtering") << "before";
}

void TestMainWindowFilter::actsOnShownRows()
{
    QFETCH(QString, how);
    FakeServerWindow w;
    listFilterable(w);
    if (how == QLatin1String("before"))
        w.selectRows({0, 1, 2, 3});
    typeFilter(w, QStringLiteral("meeting"));
    if (how == QLatin1String("ctrl-a")) {
        w.list()->setFocus();
        QTest::keyClick(w.list(), Qt::Key_A, Qt::ControlModifier);
    }
    QCOMPARE(w.selectedRows(), (QList<int>{0, 1}));
    w.list()->setFocus();
    QTest::keyClick(w.list(), Qt::Key_Delete);
    // One dele at a time: the server here offers no pipelining.
    QCOMPARE(w.sent(), QByteArrayList{"dele 2"});
    QCOMPARE(w.status(), QStringLiteral("Deleting 2 messages..."));
    w.server("+OK");
    QCOMPARE(w.sent(), QByteArrayList{"dele 3"});
    w.server("+OK");
    QCOMPARE(w.sent(), QByteArrayList{});
    QCOMPARE(w.status(), QStringLiteral("2 messages"));
    QCOMPARE(w.column(0), QStringList{});
    QCOMPARE(shownCount(w), QStringLiteral("0 of 2"));
    filterField(w)->clear();
    QCOMPARE(w.column(0), (QStringList{"1", "4"}));
}

void TestMainWindowFilter::headersArrivingLater()
{
    FakeServerWindow w;
    // Typed before the listing: the rows arrive filtered, each shown once its header matches.
    typeFilter(w, QStringLiteral("alice"));
    w.box("headersBox")->setChecked(true);
    w.list({"1 100", "2 100", "3 100"});
    QCOMPARE(w.column(0), QStringList{});
    QCOMPARE(shownCount(w), QStringLiteral("0 of 3"));
    const QByteArrayList senders{"From: Alice <alice@example.org>", "From: bob@example.org",
                                 "From: ALICE <alice@example.net>"};
    const QStringList shown[] = {{"1"}, {"1"}, {"1", "3"}};
    for (int i = 0; i < 3; ++i) {
        w.server("+OK");
        w.server(senders[i]);
        w.server(".");
        QCOMPARE(w.column(0), shown[i]);
    }
    QCOMPARE(shownCount(w), QStringLiteral("2 of 3"));
}

void TestMainWindowFilter::sortKeepsTheFilter()
{
    FakeServerWindow w;
    listFilterable(w);
    typeFilter(w, QStringLiteral("meeting"));
    w.clickRow(0); // message 2
    w.clickHeader(QStringLiteral("#"));
    QCOMPARE(w.column(0), (QStringList{"3", "2"}));
    QCOMPARE(w.selectedRows(), QList<int>{1});
    QCOMPARE(shownCount(w), QStringLiteral("2 of 4"));
    w.clickHeader(QStringLiteral("Subject"));
    QCOMPARE(w.column(3), (QStringList{"Meeting notes", "Re: meeting"}));
    filterField(w)->clear();
    QCOMPARE(w.column(0), (QStringList{"1", "4", "2", "3"}));
    QCOMPARE(w.selectedRows(), QList<int>{2});
}

VELLMO_TEST_CLASS(TestMainWindowFilter);
#include "mainwindow_filter.moc"
