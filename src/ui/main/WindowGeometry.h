// The main window's place and layout from one run to the next: the window's geometry, the
// widths of the list's columns and the split between list and log, as the settings file's
// section "window" keeps them. Without a geometry (a first start, an older file, or values
// that do not fit) the window opens centred, at a size that shows the fields whole and at
// least kFirstRows rows of the list.
#pragma once

#include "settings/Settings.h"

#include <QObject>

class ListColumns;
class QMainWindow;
class QSplitter;
class QTreeView;

class WindowGeometry : public QObject {
    Q_OBJECT

public:
    static constexpr int kFirstRows = 15;

    WindowGeometry(QMainWindow *window, QTreeView *list, ListColumns *columns, QSplitter *splitter);

    // Takes what the file kept; parts that are missing or do not fit are passed over.
    void restore(const vellmo::WindowSettings &saved);
    // At the window's first showing: the first start's size when no geometry was restored,
    // then the columns laid out for the list's width. The layout it starts with is noted once
    // the window has settled.
    void firstShown();

    // The layout now; the readers' choices are left at their defaults for the caller to fill.
    vellmo::WindowSettings current() const;
    // Whether the geometry, the columns or the split differ from those the window started with.
    bool changedSinceStart() const;

    // The height of one row of the list in its font.
    int rowHeight() const;

private:
    void sizeForFirstStart();

    QMainWindow *window;
    QTreeView *list;
    ListColumns *columns;
    QSplitter *splitter;
    bool geometryRestored = false;
    bool started = false;
    vellmo::WindowSettings start;
};
