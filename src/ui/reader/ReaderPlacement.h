// Where a reader window opens and how big it is: beside the main window where the screen has
// room for it (to its right, else to its left), else over it a little down and right; never
// larger than the screen's available area, frame and title bar included. Readers opened one
// after another at the same spot cascade: each sits about a title bar's height further down
// and right than the one still open there, and stays on the screen.
#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

struct ReaderPlacement {
    QRect room;          ///< the screen's available area
    QRect mainWindow;    ///< the main window, frame included
    QMargins frame;      ///< a window's frame around its contents, the title bar on top
    int step = 0;        ///< how far a cascaded reader moves, down and right
    QList<QPoint> taken; ///< where the readers open already are (their frames' corners)

    // What is known of `mainWindow`'s screen and frame; `taken` is left empty.
    static ReaderPlacement beside(const QWidget *mainWindow);

    // The size of a reader's contents: `wanted` (but at least `minimum`), as far as the room
    // holds it with its frame.
    QSize size(QSize wanted, QSize minimum) const;
    // Where the frame of a reader of contents `size` goes.
    QPoint position(QSize size) const;
};
