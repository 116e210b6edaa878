// The main window: the credential fields, the buttons that drive the POP3 session, the
// message list, the log and the status line with progress bar and activity LEDs. It owns the
// session (and the transport, unless one is handed in), the list's model and every reader
// window; it shows what the session emits and turns the user's choices into the session's
// actions. Which controls are enabled follows from the session's phase, in updateControls().
#pragma once

#include "net/Transport.h"
#include "session/Pop3Session.h"
#include "settings/Settings.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class JunkPicking;
class ListControls;
class MailboxMenu;
class ListFilterBar;
class MessageFilterModel;
class MessageListModel;
class ProviderFill;
class PasswordKeeping;
class PreviewPane;
class ReaderLauncher;
class ReaderWindow;
class SecurityPrompts;
class SignInControls;
class StatusLine;
class WindowGeometry;

namespace Ui {
class MainWindow;
}

// The window's title and the first lines of the log.
inline constexpr char kVellmoCaption[] = "Vellmo 1.3";
inline constexpr char kBannerLine[] = "Vellmo 1.3 - 14 May 2024 - the Vellmo developers";
inline constexpr char kUpdatesLine[] = "Check for updates at:";
inline constexpr char kWebAddress[] = "https://vellmo.example.org/";
// The lines the log keeps; older ones go.
inline constexpr int kMaxLogLines = 10000;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // transport: the connection to use (not owned); nullptr makes the window own a
    // TcpTransport. settingsPath: the settings file, read now and written when the window closes.
    explicit MainWindow(vellmo::Transport *transport = nullptr,
                        std::string settingsPath = vellmo::defaultSettingsPath(), QWidget *parent = nullptr);
    ~MainWindow() override;

    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    vellmo::Pop3Session &session() { return pop3; }
    MessageListModel *model() const { return listModel; }
    // The reader window of the latest retrieval, while it is open.
    ReaderWindow *latestReader() const;
    // The sign of the next sort by a column: -1 sorts descending, 1 ascending.
    int sortSign(int column) const;

    // Whether reader windows wrap lines longer than their width; kept in the settings file.
    bool wrapLines() const;
    void setWrapLines(bool on);
    // Whether reader windows open on the message's source rather than its readable view;
    // kept in the settings file.
    bool readersShowSource() const;
    void setReadersShowSource(bool on);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setUpLayout();
    void wireSession();
    // The one place where the session's phase decides captions, enabled buttons and cursor.
    void updateControls();

    void connectClicked();
    void readClicked();
    void enterPressed(QWidget *widget);
    // Asks before deletions that were not applied are dropped; false when the user cancels.
    bool confirmDisconnect();
    // The numbers of the selected messages, in the list's order.
    std::vector<std::uint32_t> selectedNumbers() const;

    void appendLog(const QByteArray &line);

    void loadSettings();
    void saveSettings();
    // The choice in the "Security" box.
    vellmo::Security chosenSecurity() const;

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<vellmo::Transport> ownedTransport; // declared before the session: it outlives it
    vellmo::Pop3Session pop3;
    std::string settingsPath;
    MessageListModel *listModel = nullptr;
    MessageFilterModel *filterModel = nullptr; ///< the rows the filter shows: the list's model
    ListFilterBar *filterBar = nullptr;
    StatusLine *statusLine = nullptr;
    SecurityPrompts *prompts = nullptr;
    ListControls *listControls = nullptr;
    WindowGeometry *windowLayout = nullptr;
    ReaderLauncher *readers = nullptr;
    SignInControls *signIn = nullptr;
    ProviderFill *providerFill = nullptr; // the server field filled from the address typed as user name
    PasswordKeeping *passwords = nullptr;
    MailboxMenu *mailboxMenu = nullptr; // Refresh, Undo Deletions, Select Junk, the preview's switch
    PreviewPane *preview = nullptr;
    JunkPicking *junk = nullptr; // Select Junk and the rules
    bool previewAtStart = false; ///< as the settings file gave it
    bool busyCursor = false;
    bool shownBefore = false;
};
