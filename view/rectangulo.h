#pragma once

#include <QBrush>
#include <QGraphicsItem>
#include <QVector>

#include <vector>

class QGraphicsScene;
class QGraphicsView;
class CellBlock;
class Rectangulo;

// Told when a cell item's state changes, by a press or by setState.
class CellListener
{
public:
    virtual ~CellListener() = default;
    virtual void cellStateChanged(int index, int state) = 0;
};

// One cell of the lattice: a square in its state's colour that a mouse press paints.
class Rectangulo : public QGraphicsItem
{
public:
    Rectangulo() = default;
    ~Rectangulo() override = default;

    // Stores the square in scene units; no repaint.
    void setRect(int left, int top, int side);
    // Stores the state; no repaint (the caller asks for one).
    void setState(int code);
    int getState() const { return state; }
    // Stores the state that a press paints; nothing visible changes.
    void setPaintState(int code) { paintState = code; }
    int getPaintState() const { return paintState; }
    void toggleLock() { locked = !locked; }
    bool isLocked() const { return locked; }

    // Reports state changes of this cell, under index, to listener (none by default).
    void setListener(CellListener *listener, int index);

    // The solid colour of a state code 0..8; other codes have no fill.
    static const QBrush *brushFor(int code);

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // Requests a repaint of the whole square; a cell drawn by its CellBlock asks the block.
    void repaint();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    friend class CellBlock;
    friend void repaintCells(QGraphicsView *, const std::vector<Rectangulo *> &);

    int left = 0;
    int top = 0;
    int side = 0;
    int state = 0;
    int paintState = 0;
    bool locked = false;
    int index = -1;
    CellListener *listener = nullptr;
    CellBlock *block = nullptr; // the block that draws it, if any
};

// A block of cell items, its children, that draws them: the scene then walks and tests one
// block instead of each of its cells, and skips the block, cells and all, when it lies outside
// the area being painted. Each cell still draws itself with its own paint().
class CellBlock : public QGraphicsItem
{
public:
    // Takes the cells as children; square is the union of their squares.
    CellBlock(const QVector<Rectangulo *> &cells, const QRectF &square);

    QRectF boundingRect() const override { return square; }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    friend void repaintCells(QGraphicsView *, const std::vector<Rectangulo *> &);

    QVector<Rectangulo *> cells;
    std::vector<Rectangulo *> marked; // the cells repaintCells is repainting
    QRectF square;
};

// Puts the n by n cell items (cells[i][j], squares of side `side` in row order) into scene
// under blocks of 16 by 16 cells, grouped in bands of two block rows.
void addCellsToScene(QGraphicsScene *scene, const QVector<QVector<Rectangulo *>> &cells, int side);

// Repaints, before it returns, the squares of the given cells (in row order, as they lie in the
// lattice) in view's viewport: those cells and the items above them are drawn, the pixels of
// every other cell keep what they show. Nothing is drawn while the viewport is hidden.
void repaintCells(QGraphicsView *view, const std::vector<Rectangulo *> &cells);
