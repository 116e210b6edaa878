// The real main window driven through its widgets as a user drives it: the settings file in
// a directory of its own, widgets found by their object names, keys and clicks on them, and
// modal questions answered from inside their own event loop.
#pragma once

#include "net/SocketLayer.h"
#include "session/Session.h"
#include "ui/FormMain.h"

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
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

namespace vellmo::test {

// What a modal dialog showed before the test answered it.
struct DialogSeen {
    bool seen = false;
    QString className;
    QString title;
    QString text;
};

class WindowDriver {
public:
    // A shown, active main window on these sockets (nullptr: the real socket layer). Its
    // settings file is `iniPath`, or "Vellmo.ini" in a new temporary directory; when `ini` is
    // not empty, the file is first written with it.
    explicit WindowDriver(vellmo::SocketLayer *sockets, const QByteArray &ini = {}, const QString &iniPath = {});
    // Answers still waiting for a dialog are dropped, then the window (an open connection is
    // dropped without quit).
    ~WindowDriver();

    WindowDriver(const WindowDriver &) = delete;
    WindowDriver &operator=(const WindowDriver &) = delete;

    template <typename T>
    T *Get(const char *name) const
    {
        T *widget = form->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QPushButton *Button(const char *name) const { return Get<QPushButton>(name); }
    QLineEdit *Edit(const char *name) const { return Get<QLineEdit>(name); }
    QCheckBox *Box(const char *name) const { return Get<QCheckBox>(name); }
    QTreeWidget *List() const { return Get<QTreeWidget>("ListView"); }
    QPlainTextEdit *Log() const { return Get<QPlainTextEdit>("MemoLog"); }
    QString Status() const { return Get<QLabel>("StatusBar")->text(); }
    QString LogText() const { return Log()->toPlainText(); }
    QStringList LogLines() const { return LogText().split(QLatin1Char('\n')); }
    const vellmo::Session &State() const { return form->Session().State(); }

    void Fill(const QString &user, const QString &pass, const QString &server);
    void Fill(const std::string &user, const std::string &pass, const std::string &server);

    void Click(const char *button);
    // Enter pressed in an edit field.
    void Enter(const char *edit);

    // A click on a row of the list (0-based), with Ctrl to add it to the selection.
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {});
    // Plain click on the first row, Ctrl-click on the others.
    void SelectRows(const QList<int> &rows);
    QList<int> SelectedRows() const;
    // The texts of one column of the list, top to bottom.
    QStringList Column(int column) const;

    // Answers the next modal dialog from inside its own event loop.
    void Answer(const std::function<void(QDialog *)> &act, int tries = 50);
    // Presses this button of the next message box; any other dialog is rejected.
    void AnswerButton(QMessageBox::StandardButton button);
    // The latest dialog answered.
    const DialogSeen &Dialog() const { return dialog_; }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TFormMain> form;

private:
    std::unique_ptr<QObject> scope;
    DialogSeen dialog_;
};

} // namespace vellmo::test
