// The bar above the message list that filters it: the field "Filter", whose words narrow the
// list (MessageFilterModel) as they are typed, with a button that clears it, and beside it the
// count of rows shown ("12 of 160") while a word is typed. Ctrl+F in the window puts the focus
// in the field with its text selected.
#pragma once

#include <QWidget>

class MessageFilterModel;
class QAction;
class QLabel;
class QLineEdit;

class ListFilterBar : public QWidget {
    Q_OBJECT

public:
    ListFilterBar(MessageFilterModel *filter, QWidget *parent = nullptr);

    QLineEdit *field() const { return edit; }
    // Ctrl+F: the focus to the field, its text selected. Active while the bar's window is.
    QAction *focusAction() const { return focusFilter; }

private:
    void showCount();

    MessageFilterModel *filter;
    QLineEdit *edit;
    QAction *clearAction;
    QLabel *count;
    QAction *focusFilter;
};
