/*
 * Runs the reader window's find bar: Next, Previous and Enter in the field search whichever view
 * the callback returns, and editing the field clears the last result. The status label's text and
 * accessible name are set together on every path.
 */
#include "ui/reader/ReaderFind.h"

#include "ui_ReaderWindow.h"

#include "textview/PlainTextView.h"

#include <QKeyEvent>

// The field's address is kept apart from the form so the event filter can compare against it
// without reading the form.
ReaderFind::ReaderFind(const Ui::ReaderWindow &readerForm, std::function<PlainTextView *()> shownView, QObject *parent)
    : QObject(parent), form(readerForm), field(readerForm.findEdit), view(std::move(shownView))
{
    connect(form.nextButton, &QPushButton::clicked, this, [this] { find(false); });
    connect(form.previousButton, &QPushButton::clicked, this, [this] { find(true); });
    connect(form.findEdit, &QLineEdit::textEdited, this, &ReaderFind::clearResult);
    form.findEdit->installEventFilter(this);
}

void ReaderFind::open()
{
    form.findBar->show();
    form.findEdit->setFocus(Qt::ShortcutFocusReason);
    form.findEdit->selectAll();
}

bool ReaderFind::close()
{
    if (!form.findBar->isVisible())
        return false;
    form.findBar->hide();
    return true;
}

bool ReaderFind::hasFocus() const
{
    return form.findBar->isVisible() && form.findEdit->hasFocus();
}

void ReaderFind::clearResult()
{
    form.findStatus->clear();
    form.findStatus->setAccessibleName(QStringLiteral("Find Result"));
}

void ReaderFind::find(bool backward)
{
    QTextDocument::FindFlags flags;
    if (backward)
        flags |= QTextDocument::FindBackward;
    if (form.matchCaseBox->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    const QString what = form.findEdit->text();
    // An empty field runs no search and counts as found, so no "Not found" appears.
    const bool found = what.isEmpty() || view()->find(what, flags);
    const QString status = found ? QString() : QStringLiteral("Not found");
    form.findStatus->setText(status);
    // A hit or an empty field resets the accessible name to "Find Result"; a miss uses "Not
    // found".
    form.findStatus->setAccessibleName(found ? QStringLiteral("Find Result") : status);
}

bool ReaderFind::eventFilter(QObject *watched, QEvent *event)
{
    // In the find field, Enter finds the next match and Shift+Enter the one before. The type
    // comes first and the field is compared by address: while the window is being destroyed,
    // its form is gone and the field still sends events.
    if (event->type() == QEvent::KeyPress && watched == field) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The Shift bit converts to true, meaning backward.
            find(key->modifiers() & Qt::ShiftModifier);
            // Consumed, so the line edit never handles this Enter itself.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
