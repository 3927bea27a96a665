#include "hormiga.h"

#include <QBrush>
#include <QColor>
#include <QPainter>

QRectF Hormiga::boundingRect() const
{
    return QRectF(left, top, side, side);
}

void Hormiga::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setBrush(QBrush(QColor(255, 255, 255, 255), Qt::SolidPattern));
    painter->drawEllipse(boundingRect());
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
