#pragma once

#include <QBrush>
#include <QGraphicsItem>
#include <QVector>

class FrameClock;
class LatticeLayer;
class QGraphicsScene;

namespace veltrane {
class Lattice;
}

// One cell of the lattice: a square in its state's colour that a mouse press paints.
// On its own it holds its state and draws itself; once placed on a LatticeLayer its state is the
// state of its cell in the layer's lattice (so a whole generation is committed without touching
// the items) and the layer draws it.
class Rectangulo : public QGraphicsItem
{
public:
    Rectangulo() = default;
    ~Rectangulo() override = default;

    // Stores the square in scene units; no repaint.
    void setRect(int left, int top, int side);
    // Stores the state; no repaint (the caller asks for one).
    void setState(int code);
    int getState() const;
    // Stores the state that a press paints; nothing visible changes.
    void setPaintState(int code) { paintState = code; }
    int getPaintState() const { return paintState; }
    void toggleLock() { locked = !locked; }
    bool isLocked() const { return locked; }

    // The solid colour of a state code 0..8; other codes have no fill.
    static const QBrush *brushFor(int code);

    QRectF boundingRect() const override;
    // The state's brush (none set for a code outside 0..8), no pen, drawRect of the square.
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Requests a repaint of the whole square; a cell on a layer asks the layer.
    void repaint();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    friend LatticeLayer *addCellsToScene(QGraphicsScene *, const QVector<QVector<Rectangulo *>> &, int,
                                         veltrane::Lattice &, FrameClock *);

    int left = 0;
    int top = 0;
    int side = 0;
    int state = 0; // while on no layer
    int paintState = 0;
    bool locked = false;
    int index = -1;
    LatticeLayer *layer = nullptr; // the layer that holds the state and draws the cell, if any
};

// A block of cell items, its children, for the scene's hit tests and paint walk: the scene
// skips a block, cells and all, when it lies outside the point pressed or the area painted.
// It draws nothing.
class CellBlock : public QGraphicsItem
{
public:
    // Takes the cells as children; square is the union of their squares.
    CellBlock(const QVector<Rectangulo *> &cells, const QRectF &square);

    QRectF boundingRect() const override { return square; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}

private:
    QRectF square;
};

// Puts the n by n cell items (cells[i][j] with the square (j * side, i * side, side)) into
// scene over a new LatticeLayer that shows lattice (of n by n; each cell's state is written into it)
// and draws them, paced by clock (may be null). The items go under blocks of 16 by 16 cells,
// grouped in bands of two block rows. Returns the layer, owned by the scene.
LatticeLayer *addCellsToScene(QGraphicsScene *scene, const QVector<QVector<Rectangulo *>> &cells, int side,
                              veltrane::Lattice &lattice, FrameClock *clock);
