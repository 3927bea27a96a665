#include "hormiga.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>

QRectF Hormiga::boundingRect() const
{
    return QRectF(left, top, side, side);
}

void Hormiga::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // The view does not save the painter's state between items: set both tools, and give
    // the painter back as it came.
    painter->save();
    painter->setPen(QPen(QColor(0, 0, 0), 1));
    painter->setBrush(QBrush(QColor(255, 255, 255, 255), Qt::SolidPattern));
    painter->drawEllipse(boundingRect());
    painter->restore();
}

void Hormiga::setRect(int l, int t, int s)
{
    // Announces the new bounds to a scene the marker may already be in; it paints nothing.
    prepareGeometryChange();
    left = l;
    top = t;
    side = s;
}

void Hormiga::setCell(int r, int c)
{
    row = r;
    column = c;
}

void Hormiga::setDirection(int code)
{
    direction = code;
}

std::unique_ptr<Hormiga> Hormiga::onCell(int r, int c, int code, double cellSize)
{
    auto ant = std::make_unique<Hormiga>();
    ant->setRect(int(c * cellSize), int(r * cellSize), int(cellSize));
    ant->setCell(r, c);
    ant->setDirection(code);
    return ant;
}
