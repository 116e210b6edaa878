/*
 * The main window. It is the session's window, through the SessionWindow members, and the settings
 * target. Each user event is passed through Guard to the session, which then drives the widgets
 * back through the setters below. List cells keep the session's bytes beside their shown text.
 * Lines for reader windows are queued and shown by EndOfEvent and FlushReaders. The constructor
 * wires every widget and ends with FormCreate, which starts the sockets and loads settings.
 * closeEvent runs FormClose, which disconnects, stops the sockets and saves settings.
 */
#include "ui/FormMain.h"

#include "ui_FormMain.h"

#include "decode/Text.h"
#include "net/PosixSocketLayer.h"
#include "ui/DisplayText.h"
#include "ui/FlashLed.h"
#include "ui/FormRead.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcutEvent>
#include <QStyledItemDelegate>
#include <QTime>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <exception>

using vellmo::Button;
using vellmo::Field;
using vellmo::Led;
using vellmo::MessageRow;

// Draws cell borders over the list's rows while grid lines are on.
class TGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Read on every cell paint; SetGridLines flips it and repaints the viewport.
    bool gridLines = false;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!gridLines)
            return;
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        const QRect r = option.rect;
        // Only the right and bottom edges of each cell are drawn; the neighbouring cells' edges
        // complete the grid, so no line is drawn twice.
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

namespace {

// The application's style, but with "*" as the password character.
class PasswordStarStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // The character code is returned as the hint's integer value.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// How often the lines of a message that is still arriving are shown, in milliseconds.
constexpr qint64 kReaderFlushInterval = 50;
// How long one slice of adding lines to reader windows may take, and its unit.
constexpr qint64 kReaderSliceMs = 20;
// Lines handed to one TFormRead::Flush call. The time budget is checked only between calls, so a
// slice can run past 20 ms by one call's worth.
constexpr qsizetype kReaderSliceLines = 1000;

// The bytes of a list cell are kept beside its shown text, so that the session gets back
// exactly what it put in, whatever the text looks like on the screen.
constexpr int kBytesRole = Qt::UserRole;

// A cell never set through SetItemBytes has no stored bytes and yields an empty string.
std::string ItemBytes(const QTreeWidgetItem *item, int column)
{
    const QByteArray bytes = item->data(column, kBytesRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The shown text may differ from the bytes, for example Latin-1 for invalid UTF-8; readers of the
// cell use the stored bytes.
void SetItemBytes(QTreeWidgetItem *item, int column, const std::string &bytes)
{
    item->setText(column, DisplayText(bytes));
    item->setData(column, kBytesRole, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// The locale's long time format without its time-zone part ("t" outside quotes).
QString TimeFormatWithoutZone(const QLocale &locale)
{
    // For example "h:mm:ss AP t" becomes "h:mm:ss AP". A 't' inside quoted literal text is kept.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('t'))
            continue;
        result += c;
    }
    result = result.trimmed();
    // Dropping a 't' in the middle of the format can leave two spaces side by side.
    while (result.contains(QLatin1String("  ")))
        result.replace(QLatin1String("  "), QLatin1String(" "));
    return result;
}

QPixmap DrawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // All drawing below is in a 32 × 32 grid; at size 16 every coordinate and pen width is halved.
    p.scale(size / 32.0, size / 32.0);
    // The letter.
    const QRectF body(2.5, 7.5, 27, 19);
    p.setPen(QPen(QColor(0, 0, 128), 1.5));
    p.setBrush(QColor(255, 255, 224));
    p.drawRoundedRect(body, 1.5, 1.5);
    QPainterPath flap;
    flap.moveTo(body.topLeft());
    // The envelope flap: a V from the top corners down to the centre point.
    flap.lineTo(16, 18.5);
    flap.lineTo(body.topRight());
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    // The activity light in its corner.
    p.setPen(QPen(QColor(0, 64, 0), 1));
    p.setBrush(QColor(0, 220, 0));
    p.drawEllipse(QRectF(21.5, 2.5, 9, 9));
    return pixmap;
}

} // namespace

QIcon VellmoIcon()
{
    QIcon icon;
    // Several sizes let QIcon pick a close match for the title bar and the task switcher instead
    // of scaling one image.
    for (const int size : {16, 24, 32, 48, 64})
        icon.addPixmap(DrawIcon(size));
    return icon;
}

// A PosixSocketLayer is created and owned only when no socket layer is passed in; otherwise the
// given one is used and not owned.
TFormMain::TFormMain(vellmo::SocketLayer *sockets, std::string settingsFilePath, QWidget *parent)
    : QMainWindow(parent),
      ui(std::make_unique<Ui::FormMain>()),
      ownedSockets(sockets ? nullptr : std::make_unique<vellmo::PosixSocketLayer>()),
      session(*this, sockets ? *sockets : *ownedSockets),
      settingsPath(std::move(settingsFilePath))
{
    ui->setupUi(this);
    setWindowIcon(VellmoIcon());
    // The password field shows "*" for every character, whatever the desktop's style uses.
    auto *passwordStyle = new PasswordStarStyle;
    // Parented to the edit so that it is deleted with it; QWidget::setStyle does not take
    // ownership of the style.
    passwordStyle->setParent(ui->EditPass);
    ui->EditPass->setStyle(passwordStyle);

    // Sizes that follow the fonts, so the window reads well at any resolution.
    const QFontMetrics metrics(font());
    // Room for about 19 average characters, and never narrower than 113 pixels.
    const int fieldWidth = std::max(113, metrics.averageCharWidth() * 19);
    for (QLineEdit *edit : {ui->EditUser, ui->EditPass, ui->EditServer}) {
        edit->setFixedWidth(fieldWidth);
        // The filter gives these widgets the Enter, Esc and Alt-letter handling in eventFilter.
        edit->installEventFilter(this);
    }
    for (QPushButton *button : {ui->ButtonConn, ui->ButtonApply, ui->ButtonRead, ui->ButtonDelete}) {
        // Wide enough for the caption "Disconnect" plus a 20-pixel margin, and at least 75 pixels.
        button->setMinimumWidth(std::max(75, metrics.horizontalAdvance(QStringLiteral("Disconnect")) + 20));
        button->installEventFilter(this);
    }
    for (QCheckBox *box : {ui->CheckBoxUser, ui->CheckBoxPass, ui->CheckBoxServer, ui->CheckBoxHdr})
        box->installEventFilter(this);
    ui->ListView->installEventFilter(this);
    ui->MemoLog->installEventFilter(this);

    // The log: fixed-width, wrapping, about four lines high; it keeps its height when the
    // window is resized, and the list takes the change.
    ui->MemoLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ui->MemoLog->document()->setUndoRedoEnabled(false);
    ui->MemoLog->setTabChangesFocus(true);
    const QFontMetrics logMetrics(ui->MemoLog->font());
    // Four text lines plus both frame borders and 14 pixels of padding, and at least 49 pixels.
    const int logHeight = std::max(49, logMetrics.lineSpacing() * 4 + 2 * ui->MemoLog->frameWidth() + 14);
    ui->MemoLog->setMinimumHeight(30);
    // Splitter pane 0 is the list and pane 1 is the log. Only the list stretches, and only the log
    // can be collapsed.
    ui->Splitter->setStretchFactor(0, 1);
    ui->Splitter->setStretchFactor(1, 0);
    ui->Splitter->setCollapsible(0, false);
    ui->Splitter->setCollapsible(1, true);
    ui->Splitter->setSizes({342, logHeight});

    // The list.
    static const int widths[] = {22, 55, 130, 130, 150};
    // Each column is as wide as its preset width or as its caption plus 16 pixels, whichever is
    // more.
    for (int column = 0; column < 5; ++column)
        ui->ListView->header()->resizeSection(column, std::max(widths[column], metrics.horizontalAdvance(ui->ListView->headerItem()->text(column)) + 16));
    ui->ListView->header()->setSectionsClickable(true);
    // The view does no sorting of its own; header clicks reach ListViewColumnClick, which calls
    // SortList.
    ui->ListView->header()->setSortIndicatorShown(false);
    gridDelegate = new TGridDelegate(ui->ListView);
    ui->ListView->setItemDelegate(gridDelegate);
    PopupMenuLV = new QMenu(this);
    PopupMenuLV->setObjectName(QStringLiteral("PopupMenuLV"));
    PopupMenuLV->addAction(ui->MenuItemGrid);
    PopupMenuLV->addAction(ui->MenuItemFont);

    // The status line.
    ui->PanelStatus->setFixedHeight(std::max(22, metrics.height() + 8));
    // progressMax holds its member default at this point; SetProgressMax changes the range later.
    ui->ProgressBar->setRange(0, progressMax);
    ui->ProgressBar->setValue(0);
    ui->ProgressBar->hide();
    ui->FlashLedRead->SetOnColor(QColor(0, 255, 0));
    ui->FlashLedRead->SetOffColor(QColor(0, 128, 0));
    ui->FlashLedWrite->SetOnColor(QColor(255, 0, 0));
    ui->FlashLedWrite->SetOffColor(QColor(128, 0, 0));
    // The LED is black both lit and dark, so a flash of it shows nothing until SetLedOnColor gives
    // it another on colour.
    ui->FlashLedTO->SetOnColor(QColor(0, 0, 0));
    ui->FlashLedTO->SetOffColor(QColor(0, 0, 0));
    for (TFlashLed *led : {ui->FlashLedRead, ui->FlashLedWrite, ui->FlashLedTO}) {
        led->SetBevelStyle(bsLowered);
        led->SetFlashInterval(100);
    }

    // The watchdog.
    TimerTO = new QTimer(this);
    TimerTO->setObjectName(QStringLiteral("TimerTO"));
    // Each timeout goes to TimerTOTimer, which passes it to the session; SetTimerInterval and
    // SetTimerEnabled control the timer from there.
    TimerTO->setInterval(vellmo::MailSession::kWatchdogInterval);

    connect(ui->ButtonConn, &QPushButton::clicked, this, &TFormMain::ButtonConnClick);
    connect(ui->ButtonApply, &QPushButton::clicked, this, &TFormMain::ButtonApplyClick);
    connect(ui->ButtonDelete, &QPushButton::clicked, this, &TFormMain::ButtonDeleteClick);
    connect(ui->ButtonRead, &QPushButton::clicked, this, &TFormMain::ButtonReadClick);
    connect(ui->EditUser, &QLineEdit::textChanged, this, &TFormMain::EditReqChange);
    connect(ui->EditPass, &QLineEdit::textChanged, this, &TFormMain::EditReqChange);
    connect(ui->EditServer, &QLineEdit::textChanged, this, &TFormMain::EditReqChange);
    connect(ui->CheckBoxHdr, &QCheckBox::clicked, this, &TFormMain::CheckBoxHdrClick);
    connect(ui->ListView->header(), &QHeaderView::sectionClicked, this, &TFormMain::ListViewColumnClick);
    connect(ui->ListView, &QTreeWidget::itemDoubleClicked, this, &TFormMain::ListViewDblClick);
    connect(ui->ListView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenuLV->popup(ui->ListView->viewport()->mapToGlobal(pos)); });
    connect(ui->MenuItemGrid, &QAction::triggered, this, &TFormMain::MenuItemGridClick);
    connect(ui->MenuItemFont, &QAction::triggered, this, &TFormMain::MenuItemFontClick);
    connect(TimerTO, &QTimer::timeout, this, &TFormMain::TimerTOTimer);
    FlushTimer = new QTimer(this);
    FlushTimer->setObjectName(QStringLiteral("FlushTimer"));
    // Single shot, because EndOfEvent and FlushReaders start it afresh each time with the delay
    // they need.
    FlushTimer->setSingleShot(true);
    connect(FlushTimer, &QTimer::timeout, this, &TFormMain::FlushReaders);

    // About 493 x 342, never cut off; centred on the screen.
    resize(QSize(493, 342).expandedTo(minimumSizeHint()));
    // Without a primary screen the window keeps the position Qt gives it.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    ui->EditUser->setFocus();

    // This runs last, because loading settings sets texts and check boxes whose signals reach the
    // handlers, which need the widgets and connections above.
    FormCreate();
}

TFormMain::~TFormMain()
{
    // The override cursor stack belongs to the whole application, so a busy cursor still pushed by
    // this window is popped here.
    TimerTO->stop();
    FlushTimer->stop();
    if (busyCursor)
        QApplication::restoreOverrideCursor();
}

// Runs one session call. A std::exception it throws is shown in an error box and the calling
// handler goes on; other exceptions pass through unchanged.
template <typename Handler>
void TFormMain::Guard(Handler &&handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        // The exception text is raw bytes, so it is decoded like any other session text.
        ShowError(DisplayText(e.what()));
    }
}

void TFormMain::ShowError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vellmo"), message, QMessageBox::Ok, this);
    box.exec();
}

// --- Start and end --------------------------------------------------------------------------

void TFormMain::FormCreate()
{
    // These banner lines reach the log before any socket or settings work, so they show even if
    // that work fails.
    session.LogLine(kBannerLine);
    session.LogLine(kUpdatesLine);
    session.LogLine(kWebAddress);
    // Each step has its own Guard, so settings still load when the sockets fail to start.
    Guard([this] { session.StartSockets(); });
    // Created whatever the outcome above, because FormClose always saves through it.
    SettingsFile = std::make_unique<vellmo::IniFile>(settingsPath);
    Guard([this] { vellmo::LoadSettings(*SettingsFile, *this); });
    // The font dialog starts from the list's font after settings have been applied.
    fontDialogFont = ui->ListView->font();
}

void TFormMain::FormClose()
{
    // Disconnect runs only when a connection is open; stopping the sockets and saving run in every
    // case.
    if (session.State().Connected)
        Guard([this] { session.Disconnect(); });
    Guard([this] { session.StopSockets(); });
    // A settings file that cannot be written is reported; the window closes all the same.
    Guard([this] { vellmo::SaveSettings(*SettingsFile, *this); });
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

// --- Keyboard -------------------------------------------------------------------------------

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    // Only Alt-letter shortcuts that belong to one of the filtered buttons are handled here; an
    // ambiguous shortcut is left to Qt's default handling.
    if (event->type() == QEvent::Shortcut) {
        // Alt and a button's underlined letter clicks it at once, as the key goes down.
        auto *button = qobject_cast<QAbstractButton *>(watched);
        const auto *shortcut = static_cast<QShortcutEvent *>(event);
        if (button && !shortcut->isAmbiguous() && shortcut->key() == button->shortcut()) {
            if (button->isEnabled()) {
                if (button->focusPolicy() & Qt::TabFocus)
                    button->setFocus(Qt::ShortcutFocusReason);
                button->click();
            }
            // The shortcut is consumed even when the button is disabled, so it does not fall
            // through to another widget.
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Only keys without modifiers count here; the keypad flag is ignored, so keypad Enter works
    // like Return.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool escape = key->key() == Qt::Key_Escape;
    if (!enter && !escape)
        return false;
    // Enter and Esc in the log stay in the log.
    if (watched == ui->MemoLog)
        return false;
    // Esc clicks the Connect/Disconnect button from any filtered widget except the log.
    if (escape) {
        if (ui->ButtonConn->isEnabled())
            ui->ButtonConn->click();
        return true;
    }
    // Enter on a focused push button clicks that button, whatever the default button is.
    if (auto *button = qobject_cast<QPushButton *>(watched)) {
        if (button->isEnabled())
            button->click();
        return true;
    }
    // While Connect is the default button, Enter in any field or box clicks it.
    if (connDefault && ui->ButtonConn->isEnabled()) {
        ui->ButtonConn->click();
        return true;
    }
    if (watched == ui->EditUser)
        Guard([this] { session.EditUserKeyPress(13); });
    else if (watched == ui->EditPass)
        Guard([this] { session.EditPassKeyPress(13); });
    // The key is not consumed: after the session has handled code 13 for the user or password
    // field, the field still receives its Enter.
    return false;
}

// --- Handlers -------------------------------------------------------------------------------

void TFormMain::ButtonConnClick()
{
    Guard([this] {
        if (session.State().Connected)
            session.Disconnect();
        else
            session.OpenConnection();
    });
    // Reader lines queued during the connect or disconnect are shown now rather than waiting for
    // another event.
    EndOfEvent();
}

void TFormMain::ButtonApplyClick()
{
    Guard([this] { session.ButtonApplyClick(); });
}

void TFormMain::ButtonDeleteClick()
{
    Guard([this] { session.ButtonDeleteClick(); });
}

void TFormMain::ButtonReadClick()
{
    Guard([this] { session.ButtonReadClick(); });
}

void TFormMain::ListViewDblClick()
{
    Guard([this] { session.ListViewDblClick(); });
}

void TFormMain::EditReqChange()
{
    // Text changes while connected are ignored.
    if (!session.State().Connected)
        Guard([this] { session.UpdateConnectEnabled(); });
}

void TFormMain::CheckBoxHdrClick()
{
    Guard([this] { session.CheckBoxHdrClick(); });
}

void TFormMain::TimerTOTimer()
{
    Guard([this] { session.TimerTOTimer(); });
    EndOfEvent(); // a message cut short by the time-out shows all it got
}

void TFormMain::ListViewColumnClick(int column)
{
    // Sorting is allowed only while no operation is pending. A list with fewer than two rows has
    // nothing to reorder.
    if (session.State().PendingOp != vellmo::opIdle)
        return;
    if (ui->ListView->topLevelItemCount() < 2)
        return;
    const QString caption = ui->ListView->headerItem()->text(column);
    // The column is chosen by its caption: "#" sorts by column 0 (sortData 1) and "Size" by column
    // 1 (sortData 2). Other columns do not sort.
    if (caption == QLatin1String("#"))
        Guard([this] { SortList(1); });
    else if (caption == QLatin1String("Size"))
        Guard([this] { SortList(2); });
}

std::int32_t TFormMain::ListViewCompare(const QTreeWidgetItem *item1, const QTreeWidgetItem *item2, int sortData) const
{
    // sortData 1 is the number column (0); any other value is the size column (1).
    const int column = sortData == 1 ? 0 : 1;
    const std::int64_t value1 = vellmo::TextToInt(ItemBytes(item1, column));
    const std::int64_t value2 = vellmo::TextToInt(ItemBytes(item2, column));
    // The difference is taken in 64 bits, so the order stays consistent for any two numbers.
    const std::int64_t order = (value1 - value2) * SortSign(sortData);
    // The sign sets the direction. With values 5 and 12 and sign 1, the difference is −7, so the
    // result is −1 and 5 comes first; with sign −1, 12 comes first.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void TFormMain::SortList(int sortData)
{
    QTreeWidget *list = ui->ListView;
    std::vector<QTreeWidgetItem *> items;
    items.reserve(static_cast<std::size_t>(list->topLevelItemCount()));
    // The items are taken in their current order, so the stable sort keeps that order among equal
    // values.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        items.push_back(list->topLevelItem(i));
    // Rows of equal value keep their order. A value that is not a number fails here, before
    // the list has changed.
    std::stable_sort(items.begin(), items.end(),
                     [&](const QTreeWidgetItem *a, const QTreeWidgetItem *b) { return ListViewCompare(a, b, sortData) < 0; });

    // Reorder, keeping the selection and the current row.
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    QTreeWidgetItem *current = list->currentItem();
    // Blocks the list's signals while it is rebuilt, so that the intermediate current-item and
    // selection changes reach no handler.
    const QSignalBlocker blocker(list);
    // takeChildren removes the items without deleting them; the same objects are added back in
    // sorted order.
    list->invisibleRootItem()->takeChildren();
    list->addTopLevelItems(QList<QTreeWidgetItem *>(items.begin(), items.end()));
    // NoUpdate makes the row current without changing the selection; the selection is rebuilt just
    // below.
    if (current)
        list->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    QItemSelection selection;
    for (QTreeWidgetItem *item : selected) {
        const int row = list->indexOfTopLevelItem(item);
        selection.select(list->model()->index(row, 0), list->model()->index(row, list->columnCount() - 1));
    }
    // ClearAndSelect replaces whatever selection addTopLevelItems left with the saved rows, which
    // now have new positions.
    list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);

    // The sign flips after each sort of its own column, so the next click on the same column
    // reverses the order; the other column keeps its own direction.
    std::int32_t &sign = sortData == 1 ? NumberSortSign : SizeSortSign;
    sign = -sign;
}

void TFormMain::MenuItemGridClick()
{
    SetGridLines(ui->MenuItemGrid->isChecked());
}

void TFormMain::MenuItemFontClick()
{
    bool ok = false;
    // The dialog starts from the last font chosen here, or from the list's font after start-up.
    const QFont font = QFontDialog::getFont(&ok, fontDialogFont, this, QStringLiteral("Font"));
    if (!ok)
        return;
    ui->ListView->setFont(font);
    // Changed only when the dialog is accepted; cancelling leaves both the list font and this
    // value as they were.
    fontDialogFont = font;
}

bool TFormMain::GridLines() const
{
    return gridDelegate->gridLines;
}

void TFormMain::SetGridLines(bool on)
{
    // Only a repaint is needed, because the delegate reads the flag on every paint.
    gridDelegate->gridLines = on;
    ui->ListView->viewport()->update();
}

// --- SessionWindow --------------------------------------------------------------------------

void TFormMain::SetStatusText(const std::string &text)
{
    ui->StatusBar->setText(DisplayText(text));
}

void TFormMain::AppendLog(const std::string &line)
{
    // The newest line is always in view, as the caret follows it.
    ui->MemoLog->appendPlainText(DisplayText(line));
    // Moving the caret to the end and making it visible keeps the newest line in view.
    ui->MemoLog->moveCursor(QTextCursor::End);
    ui->MemoLog->ensureCursorVisible();
}

void TFormMain::SetProgressMax(std::int32_t max)
{
    progressMax = max;
    // An empty range would make the bar show its busy animation.
    ui->ProgressBar->setRange(0, std::max(max, 1));
    // The stored position is re-clamped to the new range. For example, with max 0 the range
    // becomes 0..1 and the value becomes 0.
    ui->ProgressBar->setValue(std::clamp(progressPosition, 0, std::max(max, 0)));
}

void TFormMain::SetProgressPosition(std::int32_t position)
{
    progressPosition = position;
    // A big message moves the bar once per line; the widget is told only when what it shows
    // (a thousandth of the range) changes, so that progress costs next to nothing per line.
    const int value = std::clamp(position, 0, std::max(progressMax, 0));
    // Progress in thousandths of the range. With progressMax 200000 it changes every 200 lines, so
    // 199 of every 200 calls skip the widget.
    const auto permille = [this](int v) { return progressMax > 0 ? std::int64_t{v} * 1000 / progressMax : 0; };
    // The first and last values are always written, so the bar shows exactly empty and exactly
    // full.
    if (value == 0 || value == progressMax || permille(value) != permille(ui->ProgressBar->value()))
        ui->ProgressBar->setValue(value);
}

void TFormMain::SetProgressVisible(bool visible)
{
    ui->ProgressBar->setVisible(visible);
}

void TFormMain::SetProgressHint(const std::string &hint)
{
    // The tooltip is touched only when the hint changes.
    if (hint != progressHint) {
        progressHint = hint;
        ui->ProgressBar->setToolTip(DisplayText(hint));
    }
}

void TFormMain::SetBusyCursor(bool busy)
{
    // busyCursor records whether this window has one override pushed, so pushes and pops stay
    // paired.
    if (busy == busyCursor)
        return;
    busyCursor = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TFormMain::SetTimerInterval(std::int32_t ms)
{
    // QTimer restarts a running timer on every setInterval; the same value changes nothing.
    if (TimerTO->interval() != ms)
        TimerTO->setInterval(ms);
}

std::int32_t TFormMain::TimerInterval() const
{
    return TimerTO->interval();
}

void TFormMain::SetTimerEnabled(bool enabled)
{
    // start() is skipped while the timer is active, because it would restart the period; enabling
    // a running watchdog leaves it as it is.
    if (enabled && !TimerTO->isActive())
        TimerTO->start();
    else if (!enabled)
        TimerTO->stop();
}

bool TFormMain::TimerEnabled() const
{
    return TimerTO->isActive();
}

QTreeWidgetItem *TFormMain::Item(std::int32_t index) const
{
    // A negative index gives null here, and an index past the end gives null from topLevelItem.
    return index >= 0 ? ui->ListView->topLevelItem(index) : nullptr;
}

std::int32_t TFormMain::RowCount() const
{
    return ui->ListView->topLevelItemCount();
}

void TFormMain::AddRow(const MessageRow &row)
{
    // The list takes ownership of the item once it is added below.
    auto *item = new QTreeWidgetItem;
    SetItemBytes(item, 0, row.caption);
    for (int sub = 0; sub < 4; ++sub)
        SetItemBytes(item, sub + 1, row.subItems[sub]);
    ui->ListView->addTopLevelItem(item);
}

void TFormMain::ClearRows()
{
    ui->ListView->clear();
}

void TFormMain::DeleteRow(std::int32_t index)
{
    // An index out of range is ignored; a taken item is deleted.
    if (index >= 0 && index < RowCount())
        delete ui->ListView->takeTopLevelItem(index);
}

MessageRow TFormMain::Row(std::int32_t index) const
{
    MessageRow row;
    // An index with no row yields an empty MessageRow.
    if (const QTreeWidgetItem *item = Item(index)) {
        row.caption = ItemBytes(item, 0);
        for (int sub = 0; sub < 4; ++sub)
            row.subItems[sub] = ItemBytes(item, sub + 1);
    }
    return row;
}

void TFormMain::SetRowCaption(std::int32_t index, const std::string &caption)
{
    if (QTreeWidgetItem *item = Item(index))
        SetItemBytes(item, 0, caption);
}

// Subitems go one column to the right, because column 0 holds the caption.
void TFormMain::SetRowSubItem(std::int32_t index, MessageRow::SubItem sub, const std::string &text)
{
    if (QTreeWidgetItem *item = Item(index))
        SetItemBytes(item, static_cast<int>(sub) + 1, text);
}

std::int32_t TFormMain::SelectedCount() const
{
    return static_cast<std::int32_t>(SelectedRows().size());
}

std::vector<std::int32_t> TFormMain::SelectedRows() const
{
    std::vector<std::int32_t> rows;
    // selectedRows returns one index per selected row, in selection order; the sort makes the rows
    // ascending.
    for (const QModelIndex &index : ui->ListView->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Compares stored bytes, not the shown text. A negative start is treated as 0, and the result is
// −1 when no row matches.
std::int32_t TFormMain::FindCaption(const std::string &caption, std::int32_t start) const
{
    for (std::int32_t i = std::max(start, 0); i < RowCount(); ++i) {
        if (ItemBytes(ui->ListView->topLevelItem(i), 0) == caption)
            return i;
    }
    return -1;
}

QPushButton *TFormMain::ButtonWidget(Button button) const
{
    switch (button) {
    case Button::Conn: return ui->ButtonConn;
    case Button::Read: return ui->ButtonRead;
    case Button::Delete: return ui->ButtonDelete;
    case Button::Apply: return ui->ButtonApply;
    }
    // Reached only with a value outside the enum; Connect is the fallback.
    return ui->ButtonConn;
}

void TFormMain::SetButtonEnabled(Button button, bool enabled)
{
    ButtonWidget(button)->setEnabled(enabled);
}

bool TFormMain::ButtonEnabled(Button button) const
{
    return ButtonWidget(button)->isEnabled();
}

void TFormMain::SetButtonCaption(Button button, const std::string &caption)
{
    ButtonWidget(button)->setText(DisplayText(caption));
}

void TFormMain::SetButtonDefault(Button button, bool isDefault)
{
    // Only the Connect button ever takes the default role.
    if (button == Button::Conn)
        connDefault = isDefault;
    // connDefault also decides whether eventFilter sends Enter to the Connect button.
    ButtonWidget(button)->setDefault(isDefault);
}

bool TFormMain::HeadersChecked() const
{
    return ui->CheckBoxHdr->isChecked();
}

std::string TFormMain::FieldText(Field field) const
{
    switch (field) {
    // The fields hold text that was typed or set through SetText; the session always receives it
    // as UTF-8.
    case Field::User: return FieldBytes(ui->EditUser->text());
    case Field::Pass: return FieldBytes(ui->EditPass->text());
    case Field::Server: return FieldBytes(ui->EditServer->text());
    }
    return {};
}

void TFormMain::FocusField(Field field)
{
    switch (field) {
    case Field::User: ui->EditUser->setFocus(); break;
    case Field::Pass: ui->EditPass->setFocus(); break;
    case Field::Server: ui->EditServer->setFocus(); break;
    }
}

TFlashLed *TFormMain::LedWidget(Led led) const
{
    switch (led) {
    case Led::Read: return ui->FlashLedRead;
    case Led::Write: return ui->FlashLedWrite;
    case Led::Timeout: return ui->FlashLedTO;
    }
    return ui->FlashLedRead;
}

void TFormMain::FlashLed(Led led)
{
    LedWidget(led)->Flash();
}

void TFormMain::SetLedOnColor(Led led, std::uint32_t rgb)
{
    LedWidget(led)->SetOnColor(QColor::fromRgb(static_cast<QRgb>(rgb)));
}

TFormRead *TFormMain::Reader(vellmo::ReaderId id) const
{
    // Reader ids are indices into readers; ids outside that range give null.
    if (id < 0 || id >= ReaderCount())
        return nullptr;
    return readers[static_cast<std::size_t>(id)];
}

vellmo::ReaderId TFormMain::CreateReader()
{
    // Ids count up from 0 and are never reused. Each TFormRead has this window as its parent, so
    // Qt deletes it with this window.
    const auto id = static_cast<vellmo::ReaderId>(readers.size());
    readers.push_back(new TFormRead(this, id));
    return id;
}

void TFormMain::SetReaderCaption(vellmo::ReaderId reader, const std::string &caption)
{
    if (TFormRead *form = Reader(reader))
        form->setWindowTitle(DisplayText(caption));
}

void TFormMain::ShowReader(vellmo::ReaderId reader)
{
    if (TFormRead *form = Reader(reader)) {
        // Queued lines are added before the window appears, so it opens complete.
        form->Flush();
        form->show();
        form->raise();
        form->activateWindow();
    }
}

void TFormMain::AppendReaderLine(vellmo::ReaderId reader, const std::string &line)
{
    if (TFormRead *form = Reader(reader)) {
        // A reader joins unflushed only with its first pending line, so each reader is listed
        // once.
        if (!form->HasPending())
            unflushed.push_back(reader);
        form->QueueLine(DisplayText(line));
    }
}

void TFormMain::EndOfEvent()
{
    if (unflushed.empty())
        return;
    // While a message pours in, its lines are shown a few times a second rather than after
    // every chunk, so that repainting does not hold up the reading. Everything else, and the
    // end of the message, shows at once.
    const bool receiving = session.State().PendingOp == vellmo::opRetrData;
    // With no earlier flush, the interval counts as already elapsed.
    const qint64 elapsed = sinceFlush.isValid() ? sinceFlush.elapsed() : kReaderFlushInterval;
    // Outside a message download, or once 50 ms have passed since the last flush, everything is
    // shown now.
    if (!receiving || elapsed >= kReaderFlushInterval) {
        FlushReaders();
        return;
    }
    // The timer waits out the rest of the interval, for example 20 ms after a flush 30 ms ago, and
    // a running timer is not restarted.
    if (!FlushTimer->isActive())
        FlushTimer->start(static_cast<int>(kReaderFlushInterval - elapsed));
}

void TFormMain::FlushReaders()
{
    FlushTimer->stop();
    // Adding lines to a memo costs a few microseconds each; a big message is added in slices
    // of about 20 ms, and the event loop turns between them, so the window keeps answering.
    QElapsedTimer budget;
    budget.start();
    std::vector<vellmo::ReaderId> left;
    for (const vellmo::ReaderId id : unflushed) {
        TFormRead *form = Reader(id);
        if (!form)
            continue;
        // One budget is shared by all readers in this pass. Readers later in the list may get no
        // time and are carried over to the next pass.
        while (form->HasPending() && budget.elapsed() < kReaderSliceMs)
            form->Flush(kReaderSliceLines);
        if (form->HasPending())
            left.push_back(id);
    }
    unflushed = std::move(left);
    sinceFlush.start();
    // A zero-delay timer resumes after the events already waiting have been handled.
    if (!unflushed.empty())
        FlushTimer->start(0);
}

std::string TFormMain::DateTimeText(double value) const
{
    if (!std::isfinite(value))
        return {};
    // The whole part counts days from 30 December 1899; the fraction is the time of day (of
    // either sign, as the value's magnitude).
    const double whole = std::trunc(value);
    // For example, 2.5 gives days 2 (1 January 1900) and ms 43200000 (12:00), while −1.25 gives 29
    // December 1899 at 06:00.
    auto ms = static_cast<qint64>(std::llround(std::fabs(value - whole) * 86400000.0));
    auto days = static_cast<qint64>(whole);
    // A fraction that rounds to a full day carries into the next day, away from zero.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += value < 0 ? -1 : 1;
    }
    const QLocale locale = QLocale::system();
    QString text = locale.toString(QDate(1899, 12, 30).addDays(days), QLocale::ShortFormat);
    // A value of exactly midnight shows the date alone.
    if (ms != 0)
        text += QLatin1Char(' ') + locale.toString(QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), TimeFormatWithoutZone(locale));
    return FieldBytes(text);
}

bool TFormMain::AskOkCancel(const std::string &text)
{
    QString shown = DisplayText(text);
    // Session text uses CRLF line ends; the message box takes plain LF.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), shown, QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    // Esc and closing the box both count as Cancel; only a click on OK returns true.
    return box.clickedButton() == box.button(QMessageBox::Ok);
}

// --- SettingsTarget -------------------------------------------------------------------------

bool TFormMain::Checked(Box box) const
{
    switch (box) {
    case Box::User: return ui->CheckBoxUser->isChecked();
    case Box::Pass: return ui->CheckBoxPass->isChecked();
    case Box::Server: return ui->CheckBoxServer->isChecked();
    case Box::Headers: return ui->CheckBoxHdr->isChecked();
    // The grid setting lives in the menu item's check state.
    case Box::Grid: return ui->MenuItemGrid->isChecked();
    }
    return false;
}

void TFormMain::SetChecked(Box box, bool checked)
{
    switch (box) {
    case Box::User: ui->CheckBoxUser->setChecked(checked); break;
    case Box::Pass: ui->CheckBoxPass->setChecked(checked); break;
    case Box::Server: ui->CheckBoxServer->setChecked(checked); break;
    case Box::Headers:
        // A change of the box runs its click handling; it does nothing while disconnected.
        if (ui->CheckBoxHdr->isChecked() != checked) {
            ui->CheckBoxHdr->setChecked(checked);
            CheckBoxHdrClick();
        }
        break;
    case Box::Grid:
        // The delegate is set directly, because QAction::setChecked emits toggled, not triggered,
        // so MenuItemGridClick would not run.
        SetGridLines(checked);
        ui->MenuItemGrid->setChecked(checked);
        break;
    }
}

std::string TFormMain::Text(Edit edit) const
{
    switch (edit) {
    case Edit::User: return FieldText(Field::User);
    case Edit::Pass: return FieldText(Field::Pass);
    case Edit::Server: return FieldText(Field::Server);
    }
    return {};
}

void TFormMain::SetText(Edit edit, const std::string &text)
{
    switch (edit) {
    // setText emits textChanged, so EditReqChange runs and, while disconnected, updates whether
    // Connect is enabled.
    case Edit::User: ui->EditUser->setText(DisplayText(text)); break;
    case Edit::Pass: ui->EditPass->setText(DisplayText(text)); break;
    case Edit::Server: ui->EditServer->setText(DisplayText(text)); break;
    }
}
