#pragma once

#include <QBrush>
#include <QGraphicsItem>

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

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    int left = 0;
    int top = 0;
    int side = 0;
    int state = 0;
    int paintState = 0;
    bool locked = false;
    int index = -1;
    CellListener *listener = nullptr;
};
