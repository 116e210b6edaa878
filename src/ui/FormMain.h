// The main window: credential fields, the buttons that drive the POP3 session, the message
// list, the log and the status line with progress bar and activity LEDs. It owns the session,
// the socket layer (unless one is handed in), the watchdog timer, the settings file and every
// reader window, and it is the window the session talks to (SessionWindow) and the settings
// are loaded into and saved from (SettingsTarget).
#pragma once

#include "net/SocketLayer.h"
#include "session/MailSession.h"
#include "session/SessionWindow.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

#include <QFont>
#include <QIcon>
#include <QElapsedTimer>
#include <QMainWindow>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QPushButton;
class QTimer;
class QTreeWidgetItem;
class TFlashLed;
class TFormRead;
class TGridDelegate;

namespace Ui {
class FormMain;
}

// The program's own window icon: a letter with a green activity light, drawn at run time.
QIcon VellmoIcon();

// The window's title and the first banner line of the log.
inline constexpr char kVellmoCaption[] = "Vellmo 1.3";
inline constexpr char kBannerLine[] = "Vellmo 1.3 - 14 May 2024 - the Vellmo developers";
inline constexpr char kUpdatesLine[] = "Check for updates at:";
inline constexpr char kWebAddress[] = "https://vellmo.example.org/";

class TFormMain : public QMainWindow, public vellmo::SessionWindow, public vellmo::SettingsTarget {
    Q_OBJECT

public:
    // sockets: the socket layer to use (not owned); nullptr makes the window own a
    // PosixSocketLayer. settingsPath: the settings file, read now and written at close.
    explicit TFormMain(vellmo::SocketLayer *sockets = nullptr, std::string settingsPath = vellmo::DefaultSettingsPath(),
                       QWidget *parent = nullptr);
    ~TFormMain() override;

    TFormMain(const TFormMain &) = delete;
    TFormMain &operator=(const TFormMain &) = delete;

    vellmo::MailSession &Session() { return session; }
    const vellmo::MailSession &Session() const { return session; }

    // Reader windows, by the id that CreateReader gave out; nullptr for an unknown id.
    int ReaderCount() const { return static_cast<int>(readers.size()); }
    TFormRead *Reader(vellmo::ReaderId id) const;

    // The sign of the next sort by "#" (data 1) or "Size" (data 2): -1 descending, 1 ascending.
    std::int32_t SortSign(int sortData) const { return sortData == 1 ? NumberSortSign : SizeSortSign; }
    // The font that the list's font dialog opens with.
    QFont FontDialogFont() const { return fontDialogFont; }
    bool GridLines() const;

    // --- SessionWindow ---------------------------------------------------------------------
    void SetStatusText(const std::string &text) override;
    void AppendLog(const std::string &line) override;
    void SetProgressMax(std::int32_t max) override;
    void SetProgressPosition(std::int32_t position) override;
    std::int32_t ProgressMax() const override { return progressMax; }
    std::int32_t ProgressPosition() const override { return progressPosition; }
    void SetProgressVisible(bool visible) override;
    void SetProgressHint(const std::string &hint) override;
    void SetBusyCursor(bool busy) override;
    void SetTimerInterval(std::int32_t ms) override;
    std::int32_t TimerInterval() const override;
    void SetTimerEnabled(bool enabled) override;
    bool TimerEnabled() const override;
    std::int32_t RowCount() const override;
    void AddRow(const vellmo::MessageRow &row) override;
    void ClearRows() override;
    void DeleteRow(std::int32_t index) override;
    vellmo::MessageRow Row(std::int32_t index) const override;
    void SetRowCaption(std::int32_t index, const std::string &caption) override;
    void SetRowSubItem(std::int32_t index, vellmo::MessageRow::SubItem item, const std::string &text) override;
    std::int32_t SelectedCount() const override;
    std::vector<std::int32_t> SelectedRows() const override;
    std::int32_t FindCaption(const std::string &caption, std::int32_t start) const override;
    void SetButtonEnabled(vellmo::Button button, bool enabled) override;
    bool ButtonEnabled(vellmo::Button button) const override;
    void SetButtonCaption(vellmo::Button button, const std::string &caption) override;
    void SetButtonDefault(vellmo::Button button, bool isDefault) override;
    bool HeadersChecked() const override;
    std::string FieldText(vellmo::Field field) const override;
    void FocusField(vellmo::Field field) override;
    void FlashLed(vellmo::Led led) override;
    void SetLedOnColor(vellmo::Led led, std::uint32_t rgb) override;
    vellmo::ReaderId CreateReader() override;
    void SetReaderCaption(vellmo::ReaderId reader, const std::string &caption) override;
    void ShowReader(vellmo::ReaderId reader) override;
    void AppendReaderLine(vellmo::ReaderId reader, const std::string &line) override;
    // Short date, a blank and the long time without its time zone; the time is left out at
    // exactly midnight. Never fails.
    std::string DateTimeText(double value) const override;
    bool AskOkCancel(const std::string &text) override;
    void EndOfEvent() override;

    // --- SettingsTarget --------------------------------------------------------------------
    bool Checked(Box box) const override;
    void SetChecked(Box box, bool checked) override;
    std::string Text(Edit edit) const override;
    void SetText(Edit edit, const std::string &text) override;

public slots:
    void ButtonConnClick();
    void ButtonApplyClick();
    void ButtonDeleteClick();
    void EditReqChange();
    void CheckBoxHdrClick();
    // A click on the header of column `column`: sorts by "#" or "Size" when nothing is pending
    // and the list has two rows or more. A number that is not an integer shows the error box.
    void ListViewColumnClick(int column);
    void ButtonReadClick();
    // The "Grid" item has toggled its check mark: the list's grid lines follow it.
    void MenuItemGridClick();
    void MenuItemFontClick();
    void ListViewDblClick();
    void TimerTOTimer();
    // Shows every line that reader windows hold back.
    void FlushReaders();

public:
    // The order of two rows for the sort started with `sortData` (1: by number, 2: by size):
    // negative when item1 comes first. Fails with EConvertError when a value is not an integer.
    std::int32_t ListViewCompare(const QTreeWidgetItem *item1, const QTreeWidgetItem *item2, int sortData) const;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormClose();
    // Runs an event handler; a failure that escapes it is shown in the "Vellmo" error box.
    template <typename Handler>
    void Guard(Handler &&handler);
    void ShowError(const QString &message);
    void SetGridLines(bool on);
    void SortList(int sortData);
    QPushButton *ButtonWidget(vellmo::Button button) const;
    TFlashLed *LedWidget(vellmo::Led led) const;
    QTreeWidgetItem *Item(std::int32_t index) const;

    std::unique_ptr<Ui::FormMain> ui;
    std::unique_ptr<vellmo::SocketLayer> ownedSockets; // before the session: it outlives it
    vellmo::MailSession session;
    std::string settingsPath;
    std::unique_ptr<vellmo::IniFile> SettingsFile;

    QTimer *TimerTO = nullptr;
    QTimer *FlushTimer = nullptr;          // shows held-back reader lines a little later
    QElapsedTimer sinceFlush;
    QMenu *PopupMenuLV = nullptr;
    TGridDelegate *gridDelegate = nullptr;
    QFont fontDialogFont;

    std::vector<TFormRead *> readers;     // owned through their parent, this window
    std::vector<vellmo::ReaderId> unflushed; // readers with lines not yet shown

    std::int32_t progressMax = 100;
    std::int32_t progressPosition = 0;
    std::string progressHint;
    bool busyCursor = false;
    bool connDefault = true;              // ButtonConn takes Enter in fields, boxes and the list

    std::int32_t NumberSortSign = -1;
    std::int32_t SizeSortSign = -1;
};
