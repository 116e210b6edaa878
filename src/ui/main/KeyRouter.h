// The main window's keyboard rules, which a Qt main window does not have by itself: while
// the Connect button is the default button and enabled, Enter in a field, a box or the list
// clicks it; Esc clicks it whenever it is enabled; Enter on a focused button clicks that
// button; Enter and Esc in the log stay in the log; Alt and a button's underlined letter
// clicks the button as the key goes down; Delete in the list clicks the Delete button when it
// is enabled; Esc in the filter field clears it while it holds text.
#pragma once

#include <QObject>

class QLineEdit;
class QPushButton;
class QWidget;

class KeyRouter : public QObject {
    Q_OBJECT

public:
    KeyRouter(QPushButton *connectButton, QWidget *log, QObject *parent = nullptr);

    // Applies the rules to keys pressed in this control.
    void watch(QWidget *widget);
    // The Delete key in this watched control clicks the button while it is enabled.
    void routeDeleteKey(QWidget *from, QPushButton *button);
    // Esc in this watched field clears it while it holds text; the Esc rule above applies once
    // it is empty.
    void clearOnEscape(QLineEdit *field);

signals:
    // Enter in a watched control that no button took.
    void enterPressed(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *connectButton;
    QWidget *log;
    QWidget *deleteFrom = nullptr;
    QPushButton *deleteButton = nullptr;
    QLineEdit *clearedByEscape = nullptr;
};
