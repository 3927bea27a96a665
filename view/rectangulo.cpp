#include "rectangulo.h"

#include "latticelayer.h"
#include "states.h"

#include <QGraphicsEffect>
#include <QGraphicsScene>
#include <QPainter>

#include <array>

namespace {

constexpr int kBlockSide = 16; // cells per block side
constexpr int kBandBlocks = 2; // block rows per band

// Draws nothing of the item it is set on, nor of its children.
class Undrawn : public QGraphicsEffect
{
protected:
    void draw(QPainter *) override {}
};

// A row of blocks. The scene skips a band, blocks and all, outside the area pressed. Its
// cells are drawn by the layer: the band's effect draws nothing in their place, so a paint never
// walks through the cells (at n = 660 that walk alone took 15 ms a frame), while hit tests and
// presses still reach them. It has "contents" (an empty paint) because only such items are
// tested against the area painted.
class CellBand : public QGraphicsItem
{
public:
    explicit CellBand(const QRectF &square)
        : square(square)
    {
        setFlag(ItemContainsChildrenInShape);
        setGraphicsEffect(new Undrawn);
    }

    QRectF boundingRect() const override { return square; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}

private:
    QRectF square;
};

const std::array<QBrush, veltrane::kStateCount> &stateBrushes()
{
    static const std::array<QBrush, veltrane::kStateCount> brushes = [] {
        std::array<QBrush, veltrane::kStateCount> b;
        for (int s = 0; s < veltrane::kStateCount; ++s)
            b[std::size_t(s)] = QBrush(QColor(QRgb(veltrane::kStateRgb[s])));
        return b;
    }();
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

int Rectangulo::getState() const
{
    return layer ? layer->state(index) : state;
}

void Rectangulo::setState(int code)
{
    if (getState() == code)
        return;
    if (layer)
        layer->setState(index, code);
    else
        state = code;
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
    if (const QBrush *brush = brushFor(getState()))
        painter->setBrush(*brush);
    painter->setPen(Qt::NoPen);
    painter->drawRect(boundingRect());
}

void Rectangulo::repaint()
{
    if (layer)
        layer->repaintCell(index);
    else
        update();
}

void Rectangulo::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (locked)
        return;
    setState(paintState);
    repaint();
    QGraphicsItem::mousePressEvent(event);
}

CellBlock::CellBlock(const QVector<Rectangulo *> &cells, const QRectF &sq)
    : square(sq)
{
    setFlag(ItemContainsChildrenInShape);
    for (Rectangulo *cell : cells) {
        cell->setParentItem(this);
        // The layer draws it; the scene neither tests nor paints it on its own.
        cell->setFlag(ItemHasNoContents);
    }
}

LatticeLayer *addCellsToScene(QGraphicsScene *scene, const QVector<QVector<Rectangulo *>> &cells, int side,
                              veltrane::Lattice &lattice, FrameClock *clock)
{
    const int n = cells.size();
    auto *layer = new LatticeLayer(lattice, side, clock);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            Rectangulo *cell = cells[i][j];
            const int index = i * n + j;
            layer->setState(index, cell->getState());
            cell->index = index;
            cell->layer = layer;
        }
    }
    scene->addItem(layer);

    const int bandRows = kBlockSide * kBandBlocks;
    for (int bandTop = 0; bandTop < n; bandTop += bandRows) {
        const int bandBottom = qMin(n, bandTop + bandRows);
        auto *band = new CellBand(QRectF(0, bandTop * side, n * side, (bandBottom - bandTop) * side));
        for (int top = bandTop; top < bandBottom; top += kBlockSide) {
            const int bottom = qMin(bandBottom, top + kBlockSide);
            for (int left = 0; left < n; left += kBlockSide) {
                const int right = qMin(n, left + kBlockSide);
                QVector<Rectangulo *> members;
                members.reserve((bottom - top) * (right - left));
                for (int i = top; i < bottom; ++i)
                    for (int j = left; j < right; ++j)
                        members << cells[i][j];
                const QRectF square(left * side, top * side, (right - left) * side, (bottom - top) * side);
                (new CellBlock(members, square))->setParentItem(band);
            }
        }
        scene->addItem(band);
    }
    return layer;
}
