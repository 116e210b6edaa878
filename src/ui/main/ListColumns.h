// The widths of the message list's columns. They start at widths made for a font whose
// average character is 6 pixels wide (MS Sans Serif 8 at 96 dpi, the font the layout was drawn
// for), scaled by the ratio of the list font's average character width to that; never narrower
// than a header caption with room for the sort indicator, and "Size" never narrower than ten
// digits. "Subject" takes the width the other columns leave in the list, so it grows and
// shrinks with the window (down to a minimum). Every column stays resizable by the user: a
// column the user resized keeps its width, and a width the user gave "Subject" is kept as an
// amount above or below the width that fills the list.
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
    // restoreWidths() is reached now.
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
    void setWidth(int column, int width);

    QTreeView *view;
    QWidget *listViewport; ///< the list's viewport, whose size the columns fill
    QHeaderView *header;
    int charWidth = kReferenceCharWidth; ///< of the font the widths were last made for
    int subjectExtra = 0;                ///< what the user added to (or took from) the filling width
    int waitingSubject = -1;             ///< a restored "Subject" width not reached yet
    bool arranging = false;              ///< our own resizes, which the user did not make
};
