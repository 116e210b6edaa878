#include "ui/main/ListColumns.h"

#include "ui/main/MessageListModel.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSubject = MessageListModel::SubjectColumn;
constexpr int kFrom = MessageListModel::FromColumn;
constexpr int kSize = MessageListModel::SizeColumn;
constexpr int kColumns = MessageListModel::ColumnCount;
static_assert(std::size(ListColumns::kReferenceWidths) == kColumns, "one starting width per column");

} // namespace

ListColumns::ListColumns(QTreeView *listView)
    : QObject(listView), view(listView), listViewport(listView->viewport()), header(listView->header())
{
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(true);
    // The indicator's room is part of every caption's width from the start, so that a sort
    // cuts no caption.
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    startWidths();
    connect(header, &QHeaderView::sectionResized, this, &ListColumns::sectionResized);
    listViewport->installEventFilter(this);
    view->installEventFilter(this);
}

void ListColumns::startWidths()
{
    charWidth = std::max(1, view->fontMetrics().averageCharWidth());
    for (int column = 0; column < kColumns; ++column) {
        if (column != kSubject)
            setWidth(column, startWidth(column));
    }
    fill();
}

int ListColumns::startWidth(int column) const
{
    const double scale = double(charWidth) / kReferenceCharWidth;
    return std::max(int(std::lround(kReferenceWidths[column] * scale)), minimumWidth(column));
}

int ListColumns::sharedFromWidth() const
{
    // The list's width without a vertical scroll bar: "From" stays put when one comes or goes.
    int spare = view->maximumViewportSize().width();
    for (int column = 0; column < kColumns; ++column) {
        if (!header->isSectionHidden(column))
            spare -= startWidth(column);
    }
    return startWidth(kFrom) + std::max(0, spare) / 3;
}

int ListColumns::minimumSizeWidth() const
{
    // The delegate's text margins: the focus frame's margin and one pixel, on either side.
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    return view->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + margin + 2;
}

int ListColumns::minimumSubjectWidth() const
{
    return std::max(minimumWidth(kSubject), view->fontMetrics().averageCharWidth() * 10);
}

int ListColumns::minimumWidth(int column) const
{
    const int caption = header->sectionSizeHint(column);
    return column == kSize ? std::max(caption, minimumSizeWidth()) : caption;
}

void ListColumns::setWidth(int column, int width)
{
    arranging = true;
    header->resizeSection(column, std::max(width, minimumWidth(column)));
    arranging = false;
}

std::vector<int> ListColumns::widths() const
{
    std::vector<int> shown;
    for (int column = 0; column < kColumns; ++column)
        shown.push_back(header->sectionSize(column));
    return shown;
}

void ListColumns::restoreWidths(const std::vector<int> &restored)
{
    if (restored.size() != std::size_t(kColumns))
        return;
    for (int column = 0; column < kColumns; ++column) {
        if (column != kSubject)
            setWidth(column, restored[std::size_t(column)]);
    }
    fromRestored = true;
    waitingSubject = restored[std::size_t(kSubject)];
    fill();
}

void ListColumns::settle()
{
    if (fromRestored) {
        fromRestored = false;
        fromShared = header->sectionSize(kFrom) == sharedFromWidth();
    }
    if (waitingSubject >= 0) {
        subjectExtra = waitingSubject - fillingWidth();
        waitingSubject = -1;
    }
    fill();
}

int ListColumns::fillingWidth() const
{
    int others = 0;
    for (int column = 0; column < kColumns; ++column) {
        if (column != kSubject && !header->isSectionHidden(column))
            others += header->sectionSize(column);
    }
    return view->viewport()->width() - others;
}

void ListColumns::fill()
{
    if (fromShared && !fromRestored)
        setWidth(kFrom, sharedFromWidth());
    setWidth(kSubject, std::max(minimumSubjectWidth(), fillingWidth() + subjectExtra));
}

void ListColumns::sectionResized(int column, int, int newWidth)
{
    if (arranging)
        return;
    // The user's width of "Subject" is kept as its distance from the filling width; a user's
    // width of any other column stays as it is, and "Subject" takes up the difference.
    if (column == kSubject) {
        subjectExtra = std::max(newWidth, minimumSubjectWidth()) - fillingWidth();
        return;
    }
    if (column == kFrom) {
        fromShared = false;
        fromRestored = false;
    }
    fill();
}

void ListColumns::fontChanged()
{
    // The widths follow the font in proportion; "Size" still holds ten digits; a shared
    // "From" shares anew.
    const int now = std::max(1, view->fontMetrics().averageCharWidth());
    if (now == charWidth)
        return;
    const double scale = double(now) / charWidth;
    charWidth = now;
    for (int column = 0; column < kColumns; ++column) {
        if (column != kSubject && (column != kFrom || !fromShared || fromRestored))
            setWidth(column, int(std::lround(header->sectionSize(column) * scale)));
    }
    subjectExtra = int(std::lround(subjectExtra * scale));
    fill();
}

bool ListColumns::eventFilter(QObject *watched, QEvent *event)
{
    // Compared by address only: while the list is being destroyed its viewport still sends
    // events, and the list is no longer a scroll area to ask for anything.
    if (event->type() == QEvent::Resize && watched == listViewport)
        fill();
    else if (event->type() == QEvent::FontChange && watched == view)
        fontChanged();
    return false;
}
