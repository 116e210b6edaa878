// A reader window: one message in a read-only memo, with a context menu to copy it to the
// clipboard and to choose the memo's font. Created by the main window, one per read; closing
// hides it, except while its own message is still arriving.
#pragma once

#include "session/Session.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

#include <limits>
#include <memory>

class QMenu;
class QPlainTextEdit;
class TFormMain;

namespace Ui {
class FormRead;
}

class TFormRead : public QWidget {
    Q_OBJECT

public:
    // A hidden top-level window owned by `owner`, which names it `id` to the session.
    TFormRead(TFormMain *owner, vellmo::ReaderId id);
    ~TFormRead() override;

    TFormRead(const TFormRead &) = delete;
    TFormRead &operator=(const TFormRead &) = delete;

    vellmo::ReaderId Id() const { return id; }
    QPlainTextEdit *Memo() const;

    // Lines are kept back and added to the memo in slices by Flush, so a long message costs
    // neither one repaint per line nor one long freeze of the window.
    void QueueLine(const QString &line) { pending.append(line); }
    bool HasPending() const { return pendingStart < pending.size(); }
    // Adds at most maxLines of the kept-back lines to the memo; returns how many are left.
    qsizetype Flush(qsizetype maxLines = std::numeric_limits<qsizetype>::max());
    // Lines in the memo, flushed ones only.
    int LineCount() const { return lineCount; }

public slots:
    // Copies the selection, or the whole message (then left selected) when nothing is selected.
    void MenuItemCopyClick();
    void MenuItemFontClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::unique_ptr<Ui::FormRead> ui;
    TFormMain *owner;
    vellmo::ReaderId id;
    QMenu *PopupMenu = nullptr;
    QFont fontDialogFont;
    QStringList pending;
    qsizetype pendingStart = 0; // lines before it are in the memo already
    int lineCount = 0;
};
