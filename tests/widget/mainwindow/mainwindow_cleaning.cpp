// Cleaning a mailbox from the main window: the deletions that wait for Apply are counted,
// Undo Deletions takes them back with rset, Refresh asks before it drops them, and the preview
// pane shows a message's first lines, asked for only while the pane is shown.
#include "FakeServerWindow.h"
#include "TestClasses.h"
#include "ui/main/MailboxMenu.h"
#include "ui/main/MainWindow.h"
#include "ui/main/PreviewPane.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace vellmo::test;

namespace {

// Searches every top-level menu in the bar for an entry whose text matches exactly, ampersand
// included; bar actions without a submenu are skipped. When nothing matches, qFatal ends the whole
// test program instead of failing one test, so a renamed entry stops the run at once.
QAction *menuAction(const WindowDriver &w, const QString &text)
{
    for (QAction *menu : w.form->menuBar()->actions()) {
        if (!menu->menu())
            continue;
        for (QAction *action : menu->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    qFatal("no menu entry %s", qPrintable(text));
}

// Finds the label by its accessible name, not its object name, and takes the first match. A
// missing label aborts the run through qFatal.
QLabel *pendingLabel(const WindowDriver &w)
{
    for (QLabel *label : w.form->findChildren<QLabel *>()) {
        if (label->accessibleName() == QLatin1String("Pending deletions"))
            return label;
    }
    qFatal("no pending deletions label");
}

// The preview text is found whether or not the pane is shown, so tests can check its visibility
// through it.
QPlainTextEdit *previewText(const WindowDriver &w)
{
    for (QPlainTextEdit *edit : w.form->findChildren<QPlainTextEdit *>()) {
        if (edit->accessibleName() == QLatin1String("Preview"))
            return edit;
    }
    qFatal("no preview");
}

} // namespace

class TestMainWindowCleaning : public QObject {
    Q_OBJECT

private slots:
    // Keeps the application running when a test window closes; previewChoiceKept closes one window
    // and then opens another.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // Compares the bar's captions in order, then the standard key bindings of Refresh and Undo
    // Deletions. Later tests press F5 and Ctrl+Z to reach these entries, so the bindings must
    // stay.
    void menusNamedByCaption()
    {
        FakeServerWindow w;
        QStringList menus;
        for (QAction *menu : w.form->menuBar()->actions())
            menus << menu->text();
        QCOMPARE(menus, (QStringList{"&Mailbox", "&View", "&Help"}));
        QCOMPARE(menuAction(w, "&Refresh")->shortcut(), QKeySequence(QKeySequence::Refresh));
        QCOMPARE(menuAction(w, "&Undo Deletions")->shortcut(), QKeySequence(QKeySequence::Undo));
        // Nothing to refresh or undo before the first connection.
        QVERIFY(!menuAction(w, "&Refresh")->isEnabled());
        QVERIFY(!menuAction(w, "&Undo Deletions")->isEnabled());
        // The pane starts off in a fresh window; previewOnlyWhileShown expects no top command
        // until it turns the pane on.
        QVERIFY(!menuAction(w, "&Preview Pane")->isChecked());
    }

    // Two rows: the server accepts rset, or refuses it with -ERR, and the window must end up
    // different in each.
    void undoBringsDeletionsBack_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("undone");
        QTest::newRow("accepted") << QByteArray("+OK") << true;
        QTest::newRow("refused") << QByteArray("-ERR not now") << false;
    }
    void undoBringsDeletionsBack()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, undone);
        FakeServerWindow w;
        w.deleteFirstOfTwo();
        QLabel *pending = pendingLabel(w);
        // The same sentence appears in the label and at the start of Apply's tooltip.
        QVERIFY(pending->isVisible());
        QCOMPARE(pending->text(), QStringLiteral("1 deletion waits for Apply"));
        QVERIFY(w.button("applyButton")->toolTip().startsWith(QStringLiteral("1 deletion waits for Apply")));
        // Message 1 is gone from view although only rset or Apply settles it on the server.
        QCOMPARE(w.column(0), QStringList{"2"});
        QVERIFY(menuAction(w, "&Undo Deletions")->isEnabled());

        // Ctrl+Z on the list reaches Undo Deletions through its shortcut, and rset goes out before
        // any reply arrives.
        QTest::keyClick(w.list(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w.sent(), QByteArrayList{"rset"});
        w.server(reply);
        // After +OK every trace of the waiting deletion is gone. After -ERR the window keeps the
        // deletion exactly as it was, and the status names the refusal.
        if (undone) {
            QCOMPARE(w.column(0), (QStringList{"1", "2"}));
            QVERIFY(!w.button("applyButton")->isEnabled());
            QVERIFY(!pending->isVisible());
            QVERIFY(w.button("applyButton")->toolTip().isEmpty());
            QVERIFY(!menuAction(w, "&Undo Deletions")->isEnabled());
        } else {
            QVERIFY2(w.status().startsWith(QStringLiteral("Error - Undo refused")), qPrintable(w.status()));
            QCOMPARE(w.column(0), QStringList{"2"});
            QVERIFY(w.button("applyButton")->isEnabled());
            QCOMPARE(pending->text(), QStringLiteral("1 deletion waits for Apply"));
        }
    }

    // Refresh drops deletions only when the user says so; Cancel is the default.
    void refreshAsksFirst_data()
    {
        // Cancel sends nothing. Ok sends rset, which drops the waiting deletions.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArrayList>("sent");
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << QByteArrayList{};
        QTest::newRow("ok") << int(QMessageBox::Ok) << QByteArrayList{"rset"};
    }
    void refreshAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(QByteArrayList, sent);
        FakeServerWindow w;
        w.deleteFirstOfTwo();
        QVERIFY(menuAction(w, "&Refresh")->isEnabled());
        // The handler is registered before F5, so it answers the box that the key opens. It first
        // checks that Cancel is the default button, then clicks the button this row chose.
        w.answer([answer](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            QVERIFY(box);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
            box->button(static_cast<QMessageBox::StandardButton>(answer))->click();
        });
        QTest::keyClick(w.list(), Qt::Key_F5);
        QVERIFY(w.dialog().seen);
        QVERIFY(w.dialog().text.startsWith(QStringLiteral("Refresh without applying deletes?")));
        QCOMPARE(w.sent(), sent);
        // In both rows the session stays connected: rset drops the deletions without leaving.
        QVERIFY(w.session().isConnected());
    }

    // Without deletions Refresh asks nothing: it leaves with quit and connects again.
    void refreshWithoutDeletions()
    {
        FakeServerWindow w;
        // Two messages listed and none deleted, so nothing waits for Apply.
        w.list({"1 100", "2 200"});
        QTest::keyClick(w.list(), Qt::Key_F5);
        QVERIFY(!w.dialog().seen);
        // The reconnect follows only the server's farewell and the close. QTRY_COMPARE waits
        // because the second connect may start from the event loop.
        QCOMPARE(w.sent(), QByteArrayList{"quit"});
        w.server("+OK bye");
        w.net.closeByServer();
        QTRY_COMPARE(w.net.connects.size(), 2);
    }

    void previewOnlyWhileShown()
    {
        FakeServerWindow w;
        w.list({"1 100", "2 200"});
        // Message 2 is selected while the pane is hidden, and no command goes out for it.
        w.selectRows({1});
        QCOMPARE(w.sent(), QByteArrayList{}); // the pane is off: the conversation is as it was

        menuAction(w, "&Preview Pane")->trigger();
        QPlainTextEdit *text = previewText(w);
        QVERIFY(text->isVisible());
        // Turning the pane on asks at once for the selected message: top with message number 2 and
        // 30 lines.
        QCOMPARE(w.sent(), QByteArrayList{"top 2 30"});
        w.server("+OK");
        // The reply arrives line by line until the lone "." that ends it. The checks below expect
        // the encoded header and the quoted-printable body to come out decoded, and the
        // dot-stuffed "..dot" to lose one dot.
        for (const QByteArray &line : QByteArrayList{"From: =?UTF-8?Q?J=C3=BCrgen?= <j@example.org>",
                                                     "Subject: Hello", "Content-Type: text/plain; charset=utf-8",
                                                     "Content-Transfer-Encoding: quoted-printable", "",
                                                     "Gr=C3=BC=C3=9Fe aus Berlin", "..dot", "."})
            w.server(line);
        QVERIFY2(text->toPlainText().contains(QStringLiteral("From: Jürgen <j@example.org>")),
                 qPrintable(text->toPlainText()));
        QVERIFY(text->toPlainText().contains(QStringLiteral("Grüße aus Berlin\n.dot")));
        // Back to a message seen before: no second top.
        w.selectRows({0});
        QCOMPARE(w.sent(), QByteArrayList{"top 1 30"});
        w.server("-ERR no such message");
        QVERIFY(text->toPlainText().contains(QStringLiteral("no such message")));
        // Message 2 was fetched before, so selecting it again sends nothing and its earlier text
        // comes back.
        w.selectRows({1});
        QCOMPARE(w.sent(), QByteArrayList{});
        QVERIFY(text->toPlainText().contains(QStringLiteral("Grüße")));
        // A filter that hides the row ends its preview.
        QTest::keyClicks(w.get<QLineEdit>("filterEdit"), QStringLiteral("nothing like it"));
        QVERIFY(text->toPlainText().startsWith(QStringLiteral("Select one message")));
        w.get<QLineEdit>("filterEdit")->clear();
        // Several rows: nothing to preview.
        w.list()->selectAll();
        QCOMPARE(w.sent(), QByteArrayList{});
        QVERIFY(text->toPlainText().startsWith(QStringLiteral("Select one message")));
    }

    // The pane's choice is kept in the settings file, and the next window opens with it.
    void previewChoiceKept()
    {
        // The settings file lives in a temporary directory, removed when dir goes out of scope.
        // The first window is closed and destroyed inside its own block, before the file is read.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Vellmo.ini"));
        {
            FakeServerWindow w({}, path);
            menuAction(w, "&Preview Pane")->trigger();
            w.form->close();
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The choice must be stored under this key. A second window on the same file must then
        // open with the pane checked and shown.
        QVERIFY(file.readAll().contains("previewpane=1"));
        FakeServerWindow again({}, path);
        QVERIFY(menuAction(again, "&Preview Pane")->isChecked());
        QVERIFY(previewText(again)->isVisible());
    }
};

VELLMO_TEST_CLASS(TestMainWindowCleaning);
#include "mainwindow_cleaning.moc"
