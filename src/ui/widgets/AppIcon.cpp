/*
 * Paints the program's window icon and a padlock with QPainter on transparent square pixmaps, each
 * drawn on a fixed design grid scaled to the requested pixel size. vellmoIcon gathers the letter
 * drawing at several sizes into one QIcon, while lockPixmap draws one padlock per call.
 */
#include "ui/widgets/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawing units form a 32 by 32 grid. For size 16 the scale is 0.5, so the 27-unit body
    // becomes 13.5 pixels wide.
    p.scale(size / 32.0, size / 32.0);
    // The letter.
    const QRectF body(2.5, 7.5, 27, 19);
    p.setPen(QPen(QColor(0, 0, 128), 1.5));
    p.setBrush(QColor(255, 255, 224));
    p.drawRoundedRect(body, 1.5, 1.5);
    QPainterPath flap;
    flap.moveTo(body.topLeft());
    flap.lineTo(16, 18.5);
    flap.lineTo(body.topRight());
    // Without NoBrush, the cream brush would fill the open V of the flap as a closed triangle.
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
    // The activity light in its corner.
    p.setPen(QPen(QColor(0, 64, 0), 1));
    p.setBrush(QColor(0, 220, 0));
    p.drawEllipse(QRectF(21.5, 2.5, 9, 9));
    return pixmap;
}

} // namespace

QIcon vellmoIcon()
{
    QIcon icon;
    // Supplying several sizes lets QIcon pick the closest pixmap rather than rescale one.
    for (const int size : {16, 24, 32, 48, 64})
        icon.addPixmap(drawIcon(size));
    return icon;
}

QPixmap lockPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The padlock uses a 16-unit grid, so size 32 doubles every coordinate.
    p.scale(size / 16.0, size / 16.0);
    // The shackle, then the body.
    p.setPen(QPen(QColor(90, 90, 90), 1.6));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: 0 to 180*16 draws the upper half of the shackle.
    p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
    p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
    p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
    p.setPen(QPen(QColor(120, 80, 0), 1));
    p.setBrush(QColor(230, 180, 40));
    p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7.5), 1.2, 1.2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 60, 0));
    p.drawEllipse(QRectF(7, 9.6, 2, 2));
    p.drawRect(QRectF(7.6, 11, 0.8, 2.2));
    return pixmap;
}
