#pragma once

#include <QGraphicsItem>

#include <memory>

// The ant marker: a white disc on one cell of the lattice, with the cell's indices
// and the ant's heading (1 east, 2 north, 3 west, 4 south). It handles no events.
class Hormiga : public QGraphicsItem
{
public:
    Hormiga() = default;
    ~Hormiga() override = default;

    // The square given to setRect.
    QRectF boundingRect() const override;
    // A solid white disc with a black one-pixel outline inscribed in boundingRect(), whatever
    // the painter held; the painter is left as it was. The heading is not drawn.
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Stores the square in scene units; no repaint.
    void setRect(int left, int top, int side);
    // Stores the cell indices, row first; no repaint.
    void setCell(int row, int column);
    // Stores the heading; no repaint.
    void setDirection(int code);

    int getColumn() const { return column; }
    int getRow() const { return row; }
    int getDirection() const { return direction; }

    // A new marker on cell (row, column) of a lattice whose cells have side cellSize,
    // over the same square as the cell item there (each coordinate truncated toward zero).
    static std::unique_ptr<Hormiga> onCell(int row, int column, int direction, double cellSize);

private:
    int left = 0;
    int top = 0;
    int side = 0;
    int column = 0;
    int row = 0;
    int direction = 0;
};
