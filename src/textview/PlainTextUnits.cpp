/*
 * Maps vertical scroll units to pieces and back. Without wrapping a unit is a line. With wrapping
 * a one-segment line is one unit and a long line is one unit per segment, so each unit after a
 * long line is offset by the extra segments of every long line up to it. longUnits keeps the long
 * lines in order with their first units; update() extends it from lines.longLines(), and unitOf()
 * and pieceOfUnit() search it. pieceHeight() lays a piece out to measure it and keeps heights near
 * the end in tailHeights.
 */
#include "textview/PlainTextUnits.h"

#include <QTextLayout>

#include <algorithm>

PlainTextUnits::PlainTextUnits(const PlainTextLines &text, const PlainTextLayout &laidOut)
    : lines(text), layout(laidOut)
{
}

void PlainTextUnits::clear()
{
    longUnits.clear();
    unitsLongLines = -1;
    tailHeights.clear();
}

void PlainTextUnits::update() const
{
    const QList<qsizetype> &longOnes = lines.longLines();
    // The list is up to date when it covers as many long lines as lines.longLines() holds.
    if (unitsLongLines == longOnes.size())
        return;
    const qsizetype size = layout.segmentLength();
    // Continues from the first long line not yet covered. Starting from 0 rebuilds the list from
    // nothing.
    qsizetype from = unitsLongLines < 0 ? 0 : unitsLongLines;
    if (from == 0)
        longUnits.clear();
    for (; from < longOnes.size(); ++from) {
        const qsizetype line = longOnes[from];
        // A listed line that fits in one segment at the current segment length adds no units and
        // is left out.
        if (lines.lineLength(line) <= size)
            continue;
        const qsizetype extra = longUnits.isEmpty() ? 0 : longUnits.last().firstUnit - longUnits.last().line + longUnits.last().segments - 1;
        longUnits.append({line, line + extra, layout.segmentCount(line)});
    }
    unitsLongLines = longOnes.size();
}

qsizetype PlainTextUnits::unitCount() const
{
    if (!layout.wrapping())
        return lines.rows();
    update();
    if (longUnits.isEmpty())
        return lines.rows();
    const LongLine &last = longUnits.last();
    // The total is the rows plus the offset that every long line contributes.
    return lines.rows() + last.firstUnit - last.line + last.segments - 1;
}

qsizetype PlainTextUnits::unitOf(qsizetype line, qsizetype segment) const
{
    if (!layout.wrapping())
        return line;
    update();
    // after points past the last long line at or before `line`.
    const auto after = std::upper_bound(longUnits.cbegin(), longUnits.cend(), line,
                                        [](qsizetype l, const LongLine &long_) { return l < long_.line; });
    // No long line comes before it, so the unit equals the line.
    if (after == longUnits.cbegin())
        return line + segment;
    const LongLine &before = *(after - 1);
    if (before.line == line)
        return before.firstUnit + segment;
    return line + before.firstUnit - before.line + before.segments - 1 + segment;
}

PlainTextLayout::Piece PlainTextUnits::pieceOfUnit(qsizetype unit) const
{
    // unitCount() also runs update(), so longUnits is current for the search below.
    unit = std::clamp<qsizetype>(unit, 0, unitCount() - 1);
    if (!layout.wrapping())
        return layout.piece(unit, 0);
    const auto after = std::upper_bound(longUnits.cbegin(), longUnits.cend(), unit,
                                        [](qsizetype u, const LongLine &long_) { return u < long_.firstUnit; });
    if (after == longUnits.cbegin())
        return layout.piece(unit, 0);
    const LongLine &before = *(after - 1);
    if (unit < before.firstUnit + before.segments)
        return layout.piece(before.line, unit - before.firstUnit);
    return layout.piece(unit - (before.firstUnit - before.line + before.segments - 1), 0);
}

int PlainTextUnits::pieceHeight(qsizetype unit) const
{
    if (!layout.wrapping())
        return layout.rowHeight();
    const auto known = tailHeights.constFind(unit);
    if (known != tailHeights.constEnd())
        return *known;
    QTextLayout laidOut;
    layout.layOut(laidOut, pieceOfUnit(unit));
    // A piece laid out to no rows counts as one row, as in PlainTextScreen::visit().
    const int height = std::max(1, laidOut.lineCount()) * layout.rowHeight();
    // The last pages are asked for again and again while lines are added.
    if (unit + 4 * (layout.pageHeight() / layout.rowHeight() + 1) >= unitCount())
        tailHeights.insert(unit, height);
    return height;
}

void PlainTextUnits::trimHeights(qsizetype last)
{
    if (tailHeights.size() > 4096)
        tailHeights.removeIf([last](QHash<qsizetype, int>::iterator known) { return known.key() + 1024 < last; });
}

qsizetype PlainTextUnits::topEndingAt(qsizetype unit, int height) const
{
    const int page = layout.pageHeight();
    // Adds pieces above while they still fit on the page. With a page of 600, a height of 40 and
    // pieces of 200 above, the total grows to 240 and then 440; the next piece would make 640, so
    // the top is two units up.
    while (unit > 0) {
        const int above = pieceHeight(unit - 1);
        if (height + above > page)
            break;
        height += above;
        --unit;
    }
    return unit;
}

qsizetype PlainTextUnits::rowsAway(qsizetype position, qsizetype rows) const
{
    if (!layout.wrapping()) {
        // Without wrapping, rows are lines, and the x is kept through xOf() and positionInLine().
        const qsizetype line = std::clamp<qsizetype>(lines.lineAt(position) + rows, 0, lines.rows() - 1);
        return layout.positionInLine(line, layout.xOf(position));
    }
    const PlainTextLayout::Piece from = layout.pieceAt(position);
    QTextLayout laidOut;
    layout.layOut(laidOut, from);
    const int offset = static_cast<int>(position - from.start);
    const QTextLine row = laidOut.lineForTextPosition(offset);
    const qreal x = row.cursorToX(offset);
    qsizetype unit = unitOf(from.line, from.segment);
    // The target row is counted from the top of the starting piece, so it may fall above it
    // (negative) or below it.
    qsizetype target = row.lineNumber() + rows;
    const qsizetype lastUnit = unitCount() - 1;
    const int rowHeight = layout.rowHeight();
    // Walking up adds the rows of each piece above until the target lies within a piece or unit 0
    // is reached.
    while (target < 0 && unit > 0)
        target += pieceHeight(--unit) / rowHeight;
    // Walking down subtracts the rows of each piece passed, stopping at the last unit.
    while (unit < lastUnit && target >= pieceHeight(unit) / rowHeight)
        target -= pieceHeight(unit++) / rowHeight;
    const PlainTextLayout::Piece to = pieceOfUnit(unit);
    QTextLayout toLayout;
    layout.layOut(toLayout, to);
    // At the first or last unit the target may still be out of range, so it is kept within that
    // piece's rows.
    target = std::clamp<qsizetype>(target, 0, std::max(1, toLayout.lineCount()) - 1);
    return to.start + toLayout.lineAt(static_cast<int>(target)).xToCursor(x);
}
