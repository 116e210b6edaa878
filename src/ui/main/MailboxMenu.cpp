/*
 * Builds the Mailbox and View menus and the pending-deletions label. Refresh and Undo act on the
 * session directly, while Select Junk, Junk Rules and the preview switch are passed on as signals.
 * update() sets which actions are enabled and the pending text, so it has to run again whenever
 * the session's state changes.
 */
#include "ui/main/MailboxMenu.h"

#include "session/Pop3Session.h"
#include "ui/widgets/ErrorBox.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

// Only called with a count above zero: 1 gives the singular form, 3 gives "3 deletions wait for
// Apply".
QString deletionsText(int count)
{
    return count == 1 ? QStringLiteral("1 deletion waits for Apply")
                      : QStringLiteral("%1 deletions wait for Apply").arg(count);
}

} // namespace

MailboxMenu::MailboxMenu(QMenuBar *bar, QPushButton *applyButton, QBoxLayout *row, int position,
                         vellmo::Pop3Session &pop3, QWidget *parentWindow)
    : QObject(parentWindow), session(pop3), window(parentWindow), apply(applyButton)
{
    // The bar's last action is taken to be Help's menu, and the new menus go before it. With an
    // empty bar, nullptr appends them at the end.
    QAction *help = bar->actions().isEmpty() ? nullptr : bar->actions().constLast();
    auto *mailbox = new QMenu(QStringLiteral("&Mailbox"), bar);
    auto *view = new QMenu(QStringLiteral("&View"), bar);
    bar->insertMenu(help, mailbox);
    bar->insertMenu(help, view);

    refresh = mailbox->addAction(QStringLiteral("&Refresh"));
    refresh->setShortcut(QKeySequence::Refresh);
    refresh->setToolTip(QStringLiteral("Connect again and list what the server holds now; nothing is applied"));
    undo = mailbox->addAction(QStringLiteral("&Undo Deletions"));
    undo->setShortcut(QKeySequence::Undo);
    undo->setToolTip(QStringLiteral("Bring back every message deleted since the last Apply"));
    mailbox->addSeparator();
    selectJunk = mailbox->addAction(QStringLiteral("Select &Junk"));
    selectJunk->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    selectJunk->setToolTip(QStringLiteral("Select the messages the junk rules pick; Delete deletes them"));
    rules = mailbox->addAction(QStringLiteral("Junk R&ules..."));
    preview = view->addAction(QStringLiteral("&Preview Pane"));
    preview->setCheckable(true);
    preview->setToolTip(QStringLiteral("Show the first lines of the selected message"));
    // The shortcuts work wherever the focus is in the main window.
    for (QAction *action : {refresh, undo, selectJunk})
        action->setShortcutContext(Qt::WindowShortcut);
    // The window holds these actions as well, so their window-wide shortcuts have the main window
    // as their context.
    window->addActions({refresh, undo, selectJunk});

    pending = new QLabel(window);
    pending->setAccessibleName(QStringLiteral("Pending deletions"));
    pending->setVisible(false);
    // Goes into the button row at `position`, and stays hidden until update() finds deletions
    // waiting.
    row->insertWidget(position, pending);

    connect(refresh, &QAction::triggered, this, &MailboxMenu::refreshTriggered);
    // Undo goes straight to the session; Refresh goes through refreshTriggered() for its checks
    // and confirmation.
    connect(undo, &QAction::triggered, &session, &vellmo::Pop3Session::undoDeletions);
    connect(selectJunk, &QAction::triggered, this, &MailboxMenu::selectJunkTriggered);
    connect(rules, &QAction::triggered, this, &MailboxMenu::rulesTriggered);
    connect(preview, &QAction::toggled, this, &MailboxMenu::previewToggled);
    // Sets the first state. The session's later changes need more calls to update().
    update();
}

void MailboxMenu::update()
{
    const int waiting = session.pendingDeletions();
    // A session busy only with a preview still counts as idle, so the actions stay available
    // during a preview.
    const bool idle = !session.isBusy() || session.isPreviewing();
    refresh->setEnabled(session.canRefresh() && idle);
    undo->setEnabled(waiting > 0 && idle);
    selectJunk->setEnabled(session.canReadAndDelete() && idle);
    pending->setVisible(waiting > 0);
    // E.g. 3 waiting shows "3 deletions wait for Apply"; at 0 the label is hidden and empty.
    pending->setText(waiting > 0 ? deletionsText(waiting) : QString());
    const QString applyTip =
        waiting > 0 ? deletionsText(waiting) + QStringLiteral(": Apply removes them from the server, "
                                                              "Undo Deletions (Ctrl+Z) brings them back")
                    : QString();
    // The tooltip and the accessible description carry the same text, empty when nothing waits.
    apply->setToolTip(applyTip);
    apply->setAccessibleDescription(applyTip);
}

void MailboxMenu::refreshTriggered()
{
    // The same test as update() uses: no refresh while it isn't possible, or while the session is
    // busy with more than a preview.
    if (!session.canRefresh() || (session.isBusy() && !session.isPreviewing()))
        return;
    // Asks only when deletions wait; Cancel leaves the session untouched.
    if (session.hasUnappliedDeletions() && !confirmRefresh())
        return;
    session.refresh();
}

bool MailboxMenu::confirmRefresh()
{
    return confirmOkCancel(window, QStringLiteral("Refresh without applying deletes?\n"
                                                  "(The deleted messages stay on the server\n"
                                                  "and are listed again.)"));
}
