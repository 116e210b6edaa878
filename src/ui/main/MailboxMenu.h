// The main window's "Mailbox" and "View" menus: Refresh (F5), Undo Deletions (Ctrl+Z), Select
// Junk (Ctrl+J), Junk Rules..., and the preview pane's switch. It enables them as the session
// allows, asks before a refresh drops deletions that wait for Apply, and shows how many
// deletions wait: in a label beside Get Headers and in Apply's tooltip.
#pragma once

#include <QObject>

class QAction;
class QBoxLayout;
class QLabel;
class QMenuBar;
class QPushButton;
class QWidget;

namespace vellmo {
class Pop3Session;
}

class MailboxMenu : public QObject {
    Q_OBJECT

public:
    // The menus go into `bar` before its last menu (Help); the label into `row` at `position`.
    MailboxMenu(QMenuBar *bar, QPushButton *applyButton, QBoxLayout *row, int position, vellmo::Pop3Session &session,
                QWidget *window);

    QAction *refreshAction() const { return refresh; }
    QAction *undoAction() const { return undo; }
    QAction *selectJunkAction() const { return selectJunk; }
    QAction *rulesAction() const { return rules; }
    QAction *previewAction() const { return preview; }
    QLabel *pendingLabel() const { return pending; }

    // Follows the session's state: what may be done, how many deletions wait.
    void update();

signals:
    void selectJunkTriggered();
    void rulesTriggered();
    void previewToggled(bool on);

private:
    void refreshTriggered();
    // Asks whether a refresh may drop the deletions that wait; Cancel is the default.
    bool confirmRefresh();

    vellmo::Pop3Session &session;
    QWidget *window;
    QPushButton *apply;
    QLabel *pending;
    QAction *refresh;
    QAction *undo;
    QAction *selectJunk;
    QAction *rules;
    QAction *preview;
};
