/*
 * Filters shortcut and key events of watched widgets to click the Connect, Delete or focused
 * button, clear the filter field, or signal an Enter no button took. The Delete and Escape targets
 * take effect only once set.
 */
#include "ui/main/KeyRouter.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcutEvent>

KeyRouter::KeyRouter(QPushButton *connect, QWidget *logView, QObject *parent)
    : QObject(parent), connectButton(connect), log(logView)
{
}

void KeyRouter::watch(QWidget *widget)
{
    widget->installEventFilter(this);
}

void KeyRouter::routeDeleteKey(QWidget *from, QPushButton *button)
{
    deleteFrom = from;
    deleteButton = button;
}

void KeyRouter::clearOnEscape(QLineEdit *field)
{
    clearedByEscape = field;
}

bool KeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    // A button's own mnemonic is acted on here, focusing the button when it takes tab focus. A
    // disabled button still swallows its shortcut.
    if (event->type() == QEvent::Shortcut) {
        auto *button = qobject_cast<QAbstractButton *>(watched);
        const auto *shortcut = static_cast<QShortcutEvent *>(event);
        if (!button || shortcut->isAmbiguous() || shortcut->key() != button->shortcut())
            return false;
        if (button->isEnabled()) {
            if (button->focusPolicy() & Qt::TabFocus)
                button->setFocus(Qt::ShortcutFocusReason);
            button->click();
        }
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Any modifier other than the keypad one stops the routing, so Shift+Enter or Ctrl+Delete
    // reach the widget untouched.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (key->key() == Qt::Key_Delete && watched == deleteFrom && deleteButton) {
        if (deleteButton->isEnabled())
            deleteButton->click();
        return true;
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool escape = key->key() == Qt::Key_Escape;
    if ((!enter && !escape) || watched == log)
        return false;
    if (escape) {
        // An empty filter field lets Escape fall through to clicking Connect.
        if (watched == clearedByEscape && !clearedByEscape->text().isEmpty()) {
            clearedByEscape->clear();
            return true;
        }
        if (connectButton->isEnabled())
            connectButton->click();
        return true;
    }
    // Enter on a focused push button clicks that button, even while Connect is the default.
    if (auto *button = qobject_cast<QPushButton *>(watched)) {
        if (button->isEnabled())
            button->click();
        return true;
    }
    if (connectButton->isDefault() && connectButton->isEnabled()) {
        connectButton->click();
        return true;
    }
    // Returning false after the signal lets the widget still handle Enter itself.
    if (auto *widget = qobject_cast<QWidget *>(watched))
        emit enterPressed(widget);
    return false;
}
