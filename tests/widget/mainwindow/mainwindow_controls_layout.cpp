// The main window's controls as a user meets them: caption and size, the log's height, tab
// order, the names a screen reader reads, and the About box.
#include "FakeServerWindow.h"
#include "TestClasses.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace vellmo::test;

// Each slot builds its own FakeServerWindow, so no state passes from one test to the next. Each
// _data slot feeds rows to the slot of the same name.
class TestMainWindowControlsLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void captionAndSize();
    void resizeKeepsLogHeight();
    void tabOrder_data();
    void tabOrder();
    void accessibleNames_data();
    void accessibleNames();
    void choiceIsLabelled_data();
    void choiceIsLabelled();
    void connectButtonReadsDisconnectWhileConnected();
    void tickBoxesSayWhatTheyDo_data();
    void tickBoxesSayWhatTheyDo();
    void aboutBox();
};

void TestMainWindowControlsLayout::initTestCase()
{
    // Closing a window in a test must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestMainWindowControlsLayout::captionAndSize()
{
    FakeServerWindow w;
    QCOMPARE(w.form->windowTitle(), QStringLiteral("Vellmo 1.3"));
    QCOMPARE(w.form->minimumWidth(), 360);
    QVERIFY(w.form->width() >= 493);
    // A width below the minimum is clamped once events are processed: asking for 100 leaves 360.
    w.form->resize(100, w.form->height());
    QCoreApplication::processEvents();
    QCOMPARE(w.form->width(), 360);
    // The password field hides what is typed.
    QCOMPARE(w.edit("passwordEdit")->echoMode(), QLineEdit::Password);
}

// The log keeps its height while the window grows or shrinks, and the list panel takes the whole
// change. Adding 100 gives listHeight + 100; taking 60 away then gives listHeight + 40.
void TestMainWindowControlsLayout::resizeKeepsLogHeight()
{
    FakeServerWindow w;
    QPlainTextEdit *log = w.log();
    QWidget *panel = w.get<QWidget>("listPanel");
    const int logHeight = log->height();
    const int listHeight = panel->height();
    QVERIFY(logHeight >= 30);
    w.form->resize(w.form->width() + 50, w.form->height() + 100);
    QCoreApplication::processEvents();
    QCOMPARE(log->height(), logHeight);
    QCOMPARE(panel->height(), listHeight + 100);
    w.form->resize(w.form->width(), w.form->height() - 60);
    QCoreApplication::processEvents();
    QCOMPARE(log->height(), logHeight);
    QCOMPARE(panel->height(), listHeight + 40);
}

// Each row records the focus chain starting at userEdit and ends back at userEdit, which proves
// the chain wraps. Disabled buttons take no focus, so the second row has no connect, apply, read
// or delete buttons. With OAuth2 the password field leaves the chain, and signInButton comes right
// after signInBox.
void TestMainWindowControlsLayout::tabOrder_data()
{
    QTest::addColumn<bool>("buttonsEnabled");
    QTest::addColumn<bool>("oauth");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("every-button-enabled")
        << true << false
        << QStringList{"userEdit",     "passwordEdit", "serverEdit", "securityBox", "signInBox", "logView",
                       "saveUserBox",  "savePasswordBox", "saveServerBox", "connectButton", "applyButton",
                       "headersBox",   "readButton",   "deleteButton", "filterEdit", "messageList", "userEdit"};
    QTest::newRow("disabled-buttons-left-out")
        << false << false
        << QStringList{"userEdit",      "passwordEdit", "serverEdit", "securityBox", "signInBox", "logView",
                       "saveUserBox", "savePasswordBox", "saveServerBox", "headersBox", "filterEdit", "messageList",
                       "userEdit"};
    // Signing in with the provider: the password box has nothing to say, "Sign in..." is there.
    QTest::newRow("oauth2")
        << false << true
        << QStringList{"userEdit",      "serverEdit", "securityBox", "signInBox", "signInButton", "logView",
                       "saveUserBox", "savePasswordBox", "saveServerBox", "headersBox", "filterEdit", "messageList",
                       "userEdit"};
}

void TestMainWindowControlsLayout::tabOrder()
{
    QFETCH(bool, buttonsEnabled);
    QFETCH(bool, oauth);
    QFETCH(QStringList, order);
    FakeServerWindow w;
    if (oauth)
        w.form->findChild<QComboBox *>("signInBox")->setCurrentIndex(1);
    if (buttonsEnabled) {
        // Here this is the way to get all four buttons enabled together, with a session connected
        // and a deletion waiting. The loop confirms each button before any Tab is pressed.
        w.deleteFirstOfTwo();
        for (const char *button : {"connectButton", "applyButton", "readButton", "deleteButton"})
            QVERIFY2(w.button(button)->isEnabled(), button);
    }
    // Tab moves focus only within the active window, so the form must be that window.
    QCOMPARE(QApplication::activeWindow(), w.form.get());
    w.edit("userEdit")->setFocus();
    QStringList visited;
    // Records the focused widget before each Tab, order.size() times. The last name recorded is
    // therefore the widget the chain wraps to.
    for (qsizetype i = 0; i < order.size(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, order);
}

void TestMainWindowControlsLayout::accessibleNames_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("name");
    // One row per object name. The save tick boxes carry the same names as the fields they save.
    const char *pairs[][2] = {
        {"userEdit", "Username"},       {"passwordEdit", "Password"},        {"serverEdit", "Server"},
        {"messageList", "Messages"},    {"logView", "Log"},                  {"statusLabel", "Status"},
        {"progressBar", "Progress"},    {"readLed", "Read"},                 {"writeLed", "Write"},
        {"timeoutLed", "Timeout"},      {"saveUserBox", "Username"},         {"savePasswordBox", "Password"},
        {"saveServerBox", "Server"},    {"headersBox", "Get Headers"},       {"connectButton", "Connect"},
        {"applyButton", "Apply"},       {"readButton", "Read"},              {"deleteButton", "Delete"},
        {"lockLabel", "Encrypted connection"}, {"signInButton", "Sign in..."},
        {"providerNote", "Provider note"}, {"filterEdit", "Filter"},       {"shownLabel", "Shown"},
    };
    for (const auto &pair : pairs)
        QTest::newRow(pair[0]) << QString::fromLatin1(pair[0]) << QString::fromLatin1(pair[1]);
}

void TestMainWindowControlsLayout::accessibleNames()
{
    QFETCH(QString, object);
    QFETCH(QString, name);
    FakeServerWindow w;
    // findChild searches all descendants by object name. A missing object fails at QVERIFY instead
    // of crashing at the comparison.
    auto *widget = w.form->findChild<QWidget *>(object);
    QVERIFY(widget);
    QCOMPARE(accessibleName(widget), name);
}

// A choice box is announced by its label and its current choice, as screen readers on Linux
// take them: the label "Security" is its label, the choice its value.
void TestMainWindowControlsLayout::choiceIsLabelled_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("choices");
    QTest::newRow("security") << "securityBox" << "Security" << "None"
                              << QStringList{"Automatic", "TLS", "STLS required", "None"};
    QTest::newRow("sign-in") << "signInBox" << "Sign-in" << "Password" << QStringList{"Password", "OAuth2"};
}

void TestMainWindowControlsLayout::choiceIsLabelled()
{
    QFETCH(QString, object);
    QFETCH(QString, label);
    QFETCH(QString, value);
    QFETCH(QStringList, choices);
    FakeServerWindow w;
    // The row holds a QString, while the window's lookup takes Latin-1 bytes.
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(w.get<QWidget>(object.toLatin1()));
    QVERIFY(box);
    const auto labels = box->relations(QAccessible::Label);
    // Exactly one label relation must point at the box, and its name is the label that is read
    // out.
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->text(QAccessible::Name), label);
    QCOMPARE(box->text(QAccessible::Value), value);
    QStringList offered;
    // Choices are compared in order, so reordering the items fails this test.
    for (int i = 0; i < w.get<QComboBox>(object.toLatin1())->count(); ++i)
        offered << w.get<QComboBox>(object.toLatin1())->itemText(i);
    QCOMPARE(offered, choices);
}

// The button keeps the name "Connect" while connecting. It reads "Disconnect" only once the
// connection completes, and "Connect" again after the click that disconnects.
void TestMainWindowControlsLayout::connectButtonReadsDisconnectWhileConnected()
{
    FakeServerWindow w;
    QPushButton *button = w.button("connectButton");
    w.fillIn();
    QCOMPARE(accessibleName(button), QStringLiteral("Connect"));
    w.click("connectButton");
    QCOMPARE(accessibleName(button), QStringLiteral("Connect"));
    w.net.completeConnect();
    QCOMPARE(accessibleName(button), QStringLiteral("Disconnect"));
    w.click("connectButton");
    QCOMPARE(w.status(), QStringLiteral("Disconnected"));
    QCOMPARE(accessibleName(button), QStringLiteral("Connect"));
}

// The tick boxes keep their "Save" tooltip; what they keep is their accessible description.
void TestMainWindowControlsLayout::tickBoxesSayWhatTheyDo_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("description");
    QTest::newRow("user") << "saveUserBox" << "Remember the user name";
    // The description names the settings file that previewChoiceKept reads.
    QTest::newRow("password") << "savePasswordBox"
                              << "Remember the password (kept scrambled, not encrypted, in Vellmo.ini)";
    QTest::newRow("server") << "saveServerBox" << "Remember the server";
}

// The accessible name must match the box's visible text; the purpose belongs in the description.
// The server field's placeholder is checked on every row as well.
void TestMainWindowControlsLayout::tickBoxesSayWhatTheyDo()
{
    QFETCH(QString, object);
    QFETCH(QString, description);
    FakeServerWindow w;
    auto *box = w.form->findChild<QCheckBox *>(object);
    QVERIFY(box);
    QCOMPARE(box->toolTip(), QStringLiteral("Save"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Description), description);
    QCOMPARE(accessible->text(QAccessible::Name), box->text());
    QCOMPARE(w.edit("serverEdit")->placeholderText(), QStringLiteral("host:port or pop3s://host:port"));
}

void TestMainWindowControlsLayout::aboutBox()
{
    FakeServerWindow w;
    auto *help = w.get<QMenu>("helpMenu");
    QVERIFY(w.form->menuBar()->actions().contains(help->menuAction()));
    QAction *about = w.action("aboutAction");
    QVERIFY(help->actions().contains(about));
    QCOMPARE(about->text(), QStringLiteral("&About Vellmo"));
    about->trigger();
    // The box does not block: the test goes on with it open, and closes it.
    auto *box = w.form->findChild<QMessageBox *>(QStringLiteral("aboutBox"));
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("About Vellmo"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // The box is plain text in three lines: name and version, a line mentioning POP3, and the web
    // address.
    const QStringList lines = box->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Vellmo " VELLMO_VERSION));
    QVERIFY(lines[1].contains(QStringLiteral("POP3")));
    QCOMPARE(lines[2], QString::fromLatin1(kWebAddress));
    // A QPointer becomes null when its object is destroyed, so QTRY_VERIFY waits until clicking OK
    // has deleted the box, not merely hidden it.
    const QPointer<QMessageBox> watched(box);
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!watched);
    // About Qt is a plain entry in Help, not a submenu.
    QVERIFY(w.action("aboutQtAction")->menu() == nullptr);
    QVERIFY(help->actions().contains(w.action("aboutQtAction")));
}

VELLMO_TEST_CLASS(TestMainWindowControlsLayout);

#include "mainwindow_controls_layout.moc"
