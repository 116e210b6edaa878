// The main window driven as a user drives it: keys, clicks and menus on the real widgets, with
// the network played by a fake socket layer.
#include "Texts.h"
#include "FakeSocketLayer.h"
#include "WindowDriver.h"
#include "decode/Exceptions.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "ui/Application.h"
#include "ui/DisplayText.h"
#include "ui/FlashLed.h"
#include "ui/FormMain.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

using vellmo::test::FakeSocketLayer;
using vellmo::test::WindowDriver;

namespace {

// The fake socket layer, made before the window that uses it and dropped after it.
struct FakeSockets {
    // Tests read its records (connects, closed, cleanups) and drive the network through Deliver,
    // DeliverClose and CompleteConnect.
    FakeSocketLayer fake;
};

// The main window over a fake socket layer, with its settings file in a directory of its own.
class Window : private FakeSockets, public WindowDriver {
public:
    // Base classes are built in the order they are declared, so fake already exists when
    // WindowDriver receives its address. With the default arguments no settings file exists yet,
    // as firstStartWithoutSettingsFile checks.
    explicit Window(const QByteArray &ini = {}, const QString &iniPath = {})
        : WindowDriver(&fake, ini, iniPath)
    {
    }

    using FakeSockets::fake;
    using WindowDriver::List;

    // One line from the server, in a read event of its own.
    void Server(const QByteArray &line) { fake.Deliver(line.toStdString() + "\r\n"); }

    // Takes the commands sent since the last call. Helpers call it only to discard those commands,
    // so that later comparisons see only what the next step sends.
    QStringList Sent()
    {
        QStringList lines;
        for (const auto &line : fake.TakeCommands())
            lines << QString::fromStdString(line);
        return lines;
    }

    // Connects to 127.0.0.1 as bob; the greeting is then awaited.
    void Connect()
    {
        // The fields are filled and Connect is clicked before the fake completes the pending
        // connect, so the window passes through its connecting state first.
        Fill(QStringLiteral("bob"), QStringLiteral("secret"), QStringLiteral("127.0.0.1"));
        Click("ButtonConn");
        fake.CompleteConnect(0);
    }

    // Connects and logs in; the stat reply is then awaited.
    void LogIn()
    {
        Connect();
        // The three replies answer the greeting, the user command and the pass command in turn, as
        // loginAndListing spells out; the final Sent() drops user, pass and stat.
        Server("+OK POP3 ready");
        Server("+OK");
        Server("+OK logged in");
        Sent();
    }

    // Logs in and lists the "number size" lines; headers are not fetched.
    void List(const QByteArrayList &lines)
    {
        LogIn();
        // This answers stat with the row count (the size total is not checked), then "+OK" opens
        // the list reply, and "." ends it. Get Headers is unticked by default, so no top commands
        // follow.
        Server("+OK " + QByteArray::number(lines.size()) + " 1000");
        Server("+OK");
        for (const QByteArray &line : lines)
            Server(line);
        Server(".");
        Sent();
    }

    void Select(std::initializer_list<int> rows)
    {
        // Clearing first keeps rows selected by an earlier step from staying selected. The row
        // numbers are positions in the list's current display order.
        List()->clearSelection();
        for (const int row : rows)
            List()->topLevelItem(row)->setSelected(true);
    }

    void ClickHeader(const QString &caption)
    {
        QHeaderView *header = List()->header();
        int column = -1;
        // If two columns shared a caption, the last one would win; the five captions are distinct.
        for (int i = 0; i < List()->columnCount(); ++i) {
            if (List()->headerItem()->text(i) == caption)
                column = i;
        }
        QVERIFY2(column >= 0, qPrintable(caption));
        // The click lands at the middle of the section in viewport coordinates, so it goes through
        // the header's own mouse handling as a user's click would.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
};

bool BusyCursor()
{
    // True only while the topmost override cursor is the busy cursor; no override, or a different
    // one, counts as not busy.
    return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
}

// Fires a timer as the event loop does when its period has run out.
void FireTimer(QTimer *timer)
{
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
}

QString ReadIni(const QString &path, const char *key)
{
    // Reads from the "settings" section. A key absent from the file yields "<missing>", so an
    // absent key never passes for an expected empty value.
    const vellmo::IniFile file(path.toStdString());
    return QString::fromStdString(file.ReadString("settings", key, "<missing>"));
}

// Throws from its event handler, as a handler with an unexpected failure would.
class ThrowingObject : public QObject {
public:
    bool event(QEvent *event) override
    {
        // Only QEvent::User throws. The exception leaves sendEvent for the application object to
        // handle, which applicationShowsEscapedFailures checks.
        if (event->type() == QEvent::User)
            throw vellmo::EConvertError("'x' is not a valid integer value");
        return QObject::event(event);
    }
};

} // namespace

class TestFormMain : public QObject {
    Q_OBJECT

private slots:
    void firstStartWithoutSettingsFile();
    void windowLayout();
    void accessibleNames_data();
    void accessibleNames();
    void tabOrder();
    void statusLineLeds();
    void resizeKeepsLogHeight();
    void connectEnabledByFields_data();
    void connectEnabledByFields();
    void editingWhileConnectedLeavesDisconnect();
    void controlStates_data();
    void controlStates();
    void clicksWhileBusyDoNothing();
    void enterKey_data();
    void enterKey();
    void escapeKey_data();
    void escapeKey();
    void altLetters_data();
    void altLetters();
    void loginAndListing();
    void watchdogTimer();
    void progressBar();
    void sortByColumns_data();
    void sortByColumns();
    void sortAfterServerClosed();
    void sortKeepsSelection();
    void sortRefused_data();
    void sortRefused();
    void sortFailureShowsErrorBox_data();
    void sortFailureShowsErrorBox();
    void readFailureShowsErrorBox();
    void gridLines();
    void listFont_data();
    void listFont();
    void disconnectConfirmation_data();
    void disconnectConfirmation();
    void disconnectWithoutApplyAsksNothing();
    void closeWhileConnected_data();
    void closeWhileConnected();
    void closeSavesSettings();
    void saveFailureShowsErrorAndCloses();
    void storedSettings();
    void displayText_data();
    void displayText();
    void fieldBytes();
    void dateTimeText_data();
    void dateTimeText();
    void applicationShowsEscapedFailures();
};

void TestFormMain::firstStartWithoutSettingsFile()
{
    // With no settings file, every field is empty, every box is unticked and Connect stays
    // disabled but remains the default button until the three fields are filled.
    Window w;
    QVERIFY(!QFile::exists(w.path));
    for (const char *edit : {"EditUser", "EditPass", "EditServer"})
        QVERIFY2(w.Edit(edit)->text().isEmpty(), edit);
    for (const char *box : {"CheckBoxUser", "CheckBoxPass", "CheckBoxServer", "CheckBoxHdr"})
        QVERIFY2(!w.Box(box)->isChecked(), box);
    QVERIFY(!w.form->findChild<QAction *>(QStringLiteral("MenuItemGrid"))->isChecked());
    QVERIFY(!w.form->GridLines());
    QVERIFY(!w.Button("ButtonConn")->isEnabled());
    QCOMPARE(w.Button("ButtonConn")->text(), QStringLiteral("&Connect"));
    QVERIFY(w.Button("ButtonConn")->isDefault());
    for (const char *button : {"ButtonApply", "ButtonRead", "ButtonDelete"})
        QVERIFY2(!w.Button(button)->isEnabled(), button);
    const QStringList log = w.LogLines();
    // The start log is the title line, the updates notice, the address line and "Ready".
    QCOMPARE(log.size(), 4);
    // The first line must start with the title prefix and contain exactly two " - " separators in
    // total.
    QVERIFY2(log[0].startsWith(QStringLiteral("Vellmo 1.3 - ")) && log[0].count(QStringLiteral(" - ")) == 2, qPrintable(log[0]));
    QCOMPARE(log[1], QStringLiteral("Check for updates at:"));
    QVERIFY2(log[2].contains(QStringLiteral("example.org")), qPrintable(log[2]));
    QCOMPARE(log[3], QStringLiteral("Ready"));
    QCOMPARE(w.Status(), QStringLiteral("Ready"));
    QCOMPARE(w.List()->topLevelItemCount(), 0);
    QVERIFY(!w.Get<QProgressBar>("ProgressBar")->isVisible());
    QVERIFY(!BusyCursor());
    QCOMPARE(QApplication::focusWidget(), w.Edit("EditUser"));
}

void TestFormMain::windowLayout()
{
    Window w;
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Vellmo 1.3"));
    QVERIFY(!w.form->windowIcon().isNull());
    QCOMPARE(w.form->minimumWidth(), 360);
    QVERIFY(w.form->width() >= 493 && w.form->height() >= 342);

    QCOMPARE(w.Edit("EditPass")->echoMode(), QLineEdit::Password);
    // The password field must mask with '*', whatever character the style would pick by default.
    QCOMPARE(w.Edit("EditPass")->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, w.Edit("EditPass")),
             int('*'));
    for (const char *box : {"CheckBoxUser", "CheckBoxPass", "CheckBoxServer"}) {
        QCOMPARE(w.Box(box)->toolTip(), QStringLiteral("Save"));
        // The caption stands left of the tick box, and the box above its field.
        QCOMPARE(w.Box(box)->layoutDirection(), Qt::RightToLeft);
    }
    // Each save box sits entirely above its field: its bottom edge is at or above the field's top
    // edge.
    QVERIFY(w.Box("CheckBoxUser")->geometry().bottom() <= w.Edit("EditUser")->geometry().top());
    QVERIFY(w.Box("CheckBoxPass")->geometry().bottom() <= w.Edit("EditPass")->geometry().top());
    QVERIFY(w.Box("CheckBoxServer")->geometry().bottom() <= w.Edit("EditServer")->geometry().top());
    QCOMPARE(w.Box("CheckBoxHdr")->text(), QStringLiteral("&Get Headers"));
    QCOMPARE(w.Button("ButtonDelete")->text(), QStringLiteral("&Delete"));
    QCOMPARE(w.Button("ButtonRead")->text(), QStringLiteral("&Read"));
    QCOMPARE(w.Button("ButtonApply")->text(), QStringLiteral("&Apply"));
    QVERIFY(w.Button("ButtonDelete")->x() < w.Button("ButtonRead")->x());
    QVERIFY(w.Button("ButtonConn")->y() < w.Button("ButtonApply")->y());

    QPlainTextEdit *log = w.Log();
    QVERIFY(log->isReadOnly());
    QCOMPARE(log->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(log->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

    QTreeWidget *list = w.List();
    QCOMPARE(list->columnCount(), 5);
    const QStringList captions{"#", "Size", "From", "Subject", "Date"};
    // Minimum widths only: styles and fonts may widen the sections but not narrow them.
    const int widths[] = {22, 55, 130, 130, 150};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(list->headerItem()->text(i), captions[i]);
        QVERIFY(list->header()->sectionSize(i) >= widths[i]);
    }
    QVERIFY(!list->rootIsDecorated());
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(list->uniformRowHeights());
    QCOMPARE(list->minimumHeight(), 80);
    QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);
    auto *menu = w.Get<QMenu>("PopupMenuLV");
    // The list's context menu has exactly two entries, in this order: a checkable Grid item and
    // Select Font.
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions()[0]->objectName(), QStringLiteral("MenuItemGrid"));
    QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Grid"));
    QVERIFY(menu->actions()[0]->isCheckable());
    QCOMPARE(menu->actions()[1]->objectName(), QStringLiteral("MenuItemFont"));
    QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Select Font"));

    // Top to bottom: settings panel, function panel, list, splitter, log, status line.
    const auto top = [&](const char *name) { return w.Get<QWidget>(name)->mapTo(w.form.get(), QPoint(0, 0)).y(); };
    QVERIFY(top("PanelSett") < top("PanelFunc"));
    QVERIFY(top("PanelFunc") < top("PanelLV"));
    QVERIFY(top("PanelLV") < top("MemoLog"));
    QVERIFY(top("MemoLog") < top("PanelStatus"));
    QCOMPARE(w.Get<QSplitter>("Splitter")->orientation(), Qt::Vertical);
    // The list panel and the log are the two panes of one vertical splitter, list first.
    QCOMPARE(w.Get<QSplitter>("Splitter")->indexOf(w.Get<QWidget>("PanelLV")), 0);
    QCOMPARE(w.Get<QSplitter>("Splitter")->indexOf(log), 1);
}

void TestFormMain::accessibleNames_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    // Several names repeat, such as Read for an LED and a button, or Username for a box and a
    // field, so a name alone does not identify a widget.
    const char *pairs[][2] = {
        {"EditUser", "Username"},     {"EditPass", "Password"},         {"EditServer", "Server"},
        {"MemoLog", "Log"},           {"ListView", "Messages"},         {"StatusBar", "Status"},
        {"FlashLedRead", "Read"},     {"FlashLedWrite", "Write"},       {"FlashLedTO", "Timeout"},
        {"ButtonConn", "Connect"},    {"ButtonApply", "Apply"},         {"ButtonRead", "Read"},
        {"ButtonDelete", "Delete"},   {"CheckBoxHdr", "Get Headers"},   {"CheckBoxUser", "Username"},
        {"CheckBoxPass", "Password"}, {"CheckBoxServer", "Server"},
    };
    for (const auto &pair : pairs)
        QTest::newRow(pair[0]) << QString::fromLatin1(pair[0]) << QString::fromLatin1(pair[1]);
}

void TestFormMain::accessibleNames()
{
    QFETCH(QString, object);
    QFETCH(QString, name);
    Window w;
    auto *widget = w.form->findChild<QWidget *>(object);
    QVERIFY(widget);
    QCOMPARE(widget->accessibleName(), name);
}

void TestFormMain::tabOrder()
{
    Window w;
    // All four buttons are enabled first, because disabled buttons drop out of the tab chain.
    for (const vellmo::Button button : {vellmo::Button::Conn, vellmo::Button::Apply, vellmo::Button::Read, vellmo::Button::Delete})
        w.form->SetButtonEnabled(button, true);
    w.Edit("EditUser")->setFocus();
    QStringList order;
    // Fourteen presses visit the thirteen focusable widgets and wrap back to the user field.
    for (int i = 0; i < 14; ++i) {
        order << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const QStringList expected{"EditUser",  "EditPass",    "EditServer",  "MemoLog",    "CheckBoxUser",
                               "CheckBoxPass", "CheckBoxServer", "ButtonConn", "ButtonApply", "CheckBoxHdr",
                               "ButtonRead", "ButtonDelete", "ListView",    "EditUser"};
    QCOMPARE(order, expected);

    // Disabled buttons are left out.
    w.form->SetButtonEnabled(vellmo::Button::Apply, false);
    w.Get<QWidget>("ButtonConn")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("CheckBoxHdr"));
}

void TestFormMain::statusLineLeds()
{
    Window w;
    auto *ledTO = w.Get<TFlashLed>("FlashLedTO");
    auto *ledWrite = w.Get<TFlashLed>("FlashLedWrite");
    auto *ledRead = w.Get<TFlashLed>("FlashLedRead");
    QCOMPARE(ledRead->OnColor(), QColor(0, 255, 0));
    QCOMPARE(ledRead->OffColor(), QColor(0, 128, 0));
    QCOMPARE(ledWrite->OnColor(), QColor(255, 0, 0));
    QCOMPARE(ledWrite->OffColor(), QColor(128, 0, 0));
    // The time-out LED starts black in both states; the session later gives it an on colour
    // through SetLedOnColor.
    QCOMPARE(ledTO->OnColor(), QColor(0, 0, 0));
    QCOMPARE(ledTO->OffColor(), QColor(0, 0, 0));
    QCOMPARE(ledRead->toolTip(), QStringLiteral("Read"));
    QCOMPARE(ledWrite->toolTip(), QStringLiteral("Write"));
    QCOMPARE(ledTO->toolTip(), QStringLiteral("Timeout"));
    auto *panel = w.Get<QWidget>("PanelStatus");
    // Every LED is 9 pixels wide, as tall as the status panel, lowered and flashing for 100 ms.
    for (TFlashLed *led : {ledTO, ledWrite, ledRead}) {
        QCOMPARE(led->width(), 9);
        QCOMPARE(led->height(), panel->height());
        QCOMPARE(led->BevelStyle(), bsLowered);
        QCOMPARE(led->FlashInterval(), 100);
    }
    // Left to right: time-out, write, read, at the right edge of the status panel.
    QVERIFY(ledTO->x() < ledWrite->x());
    QVERIFY(ledWrite->x() < ledRead->x());
    // The read LED ends at the panel's last pixel column, so the LEDs hug the right edge.
    QCOMPARE(ledRead->geometry().right(), panel->width() - 1);
    QVERIFY(w.Get<QLabel>("StatusBar")->x() < ledTO->x());

    // The session's colour and flash calls reach the LEDs.
    w.form->SetLedOnColor(vellmo::Led::Timeout, 0xC0C0C0);
    QCOMPARE(ledTO->OnColor(), QColor(192, 192, 192));
    // Flashing the write LED must leave the read LED dark, so each LED value reaches only its own
    // widget.
    w.form->FlashLed(vellmo::Led::Write);
    QVERIFY(ledWrite->Lit());
    QVERIFY(!ledRead->Lit());
}

void TestFormMain::resizeKeepsLogHeight()
{
    Window w;
    QPlainTextEdit *log = w.Log();
    QWidget *panel = w.Get<QWidget>("PanelLV");
    const int logHeight = log->height();
    const int listHeight = panel->height();
    // The distance from the form's right edge to the Connect button's left edge.
    const auto rightGap = [&] { return w.form->width() - w.Button("ButtonConn")->mapTo(w.form.get(), QPoint(0, 0)).x(); };
    const int connGap = rightGap();
    QVERIFY(logHeight >= 30);
    // The window grows by 50 in width and 100 in height. The log keeps its height, the list panel
    // takes all 100 extra pixels, and the button keeps its distance to the right edge.
    w.form->resize(w.form->width() + 50, w.form->height() + 100);
    QCoreApplication::processEvents();
    QCOMPARE(log->height(), logHeight);
    QCOMPARE(panel->height(), listHeight + 100);
    // The buttons follow the right edge.
    QCOMPARE(rightGap(), connGap);
    // A width of 100 is below the minimum, so the form is held at 360.
    w.form->resize(100, w.form->height());
    QCoreApplication::processEvents();
    QCOMPARE(w.form->width(), 360);
}

void TestFormMain::connectEnabledByFields_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("enabled");
    // All three fields need text. A single blank counts as text, so the contents are not trimmed
    // before the check.
    QTest::newRow("all-empty") << "" << "" << "" << false;
    QTest::newRow("user-only") << "bob" << "" << "" << false;
    QTest::newRow("server-missing") << "bob" << "secret" << "" << false;
    QTest::newRow("user-missing") << "" << "secret" << "pop.example.org" << false;
    QTest::newRow("password-missing") << "bob" << "" << "pop.example.org" << false;
    QTest::newRow("all-three") << "bob" << "secret" << "pop.example.org" << true;
    QTest::newRow("blanks-count") << " " << " " << " " << true;
}

void TestFormMain::connectEnabledByFields()
{
    QFETCH(QString, user);
    QFETCH(QString, pass);
    QFETCH(QString, server);
    QFETCH(bool, enabled);
    Window w;
    QTest::keyClicks(w.Edit("EditUser"), user);
    QTest::keyClicks(w.Edit("EditPass"), pass);
    QTest::keyClicks(w.Edit("EditServer"), server);
    QCOMPARE(w.Button("ButtonConn")->isEnabled(), enabled);

    // Emptying a field takes it back.
    if (enabled) {
        w.Edit("EditPass")->setFocus();
        // One backspace per typed character empties the field, starting from the cursor left at
        // the end by keyClicks.
        for (int i = 0; i < pass.size(); ++i)
            QTest::keyClick(w.Edit("EditPass"), Qt::Key_Backspace);
        QVERIFY(w.Edit("EditPass")->text().isEmpty());
        QVERIFY(!w.Button("ButtonConn")->isEnabled());
    }
}

void TestFormMain::editingWhileConnectedLeavesDisconnect()
{
    // While connected, the button reads Disconnect and stays enabled even with the server field
    // emptied. Once disconnected, the empty server field disables it, and one typed character
    // enables it again.
    Window w;
    w.Connect();
    QVERIFY(w.State().Connected);
    w.Edit("EditServer")->clear();
    QVERIFY(w.Button("ButtonConn")->isEnabled());
    QCOMPARE(w.Button("ButtonConn")->text(), QStringLiteral("Dis&connect"));
    w.Click("ButtonConn");
    QCOMPARE(w.Status(), QStringLiteral("Disconnected"));
    QVERIFY(!w.Button("ButtonConn")->isEnabled());
    QTest::keyClicks(w.Edit("EditServer"), QStringLiteral("x"));
    QVERIFY(w.Button("ButtonConn")->isEnabled());
}

void TestFormMain::controlStates_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<bool>("readDelete");
    QTest::addColumn<bool>("apply");
    QTest::addColumn<bool>("busy");
    // Apply is enabled only after a delete has been answered. The busy cursor and the watchdog
    // timer are on from the connect click until the list reply ends.
    QTest::newRow("disconnected") << 0 << "&Connect" << true << false << false << false;
    QTest::newRow("connecting") << 1 << "&Connect" << true << false << false << true;
    QTest::newRow("connected-awaiting-greeting") << 2 << "Dis&connect" << false << false << false << true;
    QTest::newRow("connected-busy-listing") << 3 << "Dis&connect" << false << true << false << true;
    QTest::newRow("connected-idle") << 4 << "Dis&connect" << false << true << false << false;
    QTest::newRow("connected-idle-after-delete") << 5 << "Dis&connect" << false << true << true << false;
    QTest::newRow("closed-by-host") << 6 << "&Connect" << true << false << false << false;
}

void TestFormMain::controlStates()
{
    QFETCH(int, stage);
    QFETCH(QString, caption);
    QFETCH(bool, isDefault);
    QFETCH(bool, readDelete);
    QFETCH(bool, apply);
    QFETCH(bool, busy);
    Window w;
    w.Fill(QStringLiteral("bob"), QStringLiteral("secret"), QStringLiteral("127.0.0.1"));
    // The stages are cumulative: each one adds to the steps of every lower stage.
    if (stage >= 1)
        w.Click("ButtonConn");
    if (stage >= 2)
        w.fake.CompleteConnect(0);
    if (stage >= 3) {
        // These answer the greeting, user and pass; the stat reply "+OK 2 300" then sends list, so
        // the session is busy awaiting the list reply.
        w.Server("+OK ready");
        w.Server("+OK");
        w.Server("+OK");
        w.Server("+OK 2 300");
    }
    if (stage >= 4) {
        // The list reply opens, lists two messages of 100 and 200 bytes and ends. Get Headers is
        // unticked, so the session goes idle.
        w.Server("+OK");
        w.Server("1 100");
        w.Server("2 200");
        w.Server(".");
    }
    if (stage >= 5) {
        // The first row is deleted; the "+OK" answer to dele is what enables Apply.
        w.Select({0});
        w.Click("ButtonDelete");
        w.Server("+OK");
    }
    if (stage >= 6)
        w.fake.DeliverClose();

    QPushButton *conn = w.Button("ButtonConn");
    QCOMPARE(conn->text(), caption);
    QVERIFY(conn->isEnabled());
    QCOMPARE(conn->isDefault(), isDefault);
    QCOMPARE(w.Button("ButtonRead")->isEnabled(), readDelete);
    QCOMPARE(w.Button("ButtonDelete")->isEnabled(), readDelete);
    QCOMPARE(w.Button("ButtonApply")->isEnabled(), apply);
    // The busy cursor and the watchdog timer must agree in every stage.
    QCOMPARE(BusyCursor(), busy);
    QCOMPARE(w.form->TimerEnabled(), busy);
    // The credential fields, the save boxes and the log are never disabled.
    for (const char *name : {"EditUser", "EditPass", "EditServer", "CheckBoxUser", "CheckBoxPass", "CheckBoxServer", "MemoLog"})
        QVERIFY2(w.Get<QWidget>(name)->isEnabled(), name);
}

void TestFormMain::clicksWhileBusyDoNothing()
{
    Window w;
    w.List({"1 100", "2 200"});
    w.Select({0});
    w.Click("ButtonRead");
    // The first row is message 1, so Read sends "retr 1" and the session waits for the message.
    QCOMPARE(w.Sent(), QStringList{"retr 1"});
    // Busy now: Read, Delete, a double click and Get Headers start nothing.
    w.Click("ButtonRead");
    w.Click("ButtonDelete");
    w.Box("CheckBoxHdr")->click();
    const QRect rect = w.List()->visualItemRect(w.List()->topLevelItem(1));
    QTest::mouseDClick(w.List()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(w.Sent(), QStringList{});
    // The pending operation is still the read; none of the four actions replaced it.
    QCOMPARE(w.State().PendingOp, vellmo::opRetr);
}

void TestFormMain::enterKey_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("connectAttempt");
    QTest::addColumn<QStringList>("sent");
    // The modifiers are stored as int so that they fit the data column and are cast back when the
    // key is sent.
    const int none = Qt::NoModifier;
    QTest::newRow("user-field-clicks-connect") << "EditUser" << int(Qt::Key_Return) << none << true << true << QStringList{};
    QTest::newRow("keypad-enter-in-password-clicks-connect") << "EditPass" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << true << QStringList{};
    QTest::newRow("server-field-clicks-connect") << "EditServer" << int(Qt::Key_Return) << none << true << true << QStringList{};
    QTest::newRow("save-box-clicks-connect") << "CheckBoxServer" << int(Qt::Key_Return) << none << true << true << QStringList{};
    QTest::newRow("get-headers-clicks-connect") << "CheckBoxHdr" << int(Qt::Key_Return) << none << true << true << QStringList{};
    QTest::newRow("list-clicks-connect") << "ListView" << int(Qt::Key_Return) << none << true << true << QStringList{};
    QTest::newRow("connect-button-clicks-itself") << "ButtonConn" << int(Qt::Key_Return) << none << true << true << QStringList{};
    // Return in the log and Shift+Return elsewhere are not default-button presses, so nothing is
    // sent and nothing is logged.
    QTest::newRow("log-keeps-it") << "MemoLog" << int(Qt::Key_Return) << none << true << false << QStringList{};
    QTest::newRow("shift-enter-is-no-default") << "EditServer" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << false << QStringList{};
    // With the server field empty, Connect is disabled. Return in the user or password field then
    // sends the user command without any connect attempt, and Return in the server field does
    // nothing.
    QTest::newRow("connect-disabled-user-field-sends-user")
        << "EditUser" << int(Qt::Key_Return) << none << false << false << QStringList{"user bob"};
    QTest::newRow("connect-disabled-password-field-logs-in-from-user")
        << "EditPass" << int(Qt::Key_Return) << none << false << false << QStringList{"user bob"};
    QTest::newRow("connect-disabled-server-field-does-nothing")
        << "EditServer" << int(Qt::Key_Return) << none << false << false << QStringList{};
}

void TestFormMain::enterKey()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, filled);
    QFETCH(bool, connectAttempt);
    QFETCH(QStringList, sent);
    Window w;
    w.Fill(QStringLiteral("bob"), QStringLiteral("secret"), filled ? QStringLiteral("127.0.0.1") : QString());
    auto *target = w.form->findChild<QWidget *>(focus);
    target->setFocus();
    const int logLines = w.LogLines().size();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Each recorded connect is one attempt, so the count is exactly one or zero.
    QCOMPARE(w.fake.connects.size(), std::size_t(connectAttempt ? 1 : 0));
    QCOMPARE(w.Sent(), sent);
    // When nothing should happen, the log must not gain a line either.
    if (!connectAttempt && sent.isEmpty())
        QCOMPARE(w.LogLines().size(), logLines);
}

void TestFormMain::escapeKey_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("status");
    // Escape acts like a click on Connect or Disconnect everywhere except in the log. With Connect
    // disabled it does nothing.
    QTest::newRow("field-connects") << "EditUser" << true << false << "Connecting... (127.0.0.1)";
    QTest::newRow("list-connects") << "ListView" << true << false << "Connecting... (127.0.0.1)";
    QTest::newRow("save-box-connects") << "CheckBoxPass" << true << false << "Connecting... (127.0.0.1)";
    QTest::newRow("log-keeps-it") << "MemoLog" << true << false << "Ready";
    QTest::newRow("connect-disabled-does-nothing") << "EditUser" << false << false << "Ready";
    QTest::newRow("connected-disconnects") << "EditServer" << true << true << "Disconnected";
    QTest::newRow("connected-log-keeps-it") << "MemoLog" << true << true << "Connected";
}

void TestFormMain::escapeKey()
{
    QFETCH(QString, focus);
    QFETCH(bool, filled);
    QFETCH(bool, connected);
    QFETCH(QString, status);
    Window w;
    if (connected)
        w.Connect();
    else
        w.Fill(QStringLiteral("bob"), QStringLiteral("secret"), filled ? QStringLiteral("127.0.0.1") : QString());
    auto *target = w.form->findChild<QWidget *>(focus);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    QCOMPARE(w.Status(), status);
}

void TestFormMain::altLetters_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("status");
    // Each letter is the mnemonic underlined in a caption: C for Connect or Dis&connect, R for
    // Read, D for Delete, A for Apply and G for Get Headers.
    QTest::newRow("c-connects") << "filled" << int(Qt::Key_C) << QStringList{} << "Connecting... (127.0.0.1)";
    QTest::newRow("c-ignored-when-disabled") << "empty" << int(Qt::Key_C) << QStringList{} << "Ready";
    QTest::newRow("c-disconnects") << "listed" << int(Qt::Key_C) << QStringList{} << "Disconnected";
    QTest::newRow("r-reads") << "listed" << int(Qt::Key_R) << QStringList{"retr 2"} << "Retrieving message 2...";
    QTest::newRow("d-deletes") << "listed" << int(Qt::Key_D) << QStringList{"dele 2"} << "Deleting 1 message...";
    // Apply is disabled while no deletion is pending, so Alt+A leaves the status at the listing's
    // "2 messages".
    QTest::newRow("a-ignored-when-disabled") << "listed" << int(Qt::Key_A) << QStringList{} << "2 messages";
    // Apply after one deletion sends quit, and the status counts the one remaining message.
    QTest::newRow("a-applies") << "deleted" << int(Qt::Key_A) << QStringList{"quit"} << "1 message";
    // Ticking Get Headers on a listed session fetches headers from message 1; while disconnected
    // it only ticks the box.
    QTest::newRow("g-fetches-headers") << "listed" << int(Qt::Key_G) << QStringList{"top 1 0"} << "Retrieving headers...";
    QTest::newRow("g-ticks-box-while-disconnected") << "empty" << int(Qt::Key_G) << QStringList{} << "Ready";
}

void TestFormMain::altLetters()
{
    QFETCH(QString, setup);
    QFETCH(int, key);
    QFETCH(QStringList, sent);
    QFETCH(QString, status);
    Window w;
    if (setup == QLatin1String("filled")) {
        w.Fill(QStringLiteral("bob"), QStringLiteral("secret"), QStringLiteral("127.0.0.1"));
    } else if (setup != QLatin1String("empty")) {
        w.List({"1 100", "2 200"});
        // The second row is selected, so read and delete act on message 2.
        w.Select({1});
        if (setup == QLatin1String("deleted")) {
            w.Click("ButtonDelete");
            w.Server("+OK");
            w.Sent();
        }
    }
    const bool headers = w.Box("CheckBoxHdr")->isChecked();
    // Mnemonic shortcuts reach only the active window, so the check guards against a silently
    // ignored key.
    QVERIFY(QApplication::activeWindow() == w.form.get());
    QTest::keyClick(w.Edit("EditUser"), Qt::Key(key), Qt::AltModifier);
    QCOMPARE(w.Sent(), sent);
    QCOMPARE(w.Status(), status);
    // Only Alt+G may change the Get Headers box.
    QCOMPARE(w.Box("CheckBoxHdr")->isChecked(), key == Qt::Key_G ? !headers : headers);
}

void TestFormMain::loginAndListing()
{
    Window w;
    QTest::keyClicks(w.Edit("EditUser"), QStringLiteral("bob"));
    QTest::keyClicks(w.Edit("EditPass"), QStringLiteral("secret"));
    // The port after the colon is used for the connect, while the status shows only the host part.
    QTest::keyClicks(w.Edit("EditServer"), QStringLiteral("127.0.0.1:1110"));
    // Ticking Get Headers before connecting makes the session send "top n 0" for each listed
    // message in turn once the list is complete.
    w.Box("CheckBoxHdr")->click();
    QTest::keyClick(w.Edit("EditServer"), Qt::Key_Return);
    QCOMPARE(w.fake.connects.size(), std::size_t(1));
    QCOMPARE(int(w.fake.connects[0].port), 1110);
    QCOMPARE(w.Status(), QStringLiteral("Connecting... (127.0.0.1)"));
    w.fake.CompleteConnect(0);
    QCOMPARE(w.Status(), QStringLiteral("Connected"));
    w.Server("+OK POP3 server ready");
    QCOMPARE(w.Sent(), QStringList{"user bob"});
    w.Server("+OK");
    QCOMPARE(w.Sent(), QStringList{"pass secret"});
    w.Server("+OK logged in");
    QCOMPARE(w.Sent(), QStringList{"stat"});
    w.Server("+OK 2 1900");
    QCOMPARE(w.Sent(), QStringList{"list"});
    // One delivery holding the whole list reply checks that the reader splits a chunk into its
    // separate lines.
    w.fake.Deliver("+OK 2 messages\r\n1 700\r\n2 1200\r\n.\r\n"); // one chunk, four lines
    QCOMPARE(w.Sent(), QStringList{"top 1 0"});
    w.Server("+OK");
    w.Server("From: Alice <alice@example.org>");
    // In Q encoding, =FC and =DF stand for the bytes 0xFC and 0xDF, which the subject keeps as raw
    // bytes.
    w.Server("Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=");
    w.Server(".");
    QCOMPARE(w.Sent(), QStringList{"top 2 0"});
    w.Server("+OK");
    // The second message has no Subject header, so its Subject cell shows "-".
    w.Server("From: bob@example.org");
    w.Server(".");
    QCOMPARE(w.Status(), QStringLiteral("2 messages"));
    QCOMPARE(w.State().PendingOp, vellmo::opIdle);

    QCOMPARE(w.Column(0), (QStringList{"1", "2"}));
    QCOMPARE(w.Column(1), (QStringList{"700", "1200"}));
    QCOMPARE(w.Column(2), (QStringList{"Alice <alice@example.org>", "bob@example.org"}));
    // Decoded bytes that are not UTF-8 are shown one character per byte.
    QCOMPARE(w.Column(3), (QStringList{QStringLiteral("Gr\u00FC\u00DFe"), "-"}));
    // The stored row keeps the decoded bytes; only the shown text maps them to characters.
    QCOMPARE(w.form->Row(0).subItems[vellmo::MessageRow::Subject], std::string("Gr\xFC\xDF" "e"));
    const QStringList log = w.LogLines();
    QVERIFY(log.contains(QStringLiteral("<Server> +OK POP3 server ready")));
    // The password must never appear in the log, not even inside the echoed pass command.
    QVERIFY(!log.join(QLatin1Char('\n')).contains(QStringLiteral("secret")));
    QVERIFY(w.Button("ButtonRead")->isEnabled());
    QVERIFY(!w.Get<QProgressBar>("ProgressBar")->isVisible());
}

void TestFormMain::watchdogTimer()
{
    Window w;
    auto *timer = w.Get<QTimer>("TimerTO");
    // The watchdog ticks every 500 ms and runs only while the session is busy.
    QCOMPARE(timer->interval(), 500);
    QVERIFY(!timer->isActive());
    w.Connect();
    QVERIFY(timer->isActive());
    FireTimer(timer);
    FireTimer(timer);
    QCOMPARE(w.State().WatchdogTicks, 2);
    // The loop fires 58 more ticks, 60 in all, which is thirty seconds of silence from the server.
    for (int i = 2; i < 60; ++i)
        FireTimer(timer);
    QCOMPARE(w.Status(), QStringLiteral("Error - Server response timed out"));
    QVERIFY(!timer->isActive());
    // The time-out ends the busy state, so the timer is stopped and the busy cursor removed.
    QVERIFY(!BusyCursor());
}

void TestFormMain::progressBar()
{
    Window w;
    auto *bar = w.Get<QProgressBar>("ProgressBar");
    vellmo::MailSession &session = w.form->Session();
    // The session drives the bar directly: ProgressStart shows it with its maximum at the step
    // count and the value at zero.
    session.ProgressStart(2);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), 2);
    QCOMPARE(bar->value(), 0);
    session.ProgressStep();
    QCOMPARE(bar->value(), 1);
    QCOMPARE(w.form->ProgressPosition(), 1);
    // One of two steps is 50 percent; the tooltip puts the percent sign before the number.
    QCOMPARE(bar->toolTip(), QStringLiteral("%50"));
    session.ProgressHide();
    QVERIFY(!bar->isVisible());
    // Hiding the bar keeps the maximum, so the form still reports 2.
    QCOMPARE(w.form->ProgressMax(), 2);
}

void TestFormMain::sortByColumns_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("numbers");
    const QByteArrayList rows{"1 500", "2 1200", "3 800"};
    // A column's first click sorts descending, and each further click reverses it. Each column
    // keeps its own direction.
    QTest::newRow("size-first-click-descending") << rows << QStringList{"Size"} << QStringList{"2", "3", "1"};
    QTest::newRow("size-second-click-ascending") << rows << QStringList{"Size", "Size"} << QStringList{"1", "3", "2"};
    QTest::newRow("size-third-click-descending") << rows << QStringList{"Size", "Size", "Size"} << QStringList{"2", "3", "1"};
    QTest::newRow("number-first-click-descending-though-ascending") << rows << QStringList{"#"} << QStringList{"3", "2", "1"};
    QTest::newRow("number-second-click-ascending") << rows << QStringList{"#", "#"} << QStringList{"1", "2", "3"};
    QTest::newRow("each-column-has-its-own-sign") << rows << QStringList{"Size", "#"} << QStringList{"3", "2", "1"};
    // Clicking From, Subject or Date leaves the order from the Size click unchanged.
    QTest::newRow("other-columns-never-sort") << rows << QStringList{"Size", "From", "Subject", "Date"} << QStringList{"2", "3", "1"};
    // The sort is stable: sizes 700 (messages 2 and 4) and 500 (messages 1 and 3) keep their
    // listing order within each group.
    QTest::newRow("equal-sizes-keep-their-order")
        << QByteArrayList{"1 500", "2 700", "3 500", "4 700"} << QStringList{"Size"} << QStringList{"2", "4", "1", "3"};
    // Numbers are compared as numbers, so 9, 10, 100 ascend rather than sorting as text, which
    // would put 10 and 100 before 9.
    QTest::newRow("numbers-compare-as-numbers")
        << QByteArrayList{"9 1", "10 2", "100 3"} << QStringList{"#", "#"} << QStringList{"9", "10", "100"};
}

void TestFormMain::sortByColumns()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, numbers);
    Window w;
    w.List(lines);
    for (const QString &caption : clicks)
        w.ClickHeader(caption);
    QCOMPARE(w.Column(0), numbers);
}

void TestFormMain::sortAfterServerClosed()
{
    Window w;
    w.List({"1 500", "2 1200", "3 800"});
    // The host closing the connection leaves the listed rows in place.
    w.fake.DeliverClose();
    QCOMPARE(w.Status(), QStringLiteral("Connection closed by host"));
    // The list can still be sorted with no connection.
    w.ClickHeader(QStringLiteral("Size"));
    QCOMPARE(w.Column(0), (QStringList{"2", "3", "1"}));
    // A double click reads nothing without a connection.
    w.Select({0});
    const QRect rect = w.List()->visualItemRect(w.List()->topLevelItem(0));
    QTest::mouseDClick(w.List()->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(w.Sent(), QStringList{});
    QCOMPARE(w.form->ReaderCount(), 0);
}

void TestFormMain::sortKeepsSelection()
{
    Window w;
    w.List({"1 500", "2 1200", "3 800"});
    // Rows 0 and 2 hold messages 1 and 3. After the size sort the order is 2, 3, 1, so the
    // selection follows the messages to rows 1 and 2.
    w.Select({0, 2});
    w.ClickHeader(QStringLiteral("Size"));
    QCOMPARE(w.Column(0), (QStringList{"2", "3", "1"}));
    QCOMPARE(w.form->SelectedRows(), (std::vector<std::int32_t>{1, 2}));
    w.Click("ButtonRead");
    // Read sends the first selected message in display order, now message 3.
    QCOMPARE(w.Sent(), QStringList{"retr 3"});
}

void TestFormMain::sortRefused_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("one-row") << "one-row";
    QTest::newRow("while-busy") << "busy";
}

void TestFormMain::sortRefused()
{
    QFETCH(QString, why);
    Window w;
    // Sorting is refused with a single row, and while a read is under way.
    if (why == QLatin1String("one-row")) {
        w.List({"1 500"});
    } else {
        w.List({"1 500", "2 1200", "3 800"});
        w.Select({0});
        w.Click("ButtonRead");
    }
    const QStringList before = w.Column(0);
    w.ClickHeader(QStringLiteral("Size"));
    w.ClickHeader(QStringLiteral("#"));
    QCOMPARE(w.Column(0), before);
    // SortSign is indexed one above the column, as the failure rows pair "#" with 1 and Size with
    // 2. It stays at -1, so the next click still sorts descending.
    QCOMPARE(w.form->SortSign(1), -1);
    QCOMPARE(w.form->SortSign(2), -1);

    // Once it can sort, the first click still sorts descending.
    if (why == QLatin1String("one-row")) {
        // No deletion is pending, so Disconnect asks nothing; List then connects again and lists
        // two rows.
        w.Click("ButtonConn");
        w.List({"1 500", "2 1200"});
    } else {
        // These end the pending retr reply and make the session idle again.
        w.Server("+OK");
        w.Server(".");
    }
    w.ClickHeader(QStringLiteral("Size"));
    QCOMPARE(w.Column(0).first(), QStringLiteral("2"));
}

void TestFormMain::sortFailureShowsErrorBox_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("data");
    QTest::addColumn<QString>("message");
    // The listing line "2" carries no size, so its Size cell is empty. The deleted row's number
    // cell reads "-". Both fail the integer conversion when sorted on.
    QTest::newRow("empty-size") << "Size" << 2 << "'' is not a valid integer value";
    QTest::newRow("row-marked-deleted") << "#" << 1 << "'-' is not a valid integer value";
}

void TestFormMain::sortFailureShowsErrorBox()
{
    QFETCH(QString, column);
    QFETCH(int, data);
    QFETCH(QString, message);
    Window w;
    w.List({"1 500", "2", "3 800"});
    // A dele whose reply never comes leaves its row captioned "-" after the connection ends.
    w.Select({1});
    w.Click("ButtonDelete");
    w.fake.DeliverClose();
    const QStringList before = w.Column(0);
    QCOMPARE(before, (QStringList{"1", "-", "3"}));
    // The answer is queued before the click because the error box is modal; the driver closes it
    // when it appears.
    w.AnswerButton(QMessageBox::Ok);
    w.ClickHeader(column);
    QVERIFY(w.Dialog().seen);
    QCOMPARE(w.Dialog().title, QStringLiteral("Vellmo"));
    QCOMPARE(w.Dialog().text, message);
    // A failed sort changes neither the row order nor the column's sort sign.
    QCOMPARE(w.Column(0), before);
    QCOMPARE(w.form->SortSign(data), -1);
}

void TestFormMain::readFailureShowsErrorBox()
{
    Window w;
    // The single listing line "1" has no size, so reading it fails on the empty size text.
    w.List({"1"});
    w.Select({0});
    w.AnswerButton(QMessageBox::Ok);
    w.Click("ButtonRead");
    QVERIFY(w.Dialog().seen);
    QCOMPARE(w.Dialog().title, QStringLiteral("Vellmo"));
    QCOMPARE(w.Dialog().text, QStringLiteral("'' is not a valid integer value"));
    // The status is set before the failure, while no command is sent, no reader window opens and
    // the session stays idle.
    QCOMPARE(w.Status(), QStringLiteral("Retrieving message 1..."));
    QCOMPARE(w.Sent(), QStringList{});
    QCOMPARE(w.State().PendingOp, vellmo::opIdle);
    QCOMPARE(w.form->ReaderCount(), 0);
}

void TestFormMain::gridLines()
{
    Window w;
    w.List({"1 500", "2 1200", "3 800"});
    auto *grid = w.form->findChild<QAction *>(QStringLiteral("MenuItemGrid"));
    QWidget *viewport = w.List()->viewport();
    // The plain viewport image is the reference. Turning the grid on must change the pixels, and
    // turning it off must restore them exactly.
    const QImage plain = viewport->grab().toImage();
    grid->trigger();
    QVERIFY(grid->isChecked());
    QVERIFY(w.form->GridLines());
    // The grid state also reaches the settings target's Grid box, which is saved on close.
    QVERIFY(w.form->Checked(vellmo::SettingsTarget::Box::Grid));
    const QImage lined = viewport->grab().toImage();
    QVERIFY(lined != plain);
    grid->trigger();
    QVERIFY(!grid->isChecked());
    QVERIFY(!w.form->GridLines());
    QCOMPARE(viewport->grab().toImage(), plain);

    // It works while busy as well.
    w.Select({0});
    w.Click("ButtonRead");
    // Grid can be toggled while a read is pending.
    grid->trigger();
    QVERIFY(w.form->GridLines());
}

void TestFormMain::listFont_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted-changes-the-list-font") << true;
    QTest::newRow("cancelled-keeps-the-list-font") << false;
}

void TestFormMain::listFont()
{
    QFETCH(bool, accept);
    Window w;
    const QFont before = w.List()->font();
    QCOMPARE(w.form->FontDialogFont(), before);
    QString family;
    // Picks the last other family that is not private, so the chosen font differs from the list's
    // current one.
    for (const QString &candidate : QFontDatabase::families()) {
        if (candidate != QFontInfo(before).family() && !QFontDatabase::isPrivateFamily(candidate))
            family = candidate;
    }
    QVERIFY2(!family.isEmpty(), "a second font family is needed");
    QFont offered;
    QFont chosen;
    // The handler runs on whatever dialog opens. Any dialog other than the font dialog is
    // rejected, so an unexpected box cannot block the test.
    w.Answer([&](QDialog *dialog) {
        auto *fonts = qobject_cast<QFontDialog *>(dialog);
        if (!fonts) {
            dialog->reject();
            return;
        }
        offered = fonts->currentFont();
        QFont font(family);
        font.setPointSize(before.pointSize() + 5);
        fonts->setCurrentFont(font);
        chosen = fonts->currentFont();
        if (accept)
            fonts->accept();
        else
            fonts->reject();
    });
    w.form->findChild<QAction *>(QStringLiteral("MenuItemFont"))->trigger();
    QVERIFY(w.Dialog().seen);
    QCOMPARE(w.Dialog().className, QStringLiteral("QFontDialog"));
    // The dialog opens on the list's current font. QFontInfo compares the resolved family, which
    // can differ from the requested name.
    QCOMPARE(QFontInfo(offered).family(), QFontInfo(before).family());
    QCOMPARE(offered.pointSize(), before.pointSize());
    if (accept) {
        QCOMPARE(chosen.family(), family);
        QCOMPARE(w.List()->font().family(), family);
        QCOMPARE(w.List()->font().pointSize(), before.pointSize() + 5);
        // After an accept, the font the dialog remembers for next time is the list's new font.
        QCOMPARE(w.form->FontDialogFont(), w.List()->font());
    } else {
        QCOMPARE(w.List()->font(), before);
        QCOMPARE(w.form->FontDialogFont(), before);
    }
}

void TestFormMain::disconnectConfirmation_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("disconnects");
    QTest::newRow("cancel-keeps-everything") << "cancel" << false;
    QTest::newRow("closing-the-box-is-cancel") << "close" << false;
    QTest::newRow("ok-disconnects") << "ok" << true;
}

void TestFormMain::disconnectConfirmation()
{
    QFETCH(QString, answer);
    QFETCH(bool, disconnects);
    Window w;
    w.List({"1 100", "2 200"});
    w.Select({0});
    // A delete answered with "+OK" leaves a pending change, so Apply is enabled and Disconnect
    // must ask first.
    w.Click("ButtonDelete");
    w.Server("+OK");
    QCOMPARE(w.Sent(), QStringList{"dele 1"});
    QVERIFY(w.Button("ButtonApply")->isEnabled());
    const QString status = w.Status();
    if (answer == QLatin1String("ok"))
        w.AnswerButton(QMessageBox::Ok);
    else if (answer == QLatin1String("cancel"))
        w.AnswerButton(QMessageBox::Cancel);
    else
        w.Answer([](QDialog *dialog) { dialog->close(); });
    w.Click("ButtonConn");
    QVERIFY(w.Dialog().seen);
    QCOMPARE(w.Dialog().text, vellmo::test::ShownDisconnectQuestion());
    QCOMPARE(w.State().Connected, !disconnects);
    // fake.closed records socket closes: one when the answer is OK, none otherwise.
    QCOMPARE(w.fake.closed.size(), std::size_t(disconnects ? 1 : 0));
    QCOMPARE(w.Status(), disconnects ? QStringLiteral("Disconnected") : status);
    QCOMPARE(w.Button("ButtonApply")->isEnabled(), !disconnects);
    QCOMPARE(w.Button("ButtonConn")->text(), disconnects ? QStringLiteral("&Connect") : QStringLiteral("Dis&connect"));
    // Neither answer sends quit or any other command.
    QCOMPARE(w.Sent(), QStringList{});
}

void TestFormMain::disconnectWithoutApplyAsksNothing()
{
    Window w;
    w.List({"1 100"});
    // Any box that opened would be rejected and recorded; none may appear, because no deletion is
    // pending.
    w.Answer([](QDialog *dialog) { dialog->reject(); });
    w.Click("ButtonConn");
    QCoreApplication::processEvents();
    QVERIFY(!w.Dialog().seen);
    QCOMPARE(w.Status(), QStringLiteral("Disconnected"));
    // Disconnecting keeps the listed rows.
    QCOMPARE(w.Column(0), QStringList{"1"});
}

void TestFormMain::closeWhileConnected_data()
{
    QTest::addColumn<bool>("applyEnabled");
    QTest::addColumn<QString>("answer");
    // With a deletion pending, closing asks the question, but even Cancel lets the window close.
    // Only OK closes the socket as well.
    QTest::newRow("apply-enabled-cancel-still-closes") << true << "cancel";
    QTest::newRow("apply-enabled-ok") << true << "ok";
    QTest::newRow("apply-disabled-asks-nothing") << false << "";
}

void TestFormMain::closeWhileConnected()
{
    QFETCH(bool, applyEnabled);
    QFETCH(QString, answer);
    Window w;
    // Ticking Save for the user name shows that the settings are written in every case.
    w.Box("CheckBoxUser")->setChecked(true);
    w.List({"1 100", "2 200"});
    if (applyEnabled) {
        w.Select({0});
        w.Click("ButtonDelete");
        w.Server("+OK");
        w.Sent();
        w.AnswerButton(answer == QLatin1String("ok") ? QMessageBox::Ok : QMessageBox::Cancel);
    }
    QVERIFY(w.form->close());
    QVERIFY(!w.form->isVisible());
    QCOMPARE(w.Dialog().seen, applyEnabled);
    QCOMPARE(w.Sent(), QStringList{});
    // The socket layer is cleaned up exactly once as the window closes.
    QCOMPARE(w.fake.cleanups, 1);
    QCOMPARE(w.fake.closed.size(), std::size_t(answer == QLatin1String("cancel") ? 0 : 1));
    QCOMPARE(ReadIni(w.path, "saveusername"), QStringLiteral("1"));
    QCOMPARE(ReadIni(w.path, "username"), QStringLiteral("bob"));
}

void TestFormMain::closeSavesSettings()
{
    Window w;
    w.Fill(QStringLiteral("bob"), QStringLiteral("secret"), QStringLiteral("pop.example.org:995"));
    w.Box("CheckBoxUser")->setChecked(true);
    w.Box("CheckBoxServer")->setChecked(true);
    w.Box("CheckBoxHdr")->setChecked(true);
    w.form->findChild<QAction *>(QStringLiteral("MenuItemGrid"))->trigger();
    // Any box that opened would be rejected; the test then requires that none appeared.
    w.Answer([](QDialog *dialog) { dialog->reject(); });
    QVERIFY(w.form->close());
    QCoreApplication::processEvents();
    QVERIFY(!w.Dialog().seen);
    QCOMPARE(w.fake.cleanups, 1);
    QCOMPARE(ReadIni(w.path, "saveusername"), QStringLiteral("1"));
    QCOMPARE(ReadIni(w.path, "username"), QStringLiteral("bob"));
    // The password's save box is unticked, so the key holds "0" and the password key is present
    // but empty; an absent key would read "<missing>".
    QCOMPARE(ReadIni(w.path, "savepassword"), QStringLiteral("0"));
    QCOMPARE(ReadIni(w.path, "password"), QString());
    QCOMPARE(ReadIni(w.path, "saveserver"), QStringLiteral("1"));
    // The server is saved as typed, port included.
    QCOMPARE(ReadIni(w.path, "server"), QStringLiteral("pop.example.org:995"));
    QCOMPARE(ReadIni(w.path, "getheaders"), QStringLiteral("1"));
    QCOMPARE(ReadIni(w.path, "gridlines"), QStringLiteral("1"));
}

void TestFormMain::saveFailureShowsErrorAndCloses()
{
    QTemporaryDir dir;
    // The settings file would need a directory where a plain file stands.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString path = blocker + QStringLiteral("/Vellmo.ini");
    Window w({}, path);
    w.AnswerButton(QMessageBox::Ok);
    QVERIFY(w.form->close());
    QVERIFY(w.Dialog().seen);
    QCOMPARE(w.Dialog().title, QStringLiteral("Vellmo"));
    // The error names the full path of the settings file, and the window still closes afterwards.
    QCOMPARE(w.Dialog().text, QStringLiteral("Unable to write to ") + path);
    QVERIFY(!w.form->isVisible());
}

void TestFormMain::storedSettings()
{
    // The password is stored in scrambled form and unscrambled on load. The server is loaded into
    // its field even though saveserver is 0. gridlines=2 counts as on.
    const QByteArray ini = "[settings]\nsaveusername=1\nusername=bob\nsavepassword=1\npassword="
                           + QByteArray::fromStdString(vellmo::ScramblePassword("secret"))
                           + "\nsaveserver=0\nserver=127.0.0.1\ngetheaders=1\ngridlines=2\n";
    Window w(ini);
    QCOMPARE(w.Edit("EditUser")->text(), QStringLiteral("bob"));
    QCOMPARE(w.Edit("EditPass")->text(), QStringLiteral("secret"));
    QCOMPARE(w.Edit("EditServer")->text(), QStringLiteral("127.0.0.1"));
    QVERIFY(w.Box("CheckBoxUser")->isChecked());
    QVERIFY(w.Box("CheckBoxPass")->isChecked());
    QVERIFY(!w.Box("CheckBoxServer")->isChecked());
    QVERIFY(w.Box("CheckBoxHdr")->isChecked());
    QVERIFY(w.form->GridLines());
    QVERIFY(w.form->findChild<QAction *>(QStringLiteral("MenuItemGrid"))->isChecked());
    QVERIFY(w.Button("ButtonConn")->isEnabled());
    // Loading settings adds no log line to the four start lines.
    QCOMPARE(w.LogLines().size(), 4);
    // Enter in the user field connects at once.
    QTest::keyClick(w.Edit("EditUser"), Qt::Key_Return);
    QCOMPARE(w.Status(), QStringLiteral("Connecting... (127.0.0.1)"));
}

void TestFormMain::displayText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    // Valid UTF-8 is decoded. Otherwise every byte becomes the character with the same code, as
    // Latin-1 would map it.
    QTest::newRow("ascii") << QByteArray("+OK ready") << QStringLiteral("+OK ready");
    QTest::newRow("utf8") << QByteArray("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC") << QStringLiteral("Gr\u00FC\u00DFe \u20AC");
    QTest::newRow("latin1-byte-per-character") << QByteArray("caf\xE9") << QStringLiteral("caf\u00E9");
    // A cut sequence, an overlong form and an encoded surrogate are not valid UTF-8, so the whole
    // string falls back to one character per byte.
    QTest::newRow("cut-utf8-sequence") << QByteArray("a\xE2\x82") << QStringLiteral("a\u00E2\u0082");
    QTest::newRow("overlong-form") << QByteArray("\xC0\xAF") << QStringLiteral("\u00C0\u00AF");
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QStringLiteral("\u00ED\u00A0\u0080");
    // The explicit length keeps the zero byte in the input, and the shown text keeps it too.
    QTest::newRow("zero-byte-kept") << QByteArray("a\0b", 3) << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    // A leading byte-order mark is decoded to U+FEFF and kept.
    QTest::newRow("byte-order-mark-kept") << QByteArray("\xEF\xBB\xBFx") << QString(QChar(0xFEFF) + QStringLiteral("x"));
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestFormMain::displayText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(DisplayText(bytes.toStdString()), shown);
}

void TestFormMain::fieldBytes()
{
    // FieldBytes encodes the field text as UTF-8; an empty text gives no bytes.
    QCOMPARE(FieldBytes(QStringLiteral("b\u00F6b")), std::string("b\xC3\xB6" "b"));
    QCOMPARE(FieldBytes(QString()), std::string());
    Window w;
    w.Edit("EditUser")->setText(QStringLiteral("j\u00FCrgen"));
    // FieldText reads the named field through the same UTF-8 encoding.
    QCOMPARE(w.form->FieldText(vellmo::Field::User), std::string("j\xC3\xBCrgen"));
}

void TestFormMain::dateTimeText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    // 45421 is 9 May 2024.
    QTest::newRow("afternoon") << 45421.0 + (14 * 3600 + 7 * 60 + 9) / 86400.0 << QDate(2024, 5, 9) << QTime(14, 7, 9);
    // A value with no fraction is shown as the date alone.
    QTest::newRow("midnight-has-no-time") << 45421.0 << QDate(2024, 5, 9) << QTime();
    QTest::newRow("one-second-past-midnight") << 45421.0 + 1 / 86400.0 << QDate(2024, 5, 9) << QTime(0, 0, 1);
    // A value of 0.5 is noon of day zero.
    QTest::newRow("first-day") << 0.5 << QDate(1899, 12, 30) << QTime(12, 0, 0);
}

void TestFormMain::dateTimeText()
{
    QFETCH(double, value);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    Window w;
    const QString text = QString::fromStdString(w.form->DateTimeText(value));
    const QLocale locale = QLocale::system();
    // The expected date is the system locale's short date format.
    const QString dateText = locale.toString(date, QLocale::ShortFormat);
    if (!time.isValid()) {
        QCOMPARE(text, dateText);
        return;
    }
    QVERIFY2(text.startsWith(dateText + QLatin1Char(' ')), qPrintable(text));
    const QString timeText = text.mid(dateText.size() + 1);
    // The locale's long time, without a time-zone part.
    QCOMPARE(locale.toTime(timeText, locale.timeFormat(QLocale::LongFormat).remove(QLatin1Char('t')).trimmed()), time);
    QVERIFY2(!timeText.contains(QDateTime::currentDateTime().timeZoneAbbreviation()), qPrintable(timeText));
    // The time text has no leading or trailing blanks.
    QCOMPARE(timeText, timeText.trimmed());
}

void TestFormMain::applicationShowsEscapedFailures()
{
    Window w;
    ThrowingObject thrower;
    w.AnswerButton(QMessageBox::Ok);
    QEvent event(QEvent::User);
    // The handler threw, so the application object caught the exception and the send reports
    // false.
    QCOMPARE(QCoreApplication::sendEvent(&thrower, &event), false);
    QVERIFY(w.Dialog().seen);
    QCOMPARE(w.Dialog().title, QStringLiteral("Vellmo"));
    // The box shows the exception's message under the program's title.
    QCOMPARE(w.Dialog().text, QStringLiteral("'x' is not a valid integer value"));
    // And the program goes on.
    QTest::keyClicks(w.Edit("EditUser"), QStringLiteral("x"));
    QCOMPARE(w.Edit("EditUser")->text(), QStringLiteral("x"));
}

int main(int argc, char *argv[])
{
    // The program's own application object, so failures that escape a handler are caught as
    // in the running program.
    TApplication application(argc, argv);
    TestFormMain test;
    // This records the source directory so test data can be found relative to this file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_formmain.moc"
