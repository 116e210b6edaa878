// The main window's message list: logging in and listing through the window, what the
// columns show, the tooltips of cells cut short, grid lines and the list's font.
#include "FakeServerWindow.h"
#include "TestClasses.h"
#include "ui/main/GridDelegate.h"
#include "ui/main/MessageListModel.h"

#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QHostAddress>
#include <QImage>
#include <QMenu>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using namespace vellmo::test;

namespace {

// Asks the view for the tooltip of a cell, as resting the mouse on it does; `shown` tells
// whether one is shown, and the text is the tooltip's then.
QString cellToolTip(QTreeView *view, const QModelIndex &index, bool &shown)
{
    // Sends the viewport a ToolTip help event at the cell's centre, with local and global
    // positions as a hovering mouse would give; an accepted event means a tooltip was shown, and
    // QToolTip::text() then holds it.
    const QPoint pos = view->visualRect(index).center();
    QHelpEvent event(QEvent::ToolTip, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
    shown = event.isAccepted();
    return shown ? QToolTip::text() : QString();
}

} // namespace

class TestMainWindowListRows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void loginAndListing();
    void cutShortCellsHaveTooltips();
    void cutShortTooltipKeepsTheModels();
    void gridLines();
    void listFont_data();
    void listFont();
};

void TestMainWindowListRows::initTestCase()
{
    // Closing a window in a test must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
}

// Types the login through the keyboard, then plays each server reply in turn, checking that every
// reply leads to exactly one next command.
void TestMainWindowListRows::loginAndListing()
{
    FakeServerWindow w;
    QTest::keyClicks(w.edit("userEdit"), QStringLiteral("bob"));
    QTest::keyClicks(w.edit("passwordEdit"), QStringLiteral("secret"));
    QTest::keyClicks(w.edit("serverEdit"), QStringLiteral("127.0.0.1:1110"));
    w.box("headersBox")->click();
    // Enter in the server field connects, using the port given after the colon.
    QTest::keyClick(w.edit("serverEdit"), Qt::Key_Return);
    QCOMPARE(w.net.connects.size(), 1);
    QCOMPARE(int(w.net.connects[0].port), 1110);
    QCOMPARE(w.net.connects[0].address, QHostAddress(QStringLiteral("127.0.0.1")));
    QCOMPARE(w.status(), QStringLiteral("Connecting... (127.0.0.1)"));
    w.net.completeConnect();
    // "Connected" shows once the connection completes, before any greeting arrives.
    QCOMPARE(w.status(), QStringLiteral("Connected"));
    w.server("+OK POP3 server ready");
    QCOMPARE(w.sent(), QByteArrayList{"user bob"});
    w.server("+OK");
    QCOMPARE(w.sent(), QByteArrayList{"pass secret"});
    w.server("+OK logged in");
    QCOMPARE(w.sent(), QByteArrayList{"stat"});
    w.server("+OK 2 1900");
    QCOMPARE(w.sent(), QByteArrayList{"list"});
    w.net.deliver("+OK 2 messages\r\n1 700\r\n2 1200\r\n.\r\n"); // one arrival, four lines
    QCOMPARE(w.sent(), QByteArrayList{"top 1 0"});
    // The rows show their numbers as soon as the list arrives, while headers are still being
    // fetched.
    QCOMPARE(w.column(0), (QStringList{"1", "2"}));
    w.server("+OK");
    w.server("From: Alice <alice@example.org>");
    // An encoded Latin-1 subject, checked below to appear decoded.
    w.server("Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=");
    w.server(".");
    QCOMPARE(w.sent(), QByteArrayList{"top 2 0"});
    w.server("+OK");
    w.server("From: bob@example.org");
    w.server(".");
    QCOMPARE(w.status(), QStringLiteral("2 messages"));
    QCOMPARE(w.session().phase(), vellmo::Phase::Ready);

    QCOMPARE(w.column(0), (QStringList{"1", "2"}));
    QCOMPARE(w.column(1), (QStringList{"700", "1200"}));
    QCOMPARE(w.column(2), (QStringList{"Alice <alice@example.org>", "bob@example.org"}));
    // A Latin-1 word is shown with its own letters.
    QCOMPARE(w.column(3), (QStringList{QStringLiteral("Gr\u00FC\u00DFe"), "-"}));
    // Both rows show "-" in the last column: neither header block has a field for it.
    QCOMPARE(w.column(4), (QStringList{"-", "-"}));
    const QStringList log = w.logLines();
    QVERIFY(log.contains(QStringLiteral("<Server> +OK POP3 server ready")));
    // "pass secret" went out, yet the password never appears in the log text.
    QVERIFY(!w.logText().contains(QStringLiteral("secret")));
    QVERIFY(w.button("readButton")->isEnabled());
    QVERIFY(!w.progress()->isVisible());
    QVERIFY(!busyCursor());
}

// Narrows the From column to 80 pixels, so the long sender is cut short and must offer its whole
// text as a tooltip, escaped rather than read as markup.
void TestMainWindowListRows::cutShortCellsHaveTooltips()
{
    FakeServerWindow w;
    w.box("headersBox")->setChecked(true);
    w.list({"1 100"});
    w.server("+OK");
    w.server("From: <b>Not bold</b>, a sender whose name is far too long for the column <long@example.org>");
    w.server("Subject: Short");
    w.server(".");
    QTreeView *list = w.list();
    list->header()->resizeSection(MessageListModel::FromColumn, 80);
    QCoreApplication::processEvents();
    const QAbstractItemModel *rows = list->model();

    // Cut short: the whole text, never read as markup.
    bool shown = false;
    const QString from = cellToolTip(list, rows->index(0, MessageListModel::FromColumn), shown);
    QVERIFY(shown);
    // The expected tooltip is the cell's own data run through convertFromPlainText, so the tags
    // come out as "&lt;" and "&gt;".
    QCOMPARE(from, Qt::convertFromPlainText(rows->index(0, MessageListModel::FromColumn).data().toString(),
                                            Qt::WhiteSpaceNormal));
    QVERIFY(from.contains(QStringLiteral("&lt;b&gt;Not bold&lt;/b&gt;")));
    QVERIFY(from.contains(QStringLiteral("&lt;long@example.org&gt;")));
    // Cells that fit have none...
    cellToolTip(list, rows->index(0, MessageListModel::SubjectColumn), shown);
    QVERIFY(!shown);
    cellToolTip(list, rows->index(0, MessageListModel::NumberColumn), shown);
    QVERIFY(!shown);
    // ...but the model's own, as always.
    QCOMPARE(cellToolTip(list, rows->index(0, MessageListModel::SizeColumn), shown), QStringLiteral("100 bytes"));
    QVERIFY(shown);
    // Wide enough, the sender has none either.
    list->header()->resizeSection(MessageListModel::FromColumn,
                                 static_cast<QAbstractItemView *>(list)->sizeHintForColumn(MessageListModel::FromColumn) + 20);
    cellToolTip(list, rows->index(0, MessageListModel::FromColumn), shown);
    QVERIFY(!shown);
    // Hides the last tooltip so it does not linger into the next test.
    QToolTip::hideText();
}

void TestMainWindowListRows::cutShortTooltipKeepsTheModels()
{
    // A cell cut short whose model has a tooltip for it: the whole text, then that tooltip on
    // a line of its own.
    QStandardItemModel model(1, 1);
    auto *item = new QStandardItem(QStringLiteral("A text much too long for the narrow column it is in"));
    item->setToolTip(QStringLiteral("Picked by a rule"));
    model.setItem(0, 0, item);
    QTreeView view;
    // A GridDelegate on a plain view with a plain model, so the tooltip comes from the delegate
    // alone.
    view.setItemDelegate(new GridDelegate(&view));
    view.setModel(&model);
    // Left stretching, the only section is also the last and would fill the view, undoing the
    // 60-pixel width below.
    view.header()->setStretchLastSection(false);
    view.header()->resizeSection(0, 60);
    view.resize(300, 200);
    view.show();
    // Waits until the view is shown on screen, so visualRect and the cell's real width are known.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    bool shown = false;
    // The whole text comes first, then the model's tooltip after a newline, both in one plain-text
    // conversion.
    QCOMPARE(cellToolTip(&view, model.index(0, 0), shown),
             Qt::convertFromPlainText(item->text() + QStringLiteral("\nPicked by a rule"), Qt::WhiteSpaceNormal));
    QVERIFY(shown);
    QToolTip::hideText();
}

void TestMainWindowListRows::gridLines()
{
    FakeServerWindow w;
    w.list({"1 500", "2 1200", "3 800"});
    QAction *grid = w.action("gridAction");
    QVERIFY(grid->isCheckable());
    QCOMPARE(grid->text(), QStringLiteral("Grid"));
    auto *menu = w.get<QMenu>("listMenu");
    // Grid and Font are both in the list's context menu, shown on request through the custom
    // policy.
    QVERIFY(menu->actions().contains(grid));
    QVERIFY(menu->actions().contains(w.action("fontAction")));
    QCOMPARE(w.list()->contextMenuPolicy(), Qt::CustomContextMenu);

    QWidget *viewport = w.list()->viewport();
    // The viewport is grabbed before and after each toggle: grid lines must change pixels, and
    // turning them off must restore the image exactly.
    const QImage plain = viewport->grab().toImage();
    grid->trigger();
    QVERIFY(grid->isChecked());
    QVERIFY(w.grid()->gridLines());
    QVERIFY(viewport->grab().toImage() != plain);
    grid->trigger();
    QVERIFY(!grid->isChecked());
    QVERIFY(!w.grid()->gridLines());
    QCOMPARE(viewport->grab().toImage(), plain);

    // It works while busy as well.
    w.selectRows({0});
    // Reading a selected message keeps the window busy, and the grid toggle must still work then.
    w.click("readButton");
    grid->trigger();
    QVERIFY(w.grid()->gridLines());
}

void TestMainWindowListRows::listFont_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted-changes-the-list-font") << true;
    QTest::newRow("cancelled-keeps-the-list-font") << false;
}

void TestMainWindowListRows::listFont()
{
    QFETCH(bool, accept);
    FakeServerWindow w;
    const QFont before = w.list()->font();
    const QFont logFont = w.log()->font();
    // A family other than the list's is needed, so that an accepted change is visible.
    const QString family = otherFontFamily(before);
    QVERIFY2(!family.isEmpty(), "a second font family is needed");
    QFont offered;
    // The scripted reply records the font offered, sets the other family five points larger, then
    // accepts or rejects per row; any other dialog is rejected.
    w.answer([&](QDialog *dialog) {
        auto *fonts = qobject_cast<QFontDialog *>(dialog);
        if (!fonts) {
            dialog->reject();
            return;
        }
        offered = fonts->currentFont();
        QFont font(family);
        font.setPointSize(before.pointSize() + 5);
        fonts->setCurrentFont(font);
        if (accept)
            fonts->accept();
        else
            fonts->reject();
    });
    w.action("fontAction")->trigger();
    QVERIFY(w.dialog().seen);
    QCOMPARE(w.dialog().className, QStringLiteral("QFontDialog"));
    // QFontInfo compares the families actually resolved, which can differ from the names
    // requested.
    QCOMPARE(QFontInfo(offered).family(), QFontInfo(before).family());
    QCOMPARE(offered.pointSize(), before.pointSize());
    if (accept) {
        QCOMPARE(w.list()->font().family(), family);
        QCOMPARE(w.list()->font().pointSize(), before.pointSize() + 5);
    } else {
        QCOMPARE(w.list()->font(), before);
    }
    // The log's font stays unchanged whatever the answer.
    QCOMPARE(w.log()->font(), logFont);

    // The dialog offers the list's font the next time.
    const QFont now = w.list()->font();
    // A second, rejected dialog shows which font is offered after the first answer.
    w.answer([&](QDialog *dialog) {
        if (auto *fonts = qobject_cast<QFontDialog *>(dialog))
            offered = fonts->currentFont();
        dialog->reject();
    });
    w.action("fontAction")->trigger();
    QCOMPARE(QFontInfo(offered).family(), QFontInfo(now).family());
    QCOMPARE(offered.pointSize(), now.pointSize());
    QCOMPARE(w.list()->font(), now);
}

VELLMO_TEST_CLASS(TestMainWindowListRows);

#include "mainwindow_list_rows.moc"
