#include "ui/reader/ReaderPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

// How many cascaded places are tried before a reader goes to the first one all the same.
constexpr int kMaxCascade = 64;

} // namespace

ReaderPlacement ReaderPlacement::beside(const QWidget *mainWindow)
{
    ReaderPlacement place;
    place.room = mainWindow->screen()->availableGeometry();
    place.mainWindow = mainWindow->frameGeometry();
    // The main window's frame is what the window manager gives a reader too; before the first
    // showing nothing is known of it.
    const QRect inner = mainWindow->geometry();
    if (mainWindow->isVisible() && place.mainWindow.contains(inner))
        place.frame = QMargins(inner.left() - place.mainWindow.left(), inner.top() - place.mainWindow.top(),
                               place.mainWindow.right() - inner.right(), place.mainWindow.bottom() - inner.bottom());
    const int titleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, mainWindow);
    place.step = std::max({place.frame.top(), titleBar, 16});
    return place;
}

QSize ReaderPlacement::size(QSize wanted, QSize minimum) const
{
    const QSize contents = room.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    return wanted.expandedTo(minimum).boundedTo(contents);
}

QPoint ReaderPlacement::position(QSize size) const
{
    const QSize outer = size.grownBy(frame);
    const auto onScreen = [&](QPoint at) {
        return QPoint(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())),
                      std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
    };
    QPoint first;
    if (mainWindow.right() + 1 + outer.width() <= room.right() + 1)
        first = QPoint(mainWindow.right() + 1, mainWindow.top());
    else if (mainWindow.left() - outer.width() >= room.left())
        first = QPoint(mainWindow.left() - outer.width(), mainWindow.top());
    else
        first = mainWindow.topLeft() + QPoint(step, step);
    first = onScreen(first);
    // A reader holds a place when it is there or nearly (a window manager may have moved it a
    // little).
    const auto held = [&](QPoint at) {
        return std::any_of(taken.cbegin(), taken.cend(), [&](QPoint corner) {
            return std::abs(corner.x() - at.x()) < step / 2 && std::abs(corner.y() - at.y()) < step / 2;
        });
    };
    // Down and right from the first place, to the first one no reader holds.
    QPoint at = first;
    for (int i = 1; i <= kMaxCascade && held(at); ++i) {
        const QPoint next = onScreen(first + QPoint(step, step) * i);
        if (next == at)
            return first; // at the screen's corner: no further place
        at = next;
    }
    return held(at) ? first : at;
}
