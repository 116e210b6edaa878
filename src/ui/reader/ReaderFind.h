// The find bar of a reader window. Ctrl+F opens it with the focus in its field; Enter or Next
// finds the next match in the view of the tab shown, Shift+Enter or Previous the one before
// (Match Case as ticked), either going round the text. A search that finds nothing says so
// ("Not found", also as the result's accessible name) until the field is edited.
#pragma once

#include <QObject>

#include <functional>

class PlainTextView;

namespace Ui {
class ReaderWindow;
}

class ReaderFind : public QObject {
public:
    // The bar of the window's form; `shownView` gives the view of the tab shown.
    ReaderFind(const Ui::ReaderWindow &form, std::function<PlainTextView *()> shownView, QObject *parent);

    // Shows the bar and puts the focus in its field, its text selected.
    void open();
    // Hides the bar; false when it was not open.
    bool close();
    // Whether the bar is open with the focus in its field.
    bool hasFocus() const;
    // The result goes (the tab changed, or the field was edited).
    void clearResult();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void find(bool backward);

    const Ui::ReaderWindow &form;
    const QObject *field;
    std::function<PlainTextView *()> view;
};
