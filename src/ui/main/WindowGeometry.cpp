#include "ui/main/WindowGeometry.h"

#include "ui/main/ListColumns.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

// What QWidget::saveGeometry() of Qt 6 writes: magic number, version, frame and normal
// rectangles, screen, maximized and full-screen flags, screen width and geometry.
constexpr qsizetype kSavedGeometrySize = 66;

} // namespace

WindowGeometry::WindowGeometry(QMainWindow *mainWindow, QTreeView *listView, ListColumns *listColumns,
                               QSplitter *listSplitter)
    : QObject(mainWindow), window(mainWindow), list(listView), columns(listColumns), splitter(listSplitter)
{
}

void WindowGeometry::restore(const vellmo::WindowSettings &saved)
{
    if (!saved.geometry.empty()) {
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(saved.geometry),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        // restoreGeometry() checks the kind and version of what it is given and keeps the
        // window on a screen, but takes the rectangles of a cut value as empty ones: a value
        // shorter than the 66 bytes saveGeometry() writes is passed over.
        geometryRestored = decoded && decoded.decoded.size() >= kSavedGeometrySize && window->restoreGeometry(decoded.decoded);
    }
    if (saved.splitter.size() == 2 && saved.splitter[0] > 0)
        splitter->setSizes({saved.splitter[0], saved.splitter[1]});
    columns->restoreWidths(saved.columns);
}

int WindowGeometry::rowHeight() const
{
    // As the list's delegate measures a row of text.
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.font = list->font();
    option.fontMetrics = QFontMetrics(list->font());
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("0");
    option.showDecorationSelected = true;
    const int styled = list->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), list).height();
    return std::max(styled, option.fontMetrics.height());
}

void WindowGeometry::sizeForFirstStart()
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->resize(window->size().expandedTo(window->minimumSizeHint()).boundedTo(room));
    // The list shows the rows it is to show: the window grows by what the list lacks (again
    // when the layout gave the list a pixel less than the window grew).
    for (int tries = 0; tries < 3; ++tries) {
        const int lacking = kFirstRows * rowHeight() - list->viewport()->height();
        if (lacking <= 0 || window->height() >= room.height())
            break;
        window->resize(QSize(window->width(), window->height() + lacking).boundedTo(room));
    }
    if (screen) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

void WindowGeometry::firstShown()
{
    if (!geometryRestored)
        sizeForFirstStart();
    columns->settle();
    // What the window starts with, once the events of its showing have gone by.
    QTimer::singleShot(0, this, [this] {
        start = current();
        started = true;
    });
}

vellmo::WindowSettings WindowGeometry::current() const
{
    vellmo::WindowSettings now;
    now.geometry = window->saveGeometry().toBase64().toStdString();
    now.columns = columns->widths();
    for (const int size : splitter->sizes())
        now.splitter.push_back(size);
    return now;
}

bool WindowGeometry::changedSinceStart() const
{
    if (!started)
        return false;
    const vellmo::WindowSettings now = current();
    return now.geometry != start.geometry || now.columns != start.columns || now.splitter != start.splitter;
}
