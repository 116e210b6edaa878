#include "ui/main/MainWindow.h"

#include "ui_MainWindow.h"

#include "jobs/RetrieveJob.h"
#include "net/TcpTransport.h"
#include "text/DisplayText.h"
#include "ui/main/AboutBox.h"
#include "ui/main/ConnectionFields.h"
#include "ui/main/JunkPicking.h"
#include "ui/main/KeyRouter.h"
#include "ui/main/ListControls.h"
#include "ui/main/ListFilterBar.h"
#include "ui/main/ListSorting.h"
#include "ui/main/LogView.h"
#include "ui/main/MailboxMenu.h"
#include "ui/main/MessageFilterModel.h"
#include "ui/main/MessageListModel.h"
#include "ui/main/OAuthProviderLookup.h"
#include "ui/main/ProviderFill.h"
#include "ui/main/PasswordKeeping.h"
#include "ui/main/PreviewPane.h"
#include "ui/main/ReaderLauncher.h"
#include "ui/main/SecurityPrompts.h"
#include "ui/main/SignInControls.h"
#include "ui/main/StatusLine.h"
#include "ui/main/WindowGeometry.h"
#include "ui/widgets/AppIcon.h"
#include "ui/widgets/ErrorBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <exception>

using vellmo::Field;
using vellmo::Pop3Session;

namespace {

QByteArray bytesOf(const QString &text)
{
    return QByteArray::fromStdString(fieldBytes(text));
}

} // namespace

MainWindow::MainWindow(vellmo::Transport *transport, std::string settingsFile, QWidget *parent)
    : QMainWindow(parent),
      ui(std::make_unique<Ui::MainWindow>()),
      ownedTransport(transport ? nullptr : std::make_unique<vellmo::TcpTransport>()),
      pop3(transport ? *transport : *ownedTransport),
      settingsPath(std::move(settingsFile))
{
    ui->setupUi(this);
    setWindowIcon(vellmoIcon());
    listModel = new MessageListModel(pop3.messageList(), this);
    filterModel = new MessageFilterModel(listModel, this);
    ui->messageList->setModel(filterModel);
    statusLine = new StatusLine(ui->statusLabel, ui->progressBar, ui->readLed, ui->writeLed, ui->timeoutLed, this);
    prompts = new SecurityPrompts(pop3, this, settingsPath);
    readers = new ReaderLauncher(this, pop3, ui->messageList);
    setUpLayout();
    wireSession();

    appendLog(kBannerLine);
    appendLog(kUpdatesLine);
    appendLog(kWebAddress);
    statusLine->showStatus(QStringLiteral("Ready"));
    appendLog("Ready");
    loadSettings();
    updateControls();
}

MainWindow::~MainWindow()
{
    // The session, and with it the messages the list shows, goes before the window's children:
    // the view lets go of the model first, so that nothing reads the messages once they are gone
    // (hiding the still-shown window lays the view out again).
    ui->messageList->setModel(nullptr);
    delete filterModel;
    filterModel = nullptr;
    delete listModel;
    listModel = nullptr;
    if (busyCursor)
        QApplication::restoreOverrideCursor();
}

void MainWindow::setUpLayout()
{
    // Sizes that follow the fonts, so the window reads well at any resolution.
    setUpConnectionFields(ui->userEdit, ui->passwordEdit, ui->serverEdit);
    providerFill = new ProviderFill(ui->userEdit, ui->serverEdit, ui->securityBox, ui->fieldsLayout, this);
    // Beside the password box: where the password is kept.
    passwords = new PasswordKeeping(ui->passwordEdit, ui->savePasswordBox, ui->fieldsLayout, 3, 1, 1, this);
    signIn = new SignInControls(ui->signInBox, ui->signInButton, ui->userEdit, ui->passwordEdit, ui->serverEdit, pop3,
                                this);
    signIn->setProviderLookup([this](const QString &user, const QString &server, QString *why) {
        return oauthProviderFor(settingsPath, user, server, why);
    });
    signIn->followProvider(providerFill);
    signIn->showForPasswordOnly(passwords->label());
    connect(signIn, &SignInControls::changed, this, &MainWindow::updateControls);
    const QFontMetrics metrics(font());
    ui->lockLabel->setPixmap(lockPixmap(std::max(16, metrics.height())));
    for (QPushButton *button : {ui->connectButton, ui->applyButton, ui->readButton, ui->deleteButton})
        button->setMinimumWidth(std::max(75, metrics.horizontalAdvance(QStringLiteral("Disconnect")) + 20));

    // The log keeps its height when the window is resized, and the list takes the change.
    const int logHeight = setUpLogView(ui->logView, kMaxLogLines);
    // The preview pane, when shown, shares the list's part of the window, below the list.
    preview = PreviewPane::belowList(ui->splitter, ui->listPanel);
    ui->splitter->setStretchFactor(0, 1);
    ui->splitter->setStretchFactor(1, 0);
    ui->splitter->setCollapsible(0, false);
    ui->splitter->setCollapsible(1, true);
    ui->splitter->setSizes({342, logHeight});

    // The list: its columns fill it, its headers sort it, its menu sets grid lines and font.
    listControls = new ListControls(ui->messageList, pop3, *listModel, ui->gridAction, ui->fontAction, this);
    windowLayout = new WindowGeometry(this, ui->messageList, listControls->columns(), ui->splitter);

    mailboxMenu = new MailboxMenu(ui->menuBar, ui->applyButton, ui->actionLayout, 1, pop3, this);
    connect(mailboxMenu, &MailboxMenu::previewToggled, preview, &QWidget::setVisible);
    preview->follow(ui->messageList, pop3);
    junk = new JunkPicking(ui->messageList, *listModel, pop3, settingsPath, this);
    connect(mailboxMenu, &MailboxMenu::selectJunkTriggered, junk, &JunkPicking::selectJunk);
    connect(mailboxMenu, &MailboxMenu::rulesTriggered, junk, &JunkPicking::editRules);
    connect(junk, &JunkPicking::said, this, [this](const QString &text) { statusLine->showStatus(text); });

    ui->statusPanel->setFixedHeight(std::max(22, metrics.height() + 8));

    auto *keys = new KeyRouter(ui->connectButton, ui->logView, this);
    for (QWidget *widget : std::initializer_list<QWidget *>{ui->userEdit, ui->passwordEdit, ui->serverEdit,
                                                            ui->connectButton, ui->applyButton, ui->readButton,
                                                            ui->deleteButton, ui->saveUserBox, ui->savePasswordBox,
                                                            ui->saveServerBox, ui->headersBox, ui->messageList,
                                                            ui->logView})
        keys->watch(widget);
    keys->routeDeleteKey(ui->messageList, ui->deleteButton);
    // Above the list, the filter that narrows it; in the tab order just before the list.
    filterBar = new ListFilterBar(filterModel, ui->listPanel);
    ui->listLayout->insertWidget(0, filterBar);
    QWidget::setTabOrder(ui->deleteButton, filterBar->field());
    keys->watch(filterBar->field());
    keys->clearOnEscape(filterBar->field());
    connect(keys, &KeyRouter::enterPressed, this, &MainWindow::enterPressed);

    connect(ui->connectButton, &QPushButton::clicked, this, &MainWindow::connectClicked);
    connect(ui->applyButton, &QPushButton::clicked, &pop3, &Pop3Session::apply);
    connect(ui->deleteButton, &QPushButton::clicked, this, [this] { pop3.deleteMessages(selectedNumbers()); });
    connect(ui->readButton, &QPushButton::clicked, this, &MainWindow::readClicked);
    connect(ui->messageList, &QAbstractItemView::doubleClicked, this, &MainWindow::readClicked);
    for (QLineEdit *edit : {ui->userEdit, ui->passwordEdit, ui->serverEdit})
        connect(edit, &QLineEdit::textChanged, this, &MainWindow::updateControls);
    connect(ui->headersBox, &QCheckBox::toggled, &pop3, &Pop3Session::setHeadersWanted);
    connect(ui->aboutAction, &QAction::triggered, this, [this] { openAboutBox(this, QString::fromLatin1(kWebAddress)); });
    connect(ui->aboutQtAction, &QAction::triggered, qApp, &QApplication::aboutQt);

    // About 493 x 342, never cut off; centred on the screen. At the first showing the height
    // grows to show the rows a first start shows (WindowGeometry), unless the settings file
    // gives the window's geometry.
    resize(QSize(493, 342).expandedTo(minimumSizeHint()));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    ui->userEdit->setFocus();
}

void MainWindow::wireSession()
{
    connect(&pop3, &Pop3Session::stateChanged, this, &MainWindow::updateControls);
    const vellmo::StatusReport &report = pop3.report();
    connect(&report, &vellmo::StatusReport::statusChanged, this,
            [this](const QByteArray &text) { statusLine->showStatus(oneLineText(displayText(text.toStdString()))); });
    connect(&report, &vellmo::StatusReport::logged, this, &MainWindow::appendLog);
    connect(&report, &vellmo::StatusReport::progressStarted, statusLine, &StatusLine::startProgress);
    connect(&report, &vellmo::StatusReport::progressChanged, statusLine, &StatusLine::setProgress);
    connect(&report, &vellmo::StatusReport::progressHidden, statusLine, &StatusLine::hideProgress);
    const vellmo::Pop3Connection &connection = pop3.connection();
    connect(&connection, &vellmo::Pop3Connection::bytesArrived, statusLine, &StatusLine::flashRead);
    connect(&connection, &vellmo::Pop3Connection::commandSent, statusLine, &StatusLine::flashWrite);
    connect(&pop3.connection().watchdog(), &vellmo::Watchdog::flash, statusLine, &StatusLine::flashTimeout);
    connect(&pop3, &Pop3Session::attentionNeeded, this, [this](Field field) {
        QLineEdit *edits[] = {ui->userEdit, ui->passwordEdit, ui->serverEdit};
        edits[static_cast<int>(field)]->setFocus();
    });
    connect(&pop3, &Pop3Session::retrievalStarted, readers, &ReaderLauncher::open);
    // A certificate just trusted is taken at once: the connect is made again.
    connect(prompts, &SecurityPrompts::certificateTrusted, this, [this] {
        if (!pop3.isConnected() && !pop3.isBusy())
            connectClicked();
    });
}

void MainWindow::updateControls()
{
    const bool connected = pop3.isConnected();
    const bool filled = signIn->canConnect();
    ui->connectButton->setText(connected ? QStringLiteral("Dis&connect") : QStringLiteral("&Connect"));
    ui->connectButton->setDefault(!connected);
    // Disconnect is always there while connected; Connect needs all three fields.
    ui->connectButton->setEnabled(connected || filled);
    ui->readButton->setEnabled(pop3.canReadAndDelete());
    ui->deleteButton->setEnabled(pop3.canReadAndDelete());
    ui->applyButton->setEnabled(pop3.hasUnappliedDeletions());
    mailboxMenu->update();
    const vellmo::ConnectionSecurity &security = pop3.connection().security();
    ui->lockLabel->setVisible(security.isEncrypted());
    const QString how = security.isEncrypted() ? security.info().protocol + QStringLiteral(", ") + security.info().cipher
                                               : QString();
    ui->lockLabel->setToolTip(how.isEmpty() ? QString() : QStringLiteral("Encrypted: ") + how);
    ui->lockLabel->setAccessibleDescription(how);
    // A preview's few lines are no wait worth a busy cursor.
    const bool busy = pop3.isBusy() && !pop3.isPreviewing();
    if (busy != busyCursor) {
        busyCursor = busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
    }
}

// --- What the user does ---------------------------------------------------------------------

void MainWindow::connectClicked()
{
    if (!pop3.isConnected()) {
        const vellmo::Security security = chosenSecurity();
        const vellmo::ServerEndpoint server =
            vellmo::parseServerField(fieldBytes(ui->serverEdit->text()), security == vellmo::Security::Tls);
        const vellmo::SecurityOptions options = prompts->optionsFor(server, security);
        signIn->withSecret([this, server, options, user = bytesOf(ui->userEdit->text())](const QByteArray &secret) {
            pop3.connectToServer(server, user, secret, options);
        });
        return;
    }
    if (confirmDisconnect() && pop3.isConnected())
        pop3.disconnectFromServer();
}

bool MainWindow::confirmDisconnect()
{
    if (!pop3.hasUnappliedDeletions())
        return true;
    // Enter keeps the deletions: losing them takes a deliberate click.
    return confirmOkCancel(this, QStringLiteral("Disconnect without applying deletes?\n"
                                                "(You must press Apply before disconnecting\n"
                                                "to actually remove the deleted messages from the server.)"));
}

std::vector<std::uint32_t> MainWindow::selectedNumbers() const
{
    QModelIndexList rows = ui->messageList->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    std::vector<std::uint32_t> numbers;
    numbers.reserve(static_cast<std::size_t>(rows.size()));
    for (const QModelIndex &row : rows)
        numbers.push_back(filterModel->numberAt(row.row()));
    return numbers;
}

void MainWindow::readClicked()
{
    // The first selected message: the one highest in the list.
    const std::vector<std::uint32_t> numbers = selectedNumbers();
    if (!numbers.empty())
        readers->read(numbers.front());
}

ReaderWindow *MainWindow::latestReader() const
{
    return readers->latest();
}

bool MainWindow::wrapLines() const
{
    return readers->wrapLines();
}

void MainWindow::setWrapLines(bool on)
{
    readers->setWrapLines(on);
}

bool MainWindow::readersShowSource() const
{
    return readers->showSource();
}

void MainWindow::setReadersShowSource(bool on)
{
    readers->setShowSource(on);
}

int MainWindow::sortSign(int column) const
{
    return listControls->sorting()->sortSign(column);
}

void MainWindow::enterPressed(QWidget *widget)
{
    // Enter in the user or password field logs in again on the same connection: a server
    // that refused a password has forgotten the user name too, so the login starts over.
    if ((widget == ui->userEdit || widget == ui->passwordEdit) && !pop3.isBusy())
        signIn->withSecret([this, user = bytesOf(ui->userEdit->text())](const QByteArray &secret) {
            pop3.logIn(user, secret);
        });
    // Enter in the list reads the selected message, as Read does.
    if (widget == ui->messageList && ui->readButton->isEnabled())
        readClicked();
}

// --- What the session shows -----------------------------------------------------------------

void MainWindow::appendLog(const QByteArray &line)
{
    // One line of the log per line logged, whatever the server put into it; the newest line
    // is always in view.
    ui->logView->appendPlainText(oneLineText(displayText(line.toStdString())));
    ui->logView->moveCursor(QTextCursor::End);
    ui->logView->ensureCursorVisible();
}

// --- Start and end --------------------------------------------------------------------------

vellmo::Security MainWindow::chosenSecurity() const
{
    return static_cast<vellmo::Security>(std::clamp(ui->securityBox->currentIndex(), 0, 3));
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous() && !shownBefore) {
        shownBefore = true;
        windowLayout->firstShown();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (pop3.isConnected()) {
        // Cancel keeps the window open and connected, with the deletions still waiting.
        if (!confirmDisconnect()) {
            event->ignore();
            return;
        }
        if (pop3.isConnected())
            pop3.disconnectFromServer();
    }
    // A settings file that cannot be written is reported; the window closes all the same.
    try {
        saveSettings();
    } catch (const std::exception &e) {
        showErrorBox(this, displayText(e.what()));
    }
    event->accept();
}
