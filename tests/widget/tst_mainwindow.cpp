// The main window driven as a user drives it: keys, clicks and menus on the real widgets, with
// the server played through a fake transport. What the window shows is read from its widgets:
// captions, enabled states, the status line, the log, the list and the settings file.
#include "FakeTransport.h"
#include "Texts.h"
#include "WindowDriver.h"
#include "settings/Settings.h"
#include "ui/FlashLed.h"
#include "ui/GridDelegate.h"
#include "ui/MessageListModel.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QPointer>
#include <QtTest>

#include <memory>

using vellmo::test::FakeTransport;
using vellmo::test::WindowDriver;

namespace {

// The fake transport, made before the window that uses it and dropped after it.
struct Network {
    // As the first base of Window, this transport is constructed before WindowDriver receives its
    // address and destroyed after it.
    FakeTransport net;
};

// The main window over a fake transport, with its settings file in a directory of its own.
class Window : private Network, public WindowDriver {
public:
    // An empty ini leaves no settings file behind (firstStartWithoutSettingsFile checks this). A
    // non-empty iniPath puts the file where a test needs it.
    explicit Window(const QByteArray &ini = {}, const QString &iniPath = {}) : WindowDriver(&net, ini, iniPath)
    {
        // When the session's messages go while the list view still shows rows of them, the
        // view reads messages that no longer exist as the window is torn down. That is noted
        // here, and the view lets go of its model so that the rest of the teardown is safe.
        QObject::connect(&session().messageList(), &QObject::destroyed,
                         [flag = viewOutlivedMessages, view = QPointer<QTreeView>(list())] {
                             // Only a view that is still shown and still has rows counts. An empty
                             // or hidden view reads no messages.
                             if (view && view->isVisible() && view->model() && view->model()->rowCount() > 0) {
                                 *flag = true;
                                 view->setModel(nullptr);
                             }
                         });
    }

    // Set when the window was destroyed while its list still showed the session's messages.
    std::shared_ptr<bool> viewOutlivedMessages = std::make_shared<bool>(false);

    using Network::net;
    using WindowDriver::list;

    // One line from the server, as one arrival.
    void server(const QByteArray &line) { net.deliver(line + "\r\n"); }
    // The command lines sent since the last call.
    QByteArrayList sent() { return net.takeCommands(); }

    // These three values are enough to enable Connect; later tests expect "user bob" and "pass
    // secret" and a status naming this server.
    void fillIn() { fill(QStringLiteral("bob"), QStringLiteral("secret"), QStringLiteral("127.0.0.1")); }

    // Connects to 127.0.0.1 as bob; the greeting is then awaited.
    void connectToServer()
    {
        // Fills the fields, clicks Connect and completes the connection; no greeting has arrived
        // yet.
        fillIn();
        click("connectButton");
        net.completeConnect();
    }

    // Connects and logs in; the stat reply is then awaited.
    void logIn()
    {
        connectToServer();
        // The greeting triggers user, its +OK triggers pass, and the login reply triggers stat.
        server("+OK POP3 ready");
        server("+OK");
        server("+OK logged in");
        // Empties the command record (user, pass, stat), so the next check sees only later
        // commands.
        sent();
    }

    // Logs in and lists the "number size" lines; headers are not fetched.
    void list(const QByteArrayList &lines)
    {
        // The stat reply counts as many messages as there are lines, with a fixed total size. The
        // +OK opens the list reply and the dot closes it. With headers off, listing ends there.
        logIn();
        server("+OK " + QByteArray::number(lines.size()) + " 1000");
        server("+OK");
        for (const QByteArray &line : lines)
            server(line);
        server(".");
        // Discards the list command.
        sent();
    }

    // Lists two messages and deletes the first: deletions then wait for Apply.
    void deleteFirstOfTwo()
    {
        // Message 1's dele is confirmed with +OK. Its row leaves the list, so row 0 then shows
        // message 2, and Apply becomes enabled.
        list({"1 100", "2 200"});
        selectRows({0});
        click("deleteButton");
        server("+OK");
        sent();
    }

    void clickHeader(const QString &caption)
    {
        // The column is found by its caption in the model's header data rather than by index. The
        // test fails, naming the caption, if no column matches.
        QHeaderView *header = list()->header();
        int column = -1;
        for (int i = 0; i < header->count(); ++i) {
            if (list()->model()->headerData(i, Qt::Horizontal).toString() == caption)
                column = i;
        }
        QVERIFY2(column >= 0, qPrintable(caption));
        // Clicks the middle of the section in the header's viewport coordinates, so the header
        // handles it exactly like a user's click.
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    void doubleClickRow(int row)
    {
        // Double-clicks the centre of the row's first cell.
        const QModelIndex index = list()->model()->index(row, 0);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(index).center());
    }

    QAction *action(const char *name) const { return get<QAction>(name); }
    FlashLed *led(const char *name) const { return get<FlashLed>(name); }
    QProgressBar *progress() const { return get<QProgressBar>("progressBar"); }
    // Returns null if the list's delegate is not a GridDelegate.
    GridDelegate *grid() const { return qobject_cast<GridDelegate *>(list()->itemDelegate()); }
};

bool busyCursor()
{
    // Only the topmost override cursor is checked. No override at all counts as not busy.
    return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
}

// What a screen reader reads as the control's name.
QString accessibleName(QWidget *widget)
{
    // Asks the accessibility layer for the widget's name, as a screen reader would. If there is no
    // interface, a marker string is returned so the comparison fails visibly.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields a marker that no expected content matches.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// A font family other than the one the font resolves to.
QString otherFamily(const QFont &font)
{
    QString other;
    for (const QString &family : QFontDatabase::families()) {
        // The comparison uses the resolved family. Private families are skipped, and the last
        // match wins.
        if (family != QFontInfo(font).family() && !QFontDatabase::isPrivateFamily(family))
            other = family;
    }
    return other;
}

QByteArray scrambled(const char *password)
{
    // Expected file contents use the program's own scramblePassword, so the tests follow whatever
    // that function produces rather than fixed bytes.
    return QByteArray::fromStdString(vellmo::scramblePassword(password));
}

} // namespace

// Each slot builds its own Window with a fresh fake transport and its own settings file.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    // Start and end.
    void firstStartWithoutSettingsFile();
    void storedSettings_data();
    void storedSettings();
    void closeSavesSettings_data();
    void closeSavesSettings();
    void saveFailureShowsErrorAndCloses();
    void destroyedWhileShowingMessages();

    // Layout.
    void captionAndSize();
    void resizeKeepsLogHeight();
    void tabOrder_data();
    void tabOrder();
    void accessibleNames_data();
    void accessibleNames();
    void connectButtonReadsDisconnectWhileConnected();

    // Controls.
    void controlStates_data();
    void controlStates();
    void connectEnabledByFields_data();
    void connectEnabledByFields();
    void fieldEmptiedDuringConnectLeavesDisconnect();
    void editingWhileConnectedLeavesDisconnect();
    void busyStartsNothing();
    void emptyMailboxClearsEarlierRows();

    // Keys.
    void enterKey_data();
    void enterKey();
    void enterWhileConnected_data();
    void enterWhileConnected();
    void escapeKey_data();
    void escapeKey();
    void altLetters_data();
    void altLetters();

    // The list.
    void loginAndListing();
    void sortByColumns_data();
    void sortByColumns();
    void sortRefused_data();
    void sortRefused();
    void sortAfterServerClosed();
    void sortKeepsSelection();
    void sortRowWhoseDeletionWentOut();
    void gridLines();
    void listFont_data();
    void listFont();

    // Asking before deletions are dropped.
    void disconnectConfirmation_data();
    void disconnectConfirmation();
    void disconnectWithoutDeletionsAsksNothing();
    void closeWhileConnected_data();
    void closeWhileConnected();

    // The status line.
    void progressDuringLoginAndListing();
    void progressWhileReading_data();
    void progressWhileReading();
    void activityLeds();
    void timeoutLedRamp_data();
    void timeoutLedRamp();
    void serverBytesShown_data();
    void serverBytesShown();
};

void TestMainWindow::initTestCase()
{
    // Closing a window in a test must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
}

// --- Start and end --------------------------------------------------------------------------

void TestMainWindow::firstStartWithoutSettingsFile()
{
    Window w;
    // No file exists before anything is saved.
    QVERIFY(!QFile::exists(w.path));
    for (const char *edit : {"userEdit", "passwordEdit", "serverEdit"})
        QVERIFY2(w.edit(edit)->text().isEmpty(), edit);
    for (const char *box : {"saveUserBox", "savePasswordBox", "saveServerBox", "headersBox"})
        QVERIFY2(!w.box(box)->isChecked(), box);
    QVERIFY(!w.action("gridAction")->isChecked());
    QVERIFY(!w.grid()->gridLines());
    QVERIFY(!w.button("connectButton")->isEnabled());
    QCOMPARE(w.button("connectButton")->text(), QStringLiteral("&Connect"));
    // Connect is the default button even while it is disabled for empty fields.
    QVERIFY(w.button("connectButton")->isDefault());
    for (const char *button : {"applyButton", "readButton", "deleteButton"})
        QVERIFY2(!w.button(button)->isEnabled(), button);
    const QStringList log = w.logLines();
    // Starting logs exactly four lines: a title line with two " - " separators, an update notice,
    // a web address and "Ready".
    QCOMPARE(log.size(), 4);
    QVERIFY2(log[0].startsWith(QStringLiteral("Vellmo 1.3 - ")) && log[0].count(QStringLiteral(" - ")) == 2,
             qPrintable(log[0]));
    QCOMPARE(log[1], QStringLiteral("Check for updates at:"));
    QVERIFY2(log[2].startsWith(QStringLiteral("https://")), qPrintable(log[2]));
    QCOMPARE(log[3], QStringLiteral("Ready"));
    QCOMPARE(w.status(), QStringLiteral("Ready"));
    QCOMPARE(w.list()->model()->rowCount(), 0);
    QVERIFY(!w.progress()->isVisible());
    QVERIFY(!busyCursor());
    // The response watchdog runs only while a reply is awaited, so it is stopped while idle.
    QVERIFY(!w.session().watchdog().isRunning());
    // Keyboard focus starts in the user field.
    QCOMPARE(QApplication::focusWidget(), w.edit("userEdit"));
    // Starting wrote nothing.
    QVERIFY(!QFile::exists(w.path));
}

void TestMainWindow::storedSettings_data()
{
    // The ini column is raw file bytes under a [settings] group. The other columns are what the
    // window must show after loading it.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("fields");   // user, password, server
    QTest::addColumn<QList<bool>>("boxes");    // save user, save password, save server, headers
    QTest::addColumn<bool>("grid");
    QTest::addColumn<bool>("connectEnabled");
    QTest::newRow("every-field-kept")
        << "[settings]\nsaveusername=1\nusername=bob\nsavepassword=1\npassword=" + scrambled("secret")
               + "\nsaveserver=1\nserver=127.0.0.1\ngetheaders=1\ngridlines=1\n"
        << QStringList{"bob", "secret", "127.0.0.1"} << QList<bool>{true, true, true, true} << true << true;
    // Server keeps its stored value while its save box is off, so Connect is still enabled. A
    // gridlines value of 2 turns the grid on just as 1 does.
    QTest::newRow("value-kept-while-its-box-is-off")
        << "[settings]\nsaveusername=1\nusername=bob\nsavepassword=1\npassword=" + scrambled("secret")
               + "\nsaveserver=0\nserver=127.0.0.1\ngetheaders=1\ngridlines=2\n"
        << QStringList{"bob", "secret", "127.0.0.1"} << QList<bool>{true, true, false, true} << true << true;
    // Without a server key, the server field stays empty and Connect stays disabled.
    QTest::newRow("server-missing-connect-disabled")
        << QByteArray("[settings]\nsaveusername=1\nusername=bob\nsavepassword=0\npassword=\nsaveserver=0\n"
                      "getheaders=0\ngridlines=0\n")
        << QStringList{"bob", "", ""} << QList<bool>{true, false, false, false} << false << false;
    // A user name stored as UTF-8 is shown as its characters.
    QTest::newRow("utf8-user-name") << QByteArray("[settings]\nsaveusername=1\nusername=j\xC3\xBCrgen\n")
                                    << QStringList{QStringLiteral("j\u00FCrgen"), "", ""}
                                    << QList<bool>{true, false, false, false} << false << false;
    // A byte that is not valid UTF-8 is read as one character with the same code value.
    QTest::newRow("other-bytes-one-character-each") << QByteArray("[settings]\nsaveusername=1\nusername=j\xFCrgen\n")
                                                    << QStringList{QStringLiteral("j\u00FCrgen"), "", ""}
                                                    << QList<bool>{true, false, false, false} << false << false;
}

void TestMainWindow::storedSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, fields);
    QFETCH(QList<bool>, boxes);
    QFETCH(bool, grid);
    QFETCH(bool, connectEnabled);
    // Passing ini writes it as the settings file before the window loads it.
    Window w(ini);
    QCOMPARE(w.edit("userEdit")->text(), fields[0]);
    QCOMPARE(w.edit("passwordEdit")->text(), fields[1]);
    QCOMPARE(w.edit("serverEdit")->text(), fields[2]);
    QCOMPARE(w.box("saveUserBox")->isChecked(), boxes[0]);
    QCOMPARE(w.box("savePasswordBox")->isChecked(), boxes[1]);
    QCOMPARE(w.box("saveServerBox")->isChecked(), boxes[2]);
    QCOMPARE(w.box("headersBox")->isChecked(), boxes[3]);
    QCOMPARE(w.grid()->gridLines(), grid);
    QCOMPARE(w.action("gridAction")->isChecked(), grid);
    QCOMPARE(w.button("connectButton")->isEnabled(), connectEnabled);
    QCOMPARE(w.logLines().size(), 4);
    // Rows that cannot connect stop after checking the loaded fields.
    if (!connectEnabled)
        return;
    // Enter in the user field connects at once; the stored "Get Headers" fetches headers.
    QTest::keyClick(w.edit("userEdit"), Qt::Key_Return);
    QCOMPARE(w.status(), QStringLiteral("Connecting... (127.0.0.1)"));
    w.net.completeConnect();
    for (const char *line : {"+OK ready", "+OK", "+OK", "+OK 1 100", "+OK", "1 100", "."})
        w.server(line);
    QCOMPARE(w.sent(), (QByteArrayList{"user bob", "pass secret", "stat", "list", "top 1 0"}));
    QCOMPARE(w.status(), QStringLiteral("Retrieving headers..."));
}

void TestMainWindow::closeSavesSettings_data()
{
    // Checks the settings file written on close, byte for byte, for two combinations of the save
    // boxes.
    QTest::addColumn<QList<bool>>("boxes"); // save user, save password, save server
    QTest::addColumn<QByteArray>("file");
    // With a box off, the username and server keys are left out entirely, while the password key
    // is written with an empty value. getheaders and gridlines follow the test's own settings.
    QTest::newRow("user-and-server-kept")
        << QList<bool>{true, false, true}
        << QByteArray("[settings]\nsaveusername=1\nusername=bob\nsavepassword=0\npassword=\nsaveserver=1\n"
                      "server=pop.example.org:995\ngetheaders=1\ngridlines=1\n");
    // The password is stored in its scrambled form, and the user and server keys are omitted.
    QTest::newRow("password-kept-scrambled")
        << QList<bool>{false, true, false}
        << "[settings]\nsaveusername=0\nsavepassword=1\npassword=" + scrambled("secret")
               + "\nsaveserver=0\ngetheaders=1\ngridlines=1\n";
}

void TestMainWindow::closeSavesSettings()
{
    QFETCH(QList<bool>, boxes);
    QFETCH(QByteArray, file);
    Window w;
    w.fill(QStringLiteral("bob"), QStringLiteral("secret"), QStringLiteral("pop.example.org:995"));
    w.box("saveUserBox")->setChecked(boxes[0]);
    w.box("savePasswordBox")->setChecked(boxes[1]);
    w.box("saveServerBox")->setChecked(boxes[2]);
    w.box("headersBox")->setChecked(true);
    // The grid starts off, so one trigger turns it on and the file records gridlines=1.
    w.action("gridAction")->trigger();
    // Rejects any dialog that might come up, so an unexpected question cannot block the test. The
    // later check confirms that none appeared.
    w.answer([](QDialog *dialog) { dialog->reject(); });
    QVERIFY(w.form->close());
    QVERIFY(!w.form->isVisible());
    // Lets any deferred work from the close run before the file is read.
    QCoreApplication::processEvents();
    QVERIFY(!w.dialog().seen);
    QCOMPARE(fileContent(w.path), file);
}

void TestMainWindow::saveFailureShowsErrorAndCloses()
{
    QTemporaryDir dir;
    // The settings file would need a directory where a plain file stands.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString path = blocker + QStringLiteral("/Vellmo.ini");
    Window w({}, path);
    w.box("saveUserBox")->setChecked(true);
    // Dismisses the error box with OK when it appears.
    w.answerButton(QMessageBox::Ok);
    // close still succeeds after the failed write; the error is shown and the window goes away
    // anyway.
    QVERIFY(w.form->close());
    QVERIFY(w.dialog().seen);
    QCOMPARE(w.dialog().title, QStringLiteral("Vellmo"));
    // The error text names the path that could not be written.
    QCOMPARE(w.dialog().text, QStringLiteral("Unable to write to ") + path);
    QVERIFY(!w.form->isVisible());
}

void TestMainWindow::destroyedWhileShowingMessages()
{
    // The program ends with its window still shown (the desktop session ends, say): the list
    // must not read the session's messages once they are gone.
    auto w = std::make_unique<Window>();
    w->list({"1 100", "2 200", "3 300"});
    w->selectRows({1});
    QVERIFY(w->list()->isVisible());
    // The flag is copied out first because the Window, which holds the only other reference, is
    // destroyed next.
    const std::shared_ptr<bool> outlived = w->viewOutlivedMessages;
    // Destroys the window while its list is visible and shows rows, the case the constructor's
    // connection watches for.
    w.reset();
    QVERIFY2(!*outlived, "the list view still showed rows of the destroyed session's messages");
}

// --- Layout ---------------------------------------------------------------------------------

void TestMainWindow::captionAndSize()
{
    Window w;
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Vellmo 1.3"));
    QCOMPARE(w.form->minimumWidth(), 360);
    // The window opens at least 493 pixels wide.
    QVERIFY(w.form->width() >= 493);
    // A resize below the minimum is clamped to 360.
    w.form->resize(100, w.form->height());
    QCoreApplication::processEvents();
    QCOMPARE(w.form->width(), 360);
    // The password field masks its input.
    QCOMPARE(w.edit("passwordEdit")->echoMode(), QLineEdit::Password);
}

void TestMainWindow::resizeKeepsLogHeight()
{
    Window w;
    QPlainTextEdit *log = w.log();
    QWidget *panel = w.get<QWidget>("listPanel");
    // The log keeps a fixed height, and all extra height goes to the list panel.
    const int logHeight = log->height();
    const int listHeight = panel->height();
    QVERIFY(logHeight >= 30);
    // After 100 pixels are added, the list panel is 100 taller and the log is unchanged.
    w.form->resize(w.form->width() + 50, w.form->height() + 100);
    QCoreApplication::processEvents();
    QCOMPARE(log->height(), logHeight);
    QCOMPARE(panel->height(), listHeight + 100);
    // After 60 of them are taken back, the panel ends at its first height plus 40.
    w.form->resize(w.form->width(), w.form->height() - 60);
    QCoreApplication::processEvents();
    QCOMPARE(log->height(), logHeight);
    QCOMPARE(panel->height(), listHeight + 40);
}

void TestMainWindow::tabOrder_data()
{
    QTest::addColumn<bool>("buttonsEnabled");
    QTest::addColumn<QStringList>("order");
    // The order wraps from the message list back to the user field. A visible trip through the
    // whole chain shows it closes on itself.
    QTest::newRow("every-button-enabled")
        << true
        << QStringList{"userEdit",     "passwordEdit", "serverEdit",  "logView",    "saveUserBox",
                       "savePasswordBox", "saveServerBox", "connectButton", "applyButton", "headersBox",
                       "readButton",   "deleteButton", "messageList", "userEdit"};
    // Disabled buttons are skipped by Tab, so Connect, Apply, Read and Delete drop out of the
    // chain.
    QTest::newRow("disabled-buttons-left-out")
        << false
        << QStringList{"userEdit",      "passwordEdit", "serverEdit",  "logView", "saveUserBox",
                       "savePasswordBox", "saveServerBox", "headersBox", "messageList", "userEdit"};
}

void TestMainWindow::tabOrder()
{
    QFETCH(bool, buttonsEnabled);
    QFETCH(QStringList, order);
    Window w;
    if (buttonsEnabled) {
        // A listing with one deletion waiting is the state in which all four buttons are enabled.
        w.deleteFirstOfTwo();
        for (const char *button : {"connectButton", "applyButton", "readButton", "deleteButton"})
            QVERIFY2(w.button(button)->isEnabled(), button);
    }
    // Focus only moves by Tab in the active window.
    QCOMPARE(QApplication::activeWindow(), w.form.get());
    w.edit("userEdit")->setFocus();
    QStringList visited;
    // The focus widget is recorded before each Tab. With 14 expected names, that means 13 Tabs,
    // and the last recorded name is where focus lands after the wrap.
    for (qsizetype i = 0; i < order.size(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, order);
}

void TestMainWindow::accessibleNames_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    // The save boxes share their names with the fields they belong to. Each row is named after its
    // object.
    const char *pairs[][2] = {
        {"userEdit", "Username"},       {"passwordEdit", "Password"},        {"serverEdit", "Server"},
        {"messageList", "Messages"},    {"logView", "Log"},                  {"statusLabel", "Status"},
        {"progressBar", "Progress"},    {"readLed", "Read"},                 {"writeLed", "Write"},
        {"timeoutLed", "Timeout"},      {"saveUserBox", "Username"},         {"savePasswordBox", "Password"},
        {"saveServerBox", "Server"},    {"headersBox", "Get Headers"},       {"connectButton", "Connect"},
        {"applyButton", "Apply"},       {"readButton", "Read"},              {"deleteButton", "Delete"},
    };
    for (const auto &pair : pairs)
        QTest::newRow(pair[0]) << QString::fromLatin1(pair[0]) << QString::fromLatin1(pair[1]);
}

void TestMainWindow::accessibleNames()
{
    QFETCH(QString, object);
    QFETCH(QString, name);
    Window w;
    auto *widget = w.form->findChild<QWidget *>(object);
    QVERIFY(widget);
    // The name is read through the accessibility interface, not the widget's property, so it is
    // checked as assistive tools receive it.
    QCOMPARE(accessibleName(widget), name);
}

void TestMainWindow::connectButtonReadsDisconnectWhileConnected()
{
    Window w;
    QPushButton *button = w.button("connectButton");
    w.fillIn();
    // While connecting, the button is still named Connect. It becomes Disconnect only once the
    // connection completes, and it returns to Connect after disconnecting.
    QCOMPARE(accessibleName(button), QStringLiteral("Connect"));
    w.click("connectButton");
    QCOMPARE(accessibleName(button), QStringLiteral("Connect"));
    w.net.completeConnect();
    QCOMPARE(accessibleName(button), QStringLiteral("Disconnect"));
    w.click("connectButton");
    QCOMPARE(w.status(), QStringLiteral("Disconnected"));
    QCOMPARE(accessibleName(button), QStringLiteral("Connect"));
}

// --- Controls -------------------------------------------------------------------------------

void TestMainWindow::controlStates_data()
{
    // Stages build on each other: each higher stage also runs every step of the lower ones.
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<bool>("readDelete");
    QTest::addColumn<bool>("apply");
    QTest::addColumn<bool>("busy");
    // Stage 0: fields filled, nothing started.
    QTest::newRow("disconnected") << 0 << "&Connect" << true << false << false << false;
    // Stage 1: Connect has been clicked and the connection is not yet complete, so the app is busy
    // but Connect keeps its caption.
    QTest::newRow("connecting") << 1 << "&Connect" << true << false << false << true;
    // Stage 2: connected with the greeting awaited; the button now reads Disconnect and is no
    // longer the default.
    QTest::newRow("connected-awaiting-greeting") << 2 << "Dis&connect" << false << false << false << true;
    // Stage 3: logged in, with the list reply cut after its first row, so Read and Delete are on
    // while still busy.
    QTest::newRow("connected-busy-listing") << 3 << "Dis&connect" << false << true << false << true;
    // Stage 4: the list is complete and the app is idle.
    QTest::newRow("connected-idle") << 4 << "Dis&connect" << false << true << false << false;
    // Stage 5: a confirmed deletion is waiting, which enables Apply.
    QTest::newRow("connected-idle-after-a-deletion") << 5 << "Dis&connect" << false << true << true << false;
    // Stage 6: the server closed the connection, and everything returns to the disconnected state.
    QTest::newRow("closed-by-the-server") << 6 << "&Connect" << true << false << false << false;
}

void TestMainWindow::controlStates()
{
    QFETCH(int, stage);
    QFETCH(QString, caption);
    QFETCH(bool, isDefault);
    QFETCH(bool, readDelete);
    QFETCH(bool, apply);
    QFETCH(bool, busy);
    Window w;
    w.fillIn();
    if (stage >= 1)
        w.click("connectButton");
    if (stage >= 2)
        w.net.completeConnect();
    if (stage >= 3) {
        // The stat reply announces two messages, but only row 1 arrives, so the listing is
        // unfinished at stage 3.
        for (const char *line : {"+OK ready", "+OK", "+OK", "+OK 2 300", "+OK", "1 100"})
            w.server(line);
    }
    if (stage >= 4) {
        w.server("2 200");
        w.server(".");
    }
    if (stage >= 5) {
        w.selectRows({0});
        w.click("deleteButton");
        w.server("+OK");
    }
    if (stage >= 6)
        w.net.closeByServer();

    // Connect stays enabled at every stage, because the fields stay filled.
    QPushButton *connect = w.button("connectButton");
    QCOMPARE(connect->text(), caption);
    QVERIFY(connect->isEnabled());
    QCOMPARE(connect->isDefault(), isDefault);
    QCOMPARE(w.button("readButton")->isEnabled(), readDelete);
    QCOMPARE(w.button("deleteButton")->isEnabled(), readDelete);
    QCOMPARE(w.button("applyButton")->isEnabled(), apply);
    // The busy cursor and the watchdog always start and stop together.
    QCOMPARE(busyCursor(), busy);
    QCOMPARE(w.session().watchdog().isRunning(), busy);
    // The credential fields, the save boxes and the log are never disabled.
    for (const char *name : {"userEdit", "passwordEdit", "serverEdit", "saveUserBox", "savePasswordBox",
                             "saveServerBox", "logView"})
        QVERIFY2(w.get<QWidget>(name)->isEnabled(), name);
}

void TestMainWindow::connectEnabledByFields_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("all-empty") << "" << "" << "" << false;
    QTest::newRow("user-only") << "bob" << "" << "" << false;
    QTest::newRow("server-missing") << "bob" << "secret" << "" << false;
    QTest::newRow("user-missing") << "" << "secret" << "pop.example.org" << false;
    QTest::newRow("password-missing") << "bob" << "" << "pop.example.org" << false;
    QTest::newRow("all-three") << "bob" << "secret" << "pop.example.org" << true;
    // Whitespace is not trimmed, so three single spaces are enough to enable Connect.
    QTest::newRow("blanks-count") << " " << " " << " " << true;
}

void TestMainWindow::connectEnabledByFields()
{
    QFETCH(QString, user);
    QFETCH(QString, pass);
    QFETCH(QString, server);
    QFETCH(bool, enabled);
    Window w;
    // Real key clicks are used so that the text-change handling runs as it does for a user.
    QTest::keyClicks(w.edit("userEdit"), user);
    QTest::keyClicks(w.edit("passwordEdit"), pass);
    QTest::keyClicks(w.edit("serverEdit"), server);
    QCOMPARE(w.button("connectButton")->isEnabled(), enabled);
    if (!enabled)
        return;
    // Emptying a field takes it back, one key at a time; typing again gives it back.
    w.edit("passwordEdit")->setFocus();
    // The button is checked before each Backspace. With "secret", it is still enabled with one
    // character left and turns off only after the sixth key.
    for (qsizetype i = 0; i < pass.size(); ++i) {
        QVERIFY(w.button("connectButton")->isEnabled());
        QTest::keyClick(w.edit("passwordEdit"), Qt::Key_Backspace);
    }
    QVERIFY(w.edit("passwordEdit")->text().isEmpty());
    QVERIFY(!w.button("connectButton")->isEnabled());
    QTest::keyClicks(w.edit("passwordEdit"), QStringLiteral("x"));
    QVERIFY(w.button("connectButton")->isEnabled());
}

void TestMainWindow::fieldEmptiedDuringConnectLeavesDisconnect()
{
    Window w;
    w.fillIn();
    w.click("connectButton");
    QCOMPARE(w.status(), QStringLiteral("Connecting... (127.0.0.1)"));
    // Emptying the server field during the connect does not stop the connection.
    w.edit("serverEdit")->clear();
    w.net.completeConnect();
    QPushButton *connect = w.button("connectButton");
    // Once connected, the button reads Disconnect and stays enabled, even though a field is empty.
    QCOMPARE(connect->text(), QStringLiteral("Dis&connect"));
    QVERIFY(connect->isEnabled());
    w.click("connectButton");
    QCOMPARE(w.status(), QStringLiteral("Disconnected"));
    // Exactly one socket close was made.
    QCOMPARE(w.net.closes, 1);
    QCOMPARE(connect->text(), QStringLiteral("&Connect"));
    // After disconnecting, the empty server field disables Connect, and typing into it enables the
    // button again.
    QVERIFY(!connect->isEnabled());
    QTest::keyClicks(w.edit("serverEdit"), QStringLiteral("x"));
    QVERIFY(connect->isEnabled());
}

void TestMainWindow::editingWhileConnectedLeavesDisconnect()
{
    Window w;
    w.list({"1 100"});
    QPushButton *connect = w.button("connectButton");
    // While connected, Disconnect stays enabled whatever happens to the fields.
    for (const char *name : {"serverEdit", "userEdit", "passwordEdit"}) {
        w.edit(name)->clear();
        QVERIFY2(connect->isEnabled(), name);
        QCOMPARE(connect->text(), QStringLiteral("Dis&connect"));
    }
    QTest::keyClicks(w.edit("userEdit"), QStringLiteral("x"));
    QVERIFY(connect->isEnabled());
    w.click("connectButton");
    QCOMPARE(w.status(), QStringLiteral("Disconnected"));
    // After disconnecting, the user field holds "x" but password and server are empty, so Connect
    // is off. Filling the password still leaves the server empty, and only the server key enables
    // the button.
    QVERIFY(!connect->isEnabled());
    QTest::keyClicks(w.edit("passwordEdit"), QStringLiteral("p"));
    QVERIFY(!connect->isEnabled());
    QTest::keyClicks(w.edit("serverEdit"), QStringLiteral("s"));
    QVERIFY(connect->isEnabled());
}

void TestMainWindow::busyStartsNothing()
{
    Window w;
    w.list({"1 100", "2 200"});
    w.selectRows({0});
    w.click("readButton");
    QCOMPARE(w.sent(), QByteArrayList{"retr 1"});
    QCOMPARE(w.status(), QStringLiteral("Retrieving message 1..."));
    // Busy now: Read, Delete, "Get Headers" and a double click start nothing.
    w.selectRows({1});
    w.click("readButton");
    w.click("deleteButton");
    w.box("headersBox")->click();
    w.doubleClickRow(1);
    // None of them sent a command.
    QCOMPARE(w.sent(), QByteArrayList{});
    QCOMPARE(w.status(), QStringLiteral("Retrieving message 1..."));
    QCOMPARE(w.readers().size(), 1);
    // Ticking "Get Headers" while busy started no header fetch, and the rows are unchanged.
    QCOMPARE(w.column(0), (QStringList{"1", "2"}));
    // The retrieval goes on as before.
    w.server("+OK");
    w.server("body");
    w.server(".");
    QCOMPARE(w.status(), QStringLiteral("Done"));
    QCOMPARE(w.readers().size(), 1);
    // Only the reader for message 1 exists after the retrieval finishes.
    QCOMPARE(w.readers().first()->number(), 1u);
}

void TestMainWindow::emptyMailboxClearsEarlierRows()
{
    Window w;
    w.list({"1 100", "2 200"});
    // With no deletions waiting, the click disconnects without asking.
    w.click("connectButton");
    QCOMPARE(w.status(), QStringLiteral("Disconnected"));
    // The rows of the last connection stay in view while disconnected.
    QCOMPARE(w.column(0), (QStringList{"1", "2"}));
    QVERIFY(!w.button("readButton")->isEnabled());
    w.click("connectButton");
    w.net.completeConnect();
    for (const char *line : {"+OK ready", "+OK", "+OK"})
        w.server(line);
    QCOMPARE(w.sent(), (QByteArrayList{"user bob", "pass secret", "stat"}));
    // A stat reply of zero messages ends the listing without a list command, clears the rows kept
    // from the earlier connection and leaves nothing busy.
    w.server("+OK 0 0");
    QCOMPARE(w.sent(), QByteArrayList{});
    QCOMPARE(w.status(), QStringLiteral("no messages"));
    QCOMPARE(w.list()->model()->rowCount(), 0);
    QVERIFY(!w.button("readButton")->isEnabled());
    QVERIFY(!w.button("deleteButton")->isEnabled());
    QVERIFY(!w.progress()->isVisible());
    QVERIFY(!busyCursor());
}

// --- Keys -----------------------------------------------------------------------------------

void TestMainWindow::enterKey_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("connects");
    // Log lines appear only after the fake's queued failures have been delivered.
    QTest::addColumn<QStringList>("logged"); // after queued failures are delivered
    const int none = Qt::NoModifier;
    const QStringList connecting{"Connecting... (127.0.0.1)"};
    // Enter in the user or password field with Connect disabled starts a login on no connection.
    // It logs "Logging in..." and then the socket error.
    const QStringList loginWithoutConnection{"Logging in...", "Error - 10038: WSAENOTSOCK"};
    QTest::newRow("user-field-clicks-connect") << "userEdit" << int(Qt::Key_Return) << none << true << true << connecting;
    QTest::newRow("keypad-enter-in-password-clicks-connect")
        << "passwordEdit" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << true << connecting;
    QTest::newRow("server-field-clicks-connect")
        << "serverEdit" << int(Qt::Key_Return) << none << true << true << connecting;
    // Enter in a save box or the headers box also clicks Connect.
    QTest::newRow("save-box-clicks-connect") << "saveServerBox" << int(Qt::Key_Return) << none << true << true << connecting;
    QTest::newRow("get-headers-box-clicks-connect")
        << "headersBox" << int(Qt::Key_Return) << none << true << true << connecting;
    QTest::newRow("list-clicks-connect") << "messageList" << int(Qt::Key_Return) << none << true << true << connecting;
    QTest::newRow("connect-button-clicks-itself")
        << "connectButton" << int(Qt::Key_Return) << none << true << true << connecting;
    // The log view keeps Enter for itself.
    QTest::newRow("log-keeps-it") << "logView" << int(Qt::Key_Return) << none << true << false << QStringList{};
    // Shift+Return does not count as Enter.
    QTest::newRow("shift-enter-is-no-enter")
        << "serverEdit" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << false << QStringList{};
    QTest::newRow("connect-disabled-user-field-logs-in-from-user")
        << "userEdit" << int(Qt::Key_Return) << none << false << false << loginWithoutConnection;
    QTest::newRow("connect-disabled-password-field-logs-in-from-user")
        << "passwordEdit" << int(Qt::Key_Return) << none << false << false << loginWithoutConnection;
    // With Connect disabled, Enter in the server field or the list does nothing.
    QTest::newRow("connect-disabled-server-field-does-nothing")
        << "serverEdit" << int(Qt::Key_Return) << none << false << false << QStringList{};
    QTest::newRow("connect-disabled-list-does-nothing")
        << "messageList" << int(Qt::Key_Return) << none << false << false << QStringList{};
}

void TestMainWindow::enterKey()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, filled);
    QFETCH(bool, connects);
    QFETCH(QStringList, logged);
    Window w;
    w.fill(QStringLiteral("bob"), QStringLiteral("secret"), filled ? QStringLiteral("127.0.0.1") : QString());
    QCOMPARE(w.button("connectButton")->isEnabled(), filled);
    auto *target = w.form->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    // Only the lines logged after this key press are compared.
    const qsizetype mark = w.logLines().size();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // A login sends "user bob" at once: on no connection, the failure is told afterwards.
    const bool loggingIn = !connects && !logged.isEmpty();
    // The write LED lights at once when the login starts, before any failure is delivered.
    QCOMPARE(w.led("writeLed")->isLit(), loggingIn);
    if (loggingIn)
        QCOMPARE(w.status(), QStringLiteral("Logging in..."));
    // Runs the failures the fake held back, so they reach the log and the status afterwards, as
    // the existing comment describes.
    w.net.deliverQueued();
    QCOMPARE(w.net.connects.size(), connects ? 1 : 0);
    QCOMPARE(w.logLines().mid(mark), logged);
    // No command reaches the fake's record in any row.
    QCOMPARE(w.sent(), QByteArrayList{});
    if (!logged.isEmpty())
        QCOMPARE(w.status(), logged.last());
    else
        QCOMPARE(w.status(), QStringLiteral("Ready"));
}

void TestMainWindow::enterWhileConnected_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QByteArrayList>("sent");
    // With message 2 selected and a deletion waiting, Enter on each button clicks it: Apply sends
    // quit, Read sends retr 2 and Delete sends dele 2.
    QTest::newRow("apply-button-clicks-itself") << "applyButton" << QByteArrayList{"quit"};
    QTest::newRow("read-button-clicks-itself") << "readButton" << QByteArrayList{"retr 2"};
    QTest::newRow("delete-button-clicks-itself") << "deleteButton" << QByteArrayList{"dele 2"};
    // While connected, Enter in the user or password field starts a new login, which sends user
    // again.
    QTest::newRow("user-field-logs-in-again") << "userEdit" << QByteArrayList{"user bob"};
    QTest::newRow("password-field-logs-in-again") << "passwordEdit" << QByteArrayList{"user bob"};
    // Enter in these widgets neither clicks Disconnect nor sends anything.
    QTest::newRow("server-field-does-not-disconnect") << "serverEdit" << QByteArrayList{};
    QTest::newRow("list-does-not-disconnect") << "messageList" << QByteArrayList{};
    QTest::newRow("save-box-does-not-disconnect") << "saveUserBox" << QByteArrayList{};
    QTest::newRow("log-keeps-it") << "logView" << QByteArrayList{};
}

void TestMainWindow::enterWhileConnected()
{
    QFETCH(QString, focus);
    QFETCH(QByteArrayList, sent);
    Window w;
    w.deleteFirstOfTwo();
    // Message 1's row left the list when its deletion was confirmed, so row 0 holds message 2.
    w.selectRows({0}); // message 2
    auto *target = w.form->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(w.sent(), sent);
    // The connection survives in every row.
    QVERIFY(w.session().isConnected());
    QCOMPARE(w.net.closes, 0);
}

void TestMainWindow::escapeKey_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("status");
    // Escape clicks Connect from fields, the list and save boxes, but not from the log, and not
    // when Connect is disabled.
    QTest::newRow("field-connects") << "userEdit" << true << false << "Connecting... (127.0.0.1)";
    QTest::newRow("list-connects") << "messageList" << true << false << "Connecting... (127.0.0.1)";
    QTest::newRow("save-box-connects") << "savePasswordBox" << true << false << "Connecting... (127.0.0.1)";
    QTest::newRow("log-keeps-it") << "logView" << true << false << "Ready";
    QTest::newRow("connect-disabled-does-nothing") << "userEdit" << false << false << "Ready";
    // While connected, the same Escape clicks Disconnect. The log again keeps the key, so the
    // status stays "Connected".
    QTest::newRow("connected-disconnects") << "serverEdit" << true << true << "Disconnected";
    QTest::newRow("connected-list-disconnects") << "messageList" << true << true << "Disconnected";
    QTest::newRow("connected-log-keeps-it") << "logView" << true << true << "Connected";
}

void TestMainWindow::escapeKey()
{
    QFETCH(QString, focus);
    QFETCH(bool, filled);
    QFETCH(bool, connected);
    QFETCH(QString, status);
    Window w;
    if (connected)
        w.connectToServer();
    else
        w.fill(QStringLiteral("bob"), QStringLiteral("secret"), filled ? QStringLiteral("127.0.0.1") : QString());
    auto *target = w.form->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    QCOMPARE(w.status(), status);
    // The connection survives unless the Escape disconnected it.
    QCOMPARE(w.session().isConnected(), connected && status != QLatin1String("Disconnected"));
}

void TestMainWindow::altLetters_data()
{
    // The setup values are: empty; filled (fields only); listed (two messages with row 1, message
    // 2, selected); and deleted (message 2's deletion confirmed, then row 0, message 1, selected).
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArrayList>("sent");
    QTest::addColumn<QString>("status");
    QTest::newRow("c-connects") << "filled" << int(Qt::Key_C) << QByteArrayList{} << "Connecting... (127.0.0.1)";
    QTest::newRow("c-ignored-when-disabled") << "empty" << int(Qt::Key_C) << QByteArrayList{} << "Ready";
    QTest::newRow("c-disconnects") << "listed" << int(Qt::Key_C) << QByteArrayList{} << "Disconnected";
    QTest::newRow("r-reads") << "listed" << int(Qt::Key_R) << QByteArrayList{"retr 2"} << "Retrieving message 2...";
    QTest::newRow("r-ignored-when-disabled") << "filled" << int(Qt::Key_R) << QByteArrayList{} << "Ready";
    // The status after Alt+D reads "Deleting 1 message..." for the single selected row.
    QTest::newRow("d-deletes") << "listed" << int(Qt::Key_D) << QByteArrayList{"dele 2"} << "Deleting 1 message...";
    QTest::newRow("d-ignored-when-disabled") << "filled" << int(Qt::Key_D) << QByteArrayList{} << "Ready";
    // Without a waiting deletion, Apply is disabled, so Alt+A does nothing.
    QTest::newRow("a-ignored-when-disabled") << "listed" << int(Qt::Key_A) << QByteArrayList{} << "2 messages";
    // Apply sends quit, and the status stays at the count left after the deletion until the reply
    // arrives.
    QTest::newRow("a-applies") << "deleted" << int(Qt::Key_A) << QByteArrayList{"quit"} << "1 message";
    // With headers off, Alt+G ticks the box and at once starts fetching headers, beginning with
    // message 1.
    QTest::newRow("g-fetches-headers") << "listed" << int(Qt::Key_G) << QByteArrayList{"top 1 0"} << "Retrieving headers...";
    // While disconnected, Alt+G only ticks the box.
    QTest::newRow("g-ticks-box-while-disconnected") << "empty" << int(Qt::Key_G) << QByteArrayList{} << "Ready";
}

void TestMainWindow::altLetters()
{
    QFETCH(QString, setup);
    QFETCH(int, key);
    QFETCH(QByteArrayList, sent);
    QFETCH(QString, status);
    Window w;
    if (setup == QLatin1String("filled")) {
        w.fillIn();
    } else if (setup != QLatin1String("empty")) {
        w.list({"1 100", "2 200"});
        w.selectRows({1});
        if (setup == QLatin1String("deleted")) {
            w.click("deleteButton");
            w.server("+OK");
            w.sent();
            w.selectRows({0});
        }
    }
    const bool headers = w.box("headersBox")->isChecked();
    // Alt shortcuts only reach the active window.
    QCOMPARE(QApplication::activeWindow(), w.form.get());
    // The key goes to the user field, so the shortcuts work from a field that has focus.
    QTest::keyClick(w.edit("userEdit"), Qt::Key(key), Qt::AltModifier);
    QCOMPARE(w.sent(), sent);
    QCOMPARE(w.status(), status);
    // Only Alt+G flips "Get Headers"; every other letter leaves it as it was.
    QCOMPARE(w.box("headersBox")->isChecked(), key == Qt::Key_G ? !headers : headers);
}

// --- The list -------------------------------------------------------------------------------

void TestMainWindow::loginAndListing()
{
    Window w;
    QTest::keyClicks(w.edit("userEdit"), QStringLiteral("bob"));
    QTest::keyClicks(w.edit("passwordEdit"), QStringLiteral("secret"));
    // The port after the colon is used for the connection.
    QTest::keyClicks(w.edit("serverEdit"), QStringLiteral("127.0.0.1:1110"));
    // Ticking "Get Headers" before connecting makes a top request follow the listing.
    w.box("headersBox")->click();
    // Enter in the server field connects.
    QTest::keyClick(w.edit("serverEdit"), Qt::Key_Return);
    QCOMPARE(w.net.connects.size(), 1);
    QCOMPARE(int(w.net.connects[0].port), 1110);
    QCOMPARE(w.net.connects[0].address, QHostAddress(QStringLiteral("127.0.0.1")));
    QCOMPARE(w.status(), QStringLiteral("Connecting... (127.0.0.1)"));
    w.net.completeConnect();
    // The status changes to "Connected" as soon as the connection completes, before the greeting.
    QCOMPARE(w.status(), QStringLiteral("Connected"));
    w.server("+OK POP3 server ready");
    // Each command is sent only after the reply to the one before it.
    QCOMPARE(w.sent(), QByteArrayList{"user bob"});
    w.server("+OK");
    QCOMPARE(w.sent(), QByteArrayList{"pass secret"});
    w.server("+OK logged in");
    QCOMPARE(w.sent(), QByteArrayList{"stat"});
    w.server("+OK 2 1900");
    QCOMPARE(w.sent(), QByteArrayList{"list"});
    w.net.deliver("+OK 2 messages\r\n1 700\r\n2 1200\r\n.\r\n"); // one arrival, four lines
    // The rows appear as soon as the list ends, and the header fetch starts with message 1.
    QCOMPARE(w.sent(), QByteArrayList{"top 1 0"});
    QCOMPARE(w.column(0), (QStringList{"1", "2"}));
    w.server("+OK");
    w.server("From: Alice <alice@example.org>");
    // The Subject is an encoded word, decoded to bytes before display.
    w.server("Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=");
    w.server(".");
    // The next top request is sent only after the dot that ends the previous one.
    QCOMPARE(w.sent(), QByteArrayList{"top 2 0"});
    w.server("+OK");
    w.server("From: bob@example.org");
    w.server(".");
    // After the last header, the status shows the message count and the phase returns to Ready.
    QCOMPARE(w.status(), QStringLiteral("2 messages"));
    QCOMPARE(w.session().phase(), vellmo::Phase::Ready);

    QCOMPARE(w.column(0), (QStringList{"1", "2"}));
    QCOMPARE(w.column(1), (QStringList{"700", "1200"}));
    QCOMPARE(w.column(2), (QStringList{"Alice <alice@example.org>", "bob@example.org"}));
    // Decoded bytes that are not UTF-8 are shown one character per byte.
    QCOMPARE(w.column(3), (QStringList{QStringLiteral("Gr\u00FC\u00DFe"), "-"}));
    // Missing headers show "-": the second message has no Subject, and neither message has a Date.
    QCOMPARE(w.column(4), (QStringList{"-", "-"}));
    const QStringList log = w.logLines();
    QVERIFY(log.contains(QStringLiteral("<Server> +OK POP3 server ready")));
    // The password never appears in the log, even though pass was sent.
    QVERIFY(!w.logText().contains(QStringLiteral("secret")));
    QVERIFY(w.button("readButton")->isEnabled());
    QVERIFY(!w.progress()->isVisible());
    QVERIFY(!busyCursor());
}

void TestMainWindow::sortByColumns_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("numbers");
    const QByteArrayList rows{"1 500", "2 1200", "3 800"};
    // The sizes are 500, 1200 and 800, so a descending size sort gives messages 2, 3, 1.
    QTest::newRow("size-first-click-descending") << rows << QStringList{"Size"} << QStringList{"2", "3", "1"};
    // Each further click on the same column reverses the direction.
    QTest::newRow("size-second-click-ascending") << rows << QStringList{"Size", "Size"} << QStringList{"1", "3", "2"};
    QTest::newRow("size-third-click-descending")
        << rows << QStringList{"Size", "Size", "Size"} << QStringList{"2", "3", "1"};
    QTest::newRow("number-first-click-descending") << rows << QStringList{"#"} << QStringList{"3", "2", "1"};
    QTest::newRow("number-second-click-ascending") << rows << QStringList{"#", "#"} << QStringList{"1", "2", "3"};
    // Size is sorted descending, and # still starts with its own first click, which is also
    // descending, giving 3, 2, 1.
    QTest::newRow("each-column-has-its-own-sign") << rows << QStringList{"Size", "#"} << QStringList{"3", "2", "1"};
    // Clicking From, Subject or Date leaves the order from the Size sort in place.
    QTest::newRow("other-columns-never-sort")
        << rows << QStringList{"Size", "From", "Subject", "Date"} << QStringList{"2", "3", "1"};
    // The sort is stable. The two 700s keep their listed order (2 before 4), and so do the two
    // 500s (1 before 3).
    QTest::newRow("equal-sizes-keep-their-order")
        << QByteArrayList{"1 500", "2 700", "3 500", "4 700"} << QStringList{"Size"} << QStringList{"2", "4", "1", "3"};
    // Numbers compare by value, giving 9, 10, 100, not text order, which would put 10 and 100
    // before 9.
    QTest::newRow("numbers-compare-as-numbers")
        << QByteArrayList{"9 1", "10 2", "100 3"} << QStringList{"#", "#"} << QStringList{"9", "10", "100"};
    // A row listed without a size sorts below even a size of 0. Descending gives 1 (500), 3 (0),
    // 2; ascending reverses this.
    QTest::newRow("unknown-size-below-every-size-descending")
        << QByteArrayList{"1 500", "2", "3 0"} << QStringList{"Size"} << QStringList{"1", "3", "2"};
    QTest::newRow("unknown-size-below-every-size-ascending")
        << QByteArrayList{"1 500", "2", "3 0"} << QStringList{"Size", "Size"} << QStringList{"2", "3", "1"};
}

void TestMainWindow::sortByColumns()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, numbers);
    Window w;
    w.list(lines);
    // No error box may come up.
    w.answer([](QDialog *dialog) { dialog->reject(); });
    for (const QString &caption : clicks)
        w.clickHeader(caption);
    QCOMPARE(w.column(0), numbers);
    QVERIFY(!w.dialog().seen);
    // Sorting is done locally and sends nothing to the server.
    QCOMPARE(w.sent(), QByteArrayList{});
}

void TestMainWindow::sortRefused_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("one-row") << "one-row";
    QTest::newRow("while-busy") << "busy";
}

void TestMainWindow::sortRefused()
{
    QFETCH(QString, why);
    Window w;
    // Sorting is refused for two reasons: the list has a single row, or a retrieval is in
    // progress.
    if (why == QLatin1String("one-row")) {
        w.list({"1 500"});
    } else {
        w.list({"1 500", "2 1200", "3 800"});
        w.selectRows({0});
        w.click("readButton");
        QCOMPARE(w.sent(), QByteArrayList{"retr 1"});
    }
    const QStringList before = w.column(0);
    w.clickHeader(QStringLiteral("Size"));
    w.clickHeader(QStringLiteral("#"));
    QCOMPARE(w.column(0), before);
    // Refused clicks leave both sort signs at -1, their value before any click.
    QCOMPARE(w.form->sortSign(MessageListModel::NumberColumn), -1);
    QCOMPARE(w.form->sortSign(MessageListModel::SizeColumn), -1);

    // Once it can sort, the first click still sorts largest first.
    if (why == QLatin1String("one-row")) {
        // Disconnects and lists again with two rows, so sorting becomes possible.
        w.click("connectButton");
        QCOMPARE(w.status(), QStringLiteral("Disconnected"));
        w.list({"1 500", "2 1200"});
    } else {
        // Ends the running retrieval, so the app is no longer busy.
        w.server("+OK");
        w.server(".");
        QCOMPARE(w.status(), QStringLiteral("Done"));
    }
    w.clickHeader(QStringLiteral("Size"));
    QCOMPARE(w.column(0).first(), QStringLiteral("2"));
    // After a descending sort, the Size sign reads 1.
    QCOMPARE(w.form->sortSign(MessageListModel::SizeColumn), 1);
}

void TestMainWindow::sortAfterServerClosed()
{
    Window w;
    w.list({"1 500", "2 1200", "3 800"});
    w.net.closeByServer();
    // Rows stay after the server closes, and they can still be sorted.
    QCOMPARE(w.status(), QStringLiteral("Connection closed by host"));
    w.clickHeader(QStringLiteral("Size"));
    QCOMPARE(w.column(0), (QStringList{"2", "3", "1"}));
    w.clickHeader(QStringLiteral("#"));
    QCOMPARE(w.column(0), (QStringList{"3", "2", "1"}));
    // A double click reads nothing without a connection.
    w.selectRows({0});
    // Without a connection, a double click sends no retr and opens no reader.
    w.doubleClickRow(0);
    QCOMPARE(w.sent(), QByteArrayList{});
    QCOMPARE(w.readers().size(), 0);
}

void TestMainWindow::sortKeepsSelection()
{
    Window w;
    w.list({"1 500", "2 1200", "3 800"});
    w.selectRows({0, 2}); // messages 1 and 3
    w.clickHeader(QStringLiteral("Size"));
    QCOMPARE(w.column(0), (QStringList{"2", "3", "1"}));
    // The selection follows the messages, not the row positions. Messages 1 and 3 end at rows 2
    // and 1 after the size sort.
    QCOMPARE(w.selectedRows(), (QList<int>{1, 2}));
    // Read takes the first selected message in the list's new order.
    w.click("readButton");
    // Read takes message 3, now the first selected row.
    QCOMPARE(w.sent(), QByteArrayList{"retr 3"});
}

void TestMainWindow::sortRowWhoseDeletionWentOut()
{
    Window w;
    // Message 2 is listed without a size.
    w.list({"1 500", "2", "3 800"});
    // A dele whose reply never comes leaves its row showing "-" after the connection ends.
    w.selectRows({1});
    w.click("deleteButton");
    QCOMPARE(w.sent(), QByteArrayList{"dele 2"});
    w.net.closeByServer();
    // Its dele was sent, but the server closed before answering, so the row stays with "-" as its
    // number.
    QCOMPARE(w.column(0), (QStringList{"1", "-", "3"}));
    w.answer([](QDialog *dialog) { dialog->reject(); });
    w.clickHeader(QStringLiteral("#"));
    // A descending # sort keeps the "-" row in the middle, at message 2's place.
    QCOMPARE(w.column(0), (QStringList{"3", "-", "1"}));
    w.clickHeader(QStringLiteral("Size"));
    // In a descending size sort, the row without a size comes last, and its size cell is empty.
    QCOMPARE(w.column(0), (QStringList{"3", "1", "-"}));
    QCOMPARE(w.column(1), (QStringList{"800", "500", ""}));
    QVERIFY(!w.dialog().seen);
    // After one click each, both signs read 1, and no error box came up.
    QCOMPARE(w.form->sortSign(MessageListModel::NumberColumn), 1);
    QCOMPARE(w.form->sortSign(MessageListModel::SizeColumn), 1);
}

void TestMainWindow::gridLines()
{
    Window w;
    w.list({"1 500", "2 1200", "3 800"});
    QAction *grid = w.action("gridAction");
    QVERIFY(grid->isCheckable());
    QCOMPARE(grid->text(), QStringLiteral("Grid"));
    auto *menu = w.get<QMenu>("listMenu");
    QVERIFY(menu->actions().contains(grid));
    QVERIFY(menu->actions().contains(w.action("fontAction")));
    // Grid and Font are reached through the list's own context menu.
    QCOMPARE(w.list()->contextMenuPolicy(), Qt::CustomContextMenu);

    QWidget *viewport = w.list()->viewport();
    // Screenshots of the viewport before and after show whether the lines were actually drawn.
    const QImage plain = viewport->grab().toImage();
    grid->trigger();
    QVERIFY(grid->isChecked());
    QVERIFY(w.grid()->gridLines());
    QVERIFY(viewport->grab().toImage() != plain);
    grid->trigger();
    QVERIFY(!grid->isChecked());
    QVERIFY(!w.grid()->gridLines());
    // Turning the grid off restores the plain rendering pixel for pixel.
    QCOMPARE(viewport->grab().toImage(), plain);

    // It works while busy as well.
    w.selectRows({0});
    w.click("readButton");
    grid->trigger();
    QVERIFY(w.grid()->gridLines());
}

void TestMainWindow::listFont_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted-changes-the-list-font") << true;
    QTest::newRow("cancelled-keeps-the-list-font") << false;
}

void TestMainWindow::listFont()
{
    QFETCH(bool, accept);
    Window w;
    const QFont before = w.list()->font();
    const QFont logFont = w.log()->font();
    const QString family = otherFamily(before);
    QVERIFY2(!family.isEmpty(), "a second font family is needed");
    QFont offered;
    // The handler notes the font the dialog offers, selects another family 5 points larger, and
    // then accepts or cancels. Any other dialog is rejected.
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
    // The dialog that came up is a QFontDialog.
    QCOMPARE(w.dialog().className, QStringLiteral("QFontDialog"));
    // Families are compared through QFontInfo, because the list's requested family may differ from
    // the family it resolves to.
    QCOMPARE(QFontInfo(offered).family(), QFontInfo(before).family());
    QCOMPARE(offered.pointSize(), before.pointSize());
    if (accept) {
        QCOMPARE(w.list()->font().family(), family);
        QCOMPARE(w.list()->font().pointSize(), before.pointSize() + 5);
    } else {
        QCOMPARE(w.list()->font(), before);
    }
    // The log keeps its own font, whatever happens to the list.
    QCOMPARE(w.log()->font(), logFont);

    // The dialog offers the list's font the next time.
    const QFont now = w.list()->font();
    // A second dialog must offer whatever the list now uses: the new font if the first dialog was
    // accepted, the old one if it was cancelled.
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

// --- Asking before deletions are dropped ----------------------------------------------------

void TestMainWindow::disconnectConfirmation_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("disconnects");
    QTest::newRow("cancel-keeps-everything") << "cancel" << false;
    QTest::newRow("closing-the-box-is-cancel") << "close" << false;
    QTest::newRow("ok-disconnects") << "ok" << true;
}

void TestMainWindow::disconnectConfirmation()
{
    QFETCH(QString, answer);
    QFETCH(bool, disconnects);
    Window w;
    // One confirmed deletion is waiting, so disconnecting would drop it.
    w.deleteFirstOfTwo();
    QVERIFY(w.button("applyButton")->isEnabled());
    const QString status = w.status();
    QCOMPARE(status, QStringLiteral("1 message"));
    if (answer == QLatin1String("ok"))
        w.answerButton(QMessageBox::Ok);
    else if (answer == QLatin1String("cancel"))
        w.answerButton(QMessageBox::Cancel);
    else
        w.answer([](QDialog *dialog) { dialog->close(); });
    // Clicking Disconnect with a deletion waiting asks first.
    w.click("connectButton");
    QVERIFY(w.dialog().seen);
    QCOMPARE(w.dialog().title, QStringLiteral("Confirm"));
    QCOMPARE(w.dialog().text, vellmo::test::ShownDisconnectQuestion());
    QCOMPARE(w.session().isConnected(), !disconnects);
    QCOMPARE(w.net.closes, disconnects ? 1 : 0);
    QCOMPARE(w.status(), disconnects ? QStringLiteral("Disconnected") : status);
    QCOMPARE(w.button("applyButton")->isEnabled(), !disconnects);
    QCOMPARE(w.button("connectButton")->text(), disconnects ? QStringLiteral("&Connect") : QStringLiteral("Dis&connect"));
    // No quit is sent either way, so the deletion is dropped rather than applied.
    QCOMPARE(w.sent(), QByteArrayList{});
}

void TestMainWindow::disconnectWithoutDeletionsAsksNothing()
{
    Window w;
    w.list({"1 100"});
    QVERIFY(!w.button("applyButton")->isEnabled());
    w.answer([](QDialog *dialog) { dialog->reject(); });
    w.click("connectButton");
    QCoreApplication::processEvents();
    // Without waiting deletions, no question comes up; the click disconnects at once and the rows
    // stay.
    QVERIFY(!w.dialog().seen);
    QCOMPARE(w.status(), QStringLiteral("Disconnected"));
    QCOMPARE(w.net.closes, 1);
    QVERIFY(!w.session().isConnected());
    QCOMPARE(w.column(0), QStringList{"1"});
    QCOMPARE(w.sent(), QByteArrayList{});
}

void TestMainWindow::closeWhileConnected_data()
{
    QTest::addColumn<bool>("deletionsWaiting");
    QTest::addColumn<QString>("answer");
    QTest::newRow("deletions-waiting-cancel-keeps-the-window") << true << "cancel";
    QTest::newRow("deletions-waiting-ok-closes") << true << "ok";
    QTest::newRow("no-deletions-waiting-asks-nothing") << false << "";
}

void TestMainWindow::closeWhileConnected()
{
    QFETCH(bool, deletionsWaiting);
    QFETCH(QString, answer);
    const bool cancel = answer == QLatin1String("cancel");
    Window w;
    // Saving the user name makes a written settings file show that the close went through.
    w.box("saveUserBox")->setChecked(true);
    if (deletionsWaiting) {
        w.deleteFirstOfTwo();
        // The answer is prepared before close, because close asks at once while a deletion is
        // waiting.
        w.answerButton(cancel ? QMessageBox::Cancel : QMessageBox::Ok);
    } else {
        w.list({"1 100", "2 200"});
        // With no deletions, any dialog would be rejected, and none must appear.
        w.answer([](QDialog *dialog) { dialog->reject(); });
    }
    // close is refused only when the question is cancelled.
    QCOMPARE(w.form->close(), !cancel);
    QCoreApplication::processEvents();
    QCOMPARE(w.dialog().seen, deletionsWaiting);
    if (deletionsWaiting) {
        QCOMPARE(w.dialog().title, QStringLiteral("Confirm"));
        QCOMPARE(w.dialog().text, vellmo::test::ShownDisconnectQuestion());
    }
    QCOMPARE(w.sent(), QByteArrayList{});
    QCOMPARE(w.form->isVisible(), cancel);
    QCOMPARE(w.session().isConnected(), cancel);
    QCOMPARE(w.net.closes, cancel ? 0 : 1);
    // A cancelled close keeps the window, the connection and the waiting deletion, and writes no
    // settings.
    if (cancel) {
        QVERIFY(w.button("applyButton")->isEnabled());
        QCOMPARE(w.button("connectButton")->text(), QStringLiteral("Dis&connect"));
        QVERIFY(!QFile::exists(w.path));
    } else {
        // A completed close saved the settings, starting with the kept user name.
        const QByteArray saved = fileContent(w.path);
        QVERIFY2(saved.startsWith("[settings]\nsaveusername=1\nusername=bob\n"), saved.constData());
    }
}

// --- The status line ------------------------------------------------------------------------

void TestMainWindow::progressDuringLoginAndListing()
{
    Window w;
    QProgressBar *bar = w.progress();
    QVERIFY(!bar->isVisible());
    w.connectToServer();
    // The bar stays hidden until the greeting arrives.
    QVERIFY(!bar->isVisible());
    w.server("+OK ready");
    QCOMPARE(w.sent(), QByteArrayList{"user bob"});
    QVERIFY(bar->isVisible());
    // Login counts two steps, user and pass. The tooltip shows the percent sign before the number,
    // 1 of 2 being "%50".
    QCOMPARE(bar->maximum(), 2);
    QCOMPARE(bar->value(), 1);
    QCOMPARE(bar->toolTip(), QStringLiteral("%50"));
    w.server("+OK");
    QCOMPARE(bar->value(), 2);
    QCOMPARE(bar->toolTip(), QStringLiteral("%100"));
    w.server("+OK logged in");
    // The stat count of 4 becomes the listing's maximum, and the bar restarts at 0.
    w.server("+OK 4 400");
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->maximum(), 4);
    QCOMPARE(bar->value(), 0);
    w.server("+OK");
    // Three rows in one arrival move the bar to 3 of 4, shown as "%75".
    w.net.deliver("1 100\r\n2 100\r\n3 100\r\n");
    QCOMPARE(bar->value(), 3);
    QCOMPARE(bar->toolTip(), QStringLiteral("%75"));
    w.server("4 100");
    w.server(".");
    QCOMPARE(w.status(), QStringLiteral("4 messages"));
    // The bar hides once the listing ends.
    QVERIFY(!bar->isVisible());
}

void TestMainWindow::progressWhileReading_data()
{
    QTest::addColumn<QByteArray>("listed");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QString>("hint");
    // A listed size of 0, or a missing size, makes the bar read "%100" after the first line.
    QTest::newRow("size-zero-is-complete-at-once") << QByteArray("1 0") << QByteArray("hello") << "%100";
    QTest::newRow("size-unknown-is-complete-at-once") << QByteArray("1") << QByteArray("hello") << "%100";
    // "0123456789" plus CRLF is 12 octets of the 20 listed, so the bar reads 12/20, shown as
    // "%60".
    QTest::newRow("twelve-of-twenty-octets") << QByteArray("1 20") << QByteArray("0123456789") << "%60";
}

void TestMainWindow::progressWhileReading()
{
    QFETCH(QByteArray, listed);
    QFETCH(QByteArray, firstLine);
    QFETCH(QString, hint);
    Window w;
    w.list({listed});
    w.selectRows({0});
    w.click("readButton");
    // The bar shows as soon as Read is clicked, before any reply.
    QVERIFY(w.progress()->isVisible());
    w.server("+OK");
    w.server(firstLine);
    QVERIFY(w.progress()->isVisible());
    QCOMPARE(w.progress()->toolTip(), hint);
    w.server(".");
    QCOMPARE(w.status(), QStringLiteral("Done"));
    QVERIFY(!w.progress()->isVisible());
}

void TestMainWindow::activityLeds()
{
    Window w;
    FlashLed *read = w.led("readLed");
    FlashLed *write = w.led("writeLed");
    QCOMPARE(read->onColor(), QColor(0, 255, 0));
    QCOMPARE(write->onColor(), QColor(255, 0, 0));
    QVERIFY(!read->isLit());
    QVERIFY(!write->isLit());
    w.connectToServer();
    QVERIFY(!read->isLit());
    QVERIFY(!write->isLit());
    // Half of the greeting: bytes arrived, nothing went out.
    w.net.deliver("+OK rea");
    QVERIFY(read->isLit());
    QVERIFY(!write->isLit());
    // The rest of the line completes the greeting, user goes out, and the write LED lights.
    w.net.deliver("dy\r\n");
    QCOMPARE(w.sent(), QByteArrayList{"user bob"});
    QVERIFY(write->isLit());
    QVERIFY(!w.led("timeoutLed")->isLit());
}

void TestMainWindow::timeoutLedRamp_data()
{
    // Each row is the number of watchdog ticks after connecting, the LED's expected state, and its
    // expected color.
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("lit");
    QTest::addColumn<QColor>("color");
    const QColor dark(0, 0, 0);
    const QColor gray(128, 128, 128);
    const QColor silver(192, 192, 192);
    const QColor white(255, 255, 255);
    // During ticks 1 and 2 the LED stays dark.
    QTest::newRow("tick-1-no-flash") << 1 << false << dark;
    QTest::newRow("tick-2-no-flash") << 2 << false << dark;
    // From tick 3 to tick 29 it flashes gray; the rows call 3 to 9 level 0 and 10 to 29 level 1,
    // but both use the same color.
    QTest::newRow("tick-3-level-0") << 3 << true << gray;
    QTest::newRow("tick-9-level-0") << 9 << true << gray;
    QTest::newRow("tick-10-level-1") << 10 << true << gray;
    QTest::newRow("tick-29-level-1") << 29 << true << gray;
    // Ticks 30 to 49 flash silver.
    QTest::newRow("tick-30-level-2") << 30 << true << silver;
    QTest::newRow("tick-49-level-2") << 49 << true << silver;
    // From tick 50 it flashes white, and tick 60 is the one that times out.
    QTest::newRow("tick-50-level-3") << 50 << true << white;
    QTest::newRow("tick-60-level-3-then-time-out") << 60 << true << white;
}

void TestMainWindow::timeoutLedRamp()
{
    QFETCH(int, ticks);
    QFETCH(bool, lit);
    QFETCH(QColor, color);
    Window w;
    FlashLed *led = w.led("timeoutLed");
    w.connectToServer();
    QVERIFY(w.session().watchdog().isRunning());
    for (int i = 0; i < ticks; ++i)
        w.session().watchdog().tick();
    QCOMPARE(led->isLit(), lit);
    QCOMPARE(led->onColor(), color);
    // Before tick 60, the status still reads "Connected" and the busy cursor stays.
    if (ticks < 60) {
        QCOMPARE(w.status(), QStringLiteral("Connected"));
        QVERIFY(busyCursor());
        return;
    }
    QCOMPARE(w.status(), QStringLiteral("Error - Server response timed out"));
    // On timeout, the watchdog stops and the busy cursor goes, but the connection stays open.
    QVERIFY(!w.session().watchdog().isRunning());
    QVERIFY(!busyCursor());
    QVERIFY(w.session().isConnected());
}

void TestMainWindow::serverBytesShown_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QString>("shown");
    // Each greeting is an -ERR reply, so it is both logged as a server line and reported as an
    // error.
    QTest::newRow("ascii") << QByteArray("-ERR go away") << QStringLiteral("-ERR go away");
    QTest::newRow("utf8-as-utf8") << QByteArray("-ERR Gr\xC3\xBC\xC3\x9F" "e") << QStringLiteral("-ERR Gr\u00FC\u00DFe");
    QTest::newRow("latin1-one-character-per-byte") << QByteArray("-ERR caf\xE9") << QStringLiteral("-ERR caf\u00E9");
    // A UTF-8 sequence cut short is not valid UTF-8, so each of its bytes becomes one character.
    QTest::newRow("cut-utf8-one-character-per-byte")
        << QByteArray("-ERR \xE2\x82 x") << QStringLiteral("-ERR \u00E2\u0082 x");
}

void TestMainWindow::serverBytesShown()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QString, shown);
    Window w;
    w.connectToServer();
    const qsizetype mark = w.logLines().size();
    w.server(greeting);
    // The status repeats the server line after "Error - ".
    QCOMPARE(w.status(), QStringLiteral("Error - <Server> ") + shown);
    // Exactly two lines are logged after the greeting: the server line itself and the error that
    // quotes it.
    QCOMPARE(w.logLines().mid(mark),
             (QStringList{QStringLiteral("<Server> ") + shown, QStringLiteral("Error - <Server> ") + shown}));
}

// Runs the test slots under a QApplication, which these widget tests need.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
