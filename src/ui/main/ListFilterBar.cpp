/*
 * Builds the filter bar: a line edit that sends its text to the filter model on every change, a
 * clear button shown only while there is text, and a label with the shown count. A Ctrl+F action,
 * which is part of the bar, moves the focus into the field.
 */
#include "ui/main/ListFilterBar.h"

#include "ui/main/MessageFilterModel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

ListFilterBar::ListFilterBar(MessageFilterModel *filterModel, QWidget *parent)
    : QWidget(parent),
      filter(filterModel),
      edit(new QLineEdit(this)),
      count(new QLabel(this)),
      focusFilter(new QAction(QStringLiteral("Filter"), this))
{
    setObjectName(QStringLiteral("filterBar"));
    edit->setObjectName(QStringLiteral("filterEdit"));
    edit->setPlaceholderText(QStringLiteral("Filter"));
    edit->setAccessibleName(QStringLiteral("Filter"));
    // The clear button, as Qt's own but with a name a screen reader can say.
    clearAction = edit->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton, nullptr, edit),
                                  QLineEdit::TrailingPosition);
    clearAction->setObjectName(QStringLiteral("clearFilterAction"));
    clearAction->setText(QStringLiteral("Clear"));
    clearAction->setToolTip(QStringLiteral("Clear the filter"));
    // Hidden at the start; the textChanged handler shows it as soon as the text is not empty.
    clearAction->setVisible(false);
    // Clearing emits textChanged with empty text, so the same handler resets the filter and hides
    // the button.
    connect(clearAction, &QAction::triggered, edit, &QLineEdit::clear);

    count->setObjectName(QStringLiteral("shownLabel"));
    count->setAccessibleName(QStringLiteral("Shown"));
    // The count is never read as rich text.
    count->setTextFormat(Qt::PlainText);
    // Hidden until a filter is active; showCount() decides.
    count->hide();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(6);
    // Stretch 1: the field takes all the spare width, and the count only what its text needs.
    layout->addWidget(edit, 1);
    layout->addWidget(count);

    focusFilter->setObjectName(QStringLiteral("filterAction"));
    focusFilter->setShortcut(QKeySequence::Find);
    focusFilter->setShortcutContext(Qt::WindowShortcut);
    // The action must be added to the bar for its shortcut to work; with WindowShortcut it fires
    // from anywhere in the bar's window.
    addAction(focusFilter);
    connect(focusFilter, &QAction::triggered, this, [this] {
        edit->setFocus(Qt::ShortcutFocusReason);
        // With the old filter selected, the next key typed replaces it.
        edit->selectAll();
    });

    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        clearAction->setVisible(!text.isEmpty());
        // The model gets the text before showCount() reads its row counts.
        filter->setFilterText(text);
        showCount();
    });
    // The count also follows row changes that come from the model rather than from typing.
    connect(filter, &MessageFilterModel::countsChanged, this, &ListFilterBar::showCount);
}

void ListFilterBar::showCount()
{
    const bool shown = filter->isFiltering();
    // Rows left after filtering against all rows of the source, e.g. 12 of 160; empty and hidden
    // while no filter is active.
    count->setText(shown ? QStringLiteral("%1 of %2").arg(filter->rowCount()).arg(filter->sourceModel()->rowCount())
                         : QString());
    count->setVisible(shown);
}
