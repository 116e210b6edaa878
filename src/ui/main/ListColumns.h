// The widths of the message list's columns. They start at widths made for a font whose
// average character is 6 pixels wide (MS Sans Serif 8 at 96 dpi, the font the layout was drawn
// for), scaled by the ratio of the list font's average character width to that; never narrower
// than a header caption with room for the sort indicator, and "Size" never narrower than ten
// digits. What the list holds beyond the starting widths is shared between the two columns of
// text: "From" takes a third of it (its width follows the list's width, scroll bar or not),
// and "Subject" takes the width the other columns leave in the list, so both grow and shrink
// with the window (down to their starting width and minimum). Every column stays resizable by
// the user: a column the user resized keeps its width ("From" then no longer shares), and a
// width the user gave "Subject" is kept as an amount above or below the width that fills the
// list. A "From" width restored from the settings file keeps sharing when it is the shared
// width of the list as it shows; otherwise it is kept as the user's.
#pragma once

#include <QObject>

#include <vector>

class QHeaderView;
class QTreeView;

class ListColumns : public QObject {
    Q_OBJECT

public:
    // The average character width, in pixels, the starting widths were made for.
    static constexpr int kReferenceCharWidth = 6;
    // The starting widths of "#", "Size", "From", "Subject" and "Date" for that font.
    static constexpr int kReferenceWidths[] = {22, 55, 130, 130, 150};

    explicit ListColumns(QTreeView *view);

    // The widths shown now, left to right.
    std::vector<int> widths() const;
    // Widths the user left: every column but "Subject" takes its width at once (no narrower than
    // its minimum); "Subject" gets its width at the next settle(), when the list has its size.
    // Anything but one width per column is passed over.
    void restoreWidths(const std::vector<int> &widths);
    // Lays the columns out for the list's present width; a "Subject" width waiting from
    // restoreWidths() is reached now, and a restored "From" width is found shared or kept.
    void settle();

    // The narrowest "Size" may be: ten digits in the list's font, with the cell's margins.
    int minimumSizeWidth() const;
    // The narrowest "Subject" gets when the window shrinks.
    int minimumSubjectWidth() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startWidths();
    void fontChanged();
    void sectionResized(int column, int oldWidth, int newWidth);
    // "Subject" made to fill the list.
    void fill();
    // The width that "Subject" fills the list with, before the user's amount.
    int fillingWidth() const;
    int minimumWidth(int column) const;
    // A column's width at the start, in the present font.
    int startWidth(int column) const;
    // The width of "From" while it shares the list's width.
    int sharedFromWidth() const;
    void setWidth(int column, int width);

    QTreeView *view;
    QWidget *listViewport; ///< the list's viewport, whose size the columns fill
    QHeaderView *header;
    int charWidth = kReferenceCharWidth; ///< of the font the widths were last made for
    int subjectExtra = 0;                ///< what the user added to (or took from) the filling width
    int waitingSubject = -1;             ///< a restored "Subject" width not reached yet
    bool fromShared = true;              ///< "From" takes its share of the list's width
    bool fromRestored = false;           ///< a restored "From" width waits for settle()
    bool arranging = false;              ///< our own resizes, which the user did not make
};
