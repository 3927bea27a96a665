#include "rectangulo.h"

#include <QPainter>

#include <array>

namespace {

const std::array<QBrush, 9> &stateBrushes()
{
    static const std::array<QBrush, 9> brushes = {
        QBrush(QColor(0, 0, 0)),       QBrush(QColor(0, 0, 204)),   QBrush(QColor(255, 0, 0)),
        QBrush(QColor(255, 205, 0)),   QBrush(QColor(255, 255, 0)), QBrush(QColor(0, 153, 0)),
        QBrush(QColor(255, 255, 153)), QBrush(QColor(128, 128, 128)), QBrush(QColor(64, 185, 64)),
    };
    return brushes;
}

} // namespace

void Rectangulo::setRect(int l, int t, int s)
{
    prepareGeometryChange();
    left = l;
    top = t;
    side = s;
}

void Rectangulo::setState(int code)
{
    if (state == code)
        return;
    state = code;
    if (listener)
        listener->cellStateChanged(index, state);
}

void Rectangulo::setListener(CellListener *l, int i)
{
    listener = l;
    index = i;
}

const QBrush *Rectangulo::brushFor(int code)
{
    if (code < 0 || code >= int(stateBrushes().size()))
        return nullptr;
    return &stateBrushes()[std::size_t(code)];
}

QRectF Rectangulo::boundingRect() const
{
    return QRectF(left, top, side, side);
}

void Rectangulo::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // fillRect gives the same pixels as a pen-less drawRect at half the cost.
    if (const QBrush *brush = brushFor(state))
        painter->fillRect(boundingRect(), *brush);
}

void Rectangulo::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (locked)
        return;
    setState(paintState);
    update();
    QGraphicsItem::mousePressEvent(event);
}
