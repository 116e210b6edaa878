// The real main window driven through its widgets as a user drives it: the settings file in
// a directory of its own, widgets found by their object names, keys and clicks on them, and
// modal questions answered from inside their own event loop.
#pragma once

#include "net/Transport.h"
#include "ui/main/MainWindow.h"
#include "ui/reader/ReaderWindow.h"

#include <QByteArray>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTreeView>

#include <functional>
#include <memory>
#include <string>

class FlashLed;
class GridDelegate;
class QAction;
class QFont;
class QProgressBar;
class QWidget;

namespace vellmo::test {

// What a modal dialog showed before the test answered it.
struct DialogSeen {
    bool seen = false;
    QString className;
    QString title;
    bool plainText = false; ///< a message box none of whose texts can hold markup or a link
    QString text;
    QString informativeText;
};

class WindowDriver {
public:
    // A shown, active main window on this transport (nullptr: the real one). Its settings file
    // is `iniPath`, or "Vellmo.ini" in a new temporary directory; when `ini` is not empty, the
    // file is first written with it, else "Security" is set to None.
    explicit WindowDriver(vellmo::Transport *transport, const QByteArray &ini = {}, const QString &iniPath = {});
    // Answers still waiting for a dialog are dropped, then the window (an open connection is
    // dropped without quit).
    ~WindowDriver();

    WindowDriver(const WindowDriver &) = delete;
    WindowDriver &operator=(const WindowDriver &) = delete;

    template <typename T>
    T *get(const char *name) const
    {
        T *widget = form->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QPushButton *button(const char *name) const { return get<QPushButton>(name); }
    QLineEdit *edit(const char *name) const { return get<QLineEdit>(name); }
    QCheckBox *box(const char *name) const { return get<QCheckBox>(name); }
    QTreeView *list() const { return get<QTreeView>("messageList"); }
    QPlainTextEdit *log() const { return get<QPlainTextEdit>("logView"); }
    QString status() const { return get<QLabel>("statusLabel")->text(); }
    QString logText() const { return log()->toPlainText(); }
    QStringList logLines() const { return logText().split(QLatin1Char('\n')); }
    QAction *action(const char *name) const;
    FlashLed *led(const char *name) const;
    QProgressBar *progress() const;
    // The list's delegate, which draws the grid lines.
    GridDelegate *grid() const;
    vellmo::Pop3Session &session() const { return form->session(); }
    // The reader windows that are open, oldest first.
    QList<ReaderWindow *> readers() const;

    void fill(const QString &user, const QString &pass, const QString &server);
    void fill(const std::string &user, const std::string &pass, const std::string &server);

    void click(const char *button);
    // Enter pressed in an edit field.
    void enter(const char *edit);

    // A click on a row of the list (0-based), with Ctrl to add it to the selection.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {});
    // Plain click on the first row, Ctrl-click on the others.
    void selectRows(const QList<int> &rows);
    QList<int> selectedRows() const;
    // The texts of one column of the list, top to bottom.
    QStringList column(int column) const;
    // A click on the list's column header with this caption.
    void clickHeader(const QString &caption);
    // A double click on a row of the list (0-based).
    void doubleClickRow(int row);

    // Answers the next modal dialog from inside its own event loop. It is looked for `tries`
    // times, every `intervalMs` (0: at each turn of the event loop).
    void answer(const std::function<void(QDialog *)> &act, int tries = 50, int intervalMs = 0);
    // Presses this button of the next message box; any other dialog is rejected. With
    // waitMs, a dialog that a server's answer brings is waited for that long.
    void answerButton(QMessageBox::StandardButton button, int waitMs = 0);
    // The latest dialog answered.
    const DialogSeen &dialog() const { return seenDialog; }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<MainWindow> form;

private:
    std::unique_ptr<QObject> scope;
    DialogSeen seenDialog;
};

// The busy cursor is shown over the application.
bool busyCursor();
// What a screen reader reads as the control's name.
QString accessibleName(QWidget *widget);
// A font family other than the one the font resolves to (empty when there is none), for
// choosing a font that differs in a font dialog.
QString otherFontFamily(const QFont &font);

} // namespace vellmo::test
