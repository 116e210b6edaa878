// The real main window on the real socket layer, driven through its widgets as a user drives
// it, for the end-to-end tests against Dovecot: the settings file in a directory of its own,
// widgets found by their object names, modal questions answered from inside their own event
// loop, and Dovecot's log read to see how a POP3 session ended on the server.
#pragma once

#include "Dovecot.h"
#include "session/Session.h"
#include "ui/FormMain.h"
#include "ui/FormRead.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace vellmo::test {

// The bound of every wait for the server: generous, as the machine may be busy.
constexpr int kServerWaitMs = 15000;

class E2eWindow {
public:
    // A fresh window as at a first start: no settings file, "Get Headers" unticked.
    E2eWindow()
    {
        path = dir.filePath(QStringLiteral("Vellmo.ini"));
        form = std::make_unique<TFormMain>(nullptr, path.toStdString());
        form->show();
        QApplication::setActiveWindow(form.get());
        QCoreApplication::processEvents();
        scope = std::make_unique<QObject>();
    }

    ~E2eWindow()
    {
        scope.reset(); // answers still waiting for a dialog are dropped
        form.reset();  // an open connection is dropped without quit
    }

    E2eWindow(const E2eWindow &) = delete;
    E2eWindow &operator=(const E2eWindow &) = delete;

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
    QString Status() const { return Get<QLabel>("StatusBar")->text(); }
    QString LogText() const { return Get<QPlainTextEdit>("MemoLog")->toPlainText(); }
    QStringList LogLines() const { return LogText().split(QLatin1Char('\n')); }
    const vellmo::Session &State() const { return form->Session().State(); }

    void Fill(const QString &user, const QString &pass, const QString &server)
    {
        Edit("EditUser")->setText(user);
        Edit("EditPass")->setText(pass);
        Edit("EditServer")->setText(server);
    }
    void Fill(const std::string &user, const std::string &pass, const std::string &server)
    {
        Fill(QString::fromStdString(user), QString::fromStdString(pass), QString::fromStdString(server));
    }

    void Click(const char *button) { QTest::mouseClick(Button(button), Qt::LeftButton); }
    // Enter pressed in an edit field.
    void Enter(const char *edit) { QTest::keyClick(Edit(edit), Qt::Key_Return); }

    // A click on a row of the list (0-based), with Ctrl to add it to the selection.
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTreeWidgetItem *item = List()->topLevelItem(row);
        QVERIFY2(item, qPrintable(QStringLiteral("no row %1").arg(row)));
        List()->scrollToItem(item);
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, modifiers, List()->visualItemRect(item).center());
    }
    // Plain click on the first row, Ctrl-click on the others.
    void SelectRows(const QList<int> &rows)
    {
        for (qsizetype i = 0; i < rows.size(); ++i)
            ClickRow(rows[i], i == 0 ? Qt::KeyboardModifiers{} : Qt::ControlModifier);
    }
    QList<int> SelectedRows() const
    {
        QList<int> rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            if (List()->topLevelItem(i)->isSelected())
                rows << i;
        }
        return rows;
    }

    QStringList Column(int column) const
    {
        QStringList texts;
        for (int i = 0; i < List()->topLevelItemCount(); ++i)
            texts << List()->topLevelItem(i)->text(column);
        return texts;
    }

    // Answers the next modal dialog from inside its own event loop.
    void Answer(const std::function<void(QDialog *)> &act, int tries = 50)
    {
        QTimer::singleShot(0, scope.get(), [this, act, tries] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                if (tries > 0)
                    Answer(act, tries - 1);
                return;
            }
            dialogSeen = true;
            if (auto *box = qobject_cast<QMessageBox *>(dialog))
                dialogText = box->text();
            act(dialog);
        });
    }
    void AnswerButton(QMessageBox::StandardButton button)
    {
        Answer([button](QDialog *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (box && box->button(button))
                box->button(button)->click();
            else
                dialog->reject();
        });
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TFormMain> form;
    bool dialogSeen = false;
    QString dialogText;

private:
    std::unique_ptr<QObject> scope;
};

// The lines in which Dovecot logged the end of a POP3 session of this user, oldest first:
// "pop3(USER)<...>: Info: Disconnected: Logged out top=.., retr=.., del=D/M, size=.." after a
// quit (D messages deleted of M), "... Disconnected: Connection closed ..." when the client
// dropped the connection (nothing deleted).
inline QStringList SessionEnds(const Dovecot &dovecot, const std::string &user)
{
    QFile log(QString::fromStdString(dovecot.dir()) + QStringLiteral("/dovecot.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QByteArray tag = "pop3(" + QByteArray::fromStdString(user) + ")<";
    QStringList ends;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.contains(tag) && line.contains(": Disconnected: "))
            ends << QString::fromUtf8(line);
    }
    return ends;
}

} // namespace vellmo::test
