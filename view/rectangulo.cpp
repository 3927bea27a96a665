#include "rectangulo.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr int kBlockSide = 16;  // cells per block side
constexpr int kBandBlocks = 2;  // block rows per band
// While repaintCells paints, blocks draw only the cells it marked.
bool markedOnly = false;

// A row of blocks; draws nothing. The scene skips a band, blocks and all, outside the area
// being painted. It has "contents" (an empty paint) because only such items are tested.
class CellBand : public QGraphicsItem
{
public:
    explicit CellBand(const QRectF &square)
        : square(square)
    {
        setFlag(ItemContainsChildrenInShape);
    }

    QRectF boundingRect() const override { return square; }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}

private:
    QRectF square;
};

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
    // fillRect gives the same pixels as a pen-less drawRect at half the cost, and its colour
    // form the same pixels as its brush form at two thirds of that.
    if (const QBrush *brush = brushFor(state))
        painter->fillRect(boundingRect(), brush->color());
}

void Rectangulo::repaint()
{
    if (block)
        block->update(boundingRect());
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

CellBlock::CellBlock(const QVector<Rectangulo *> &members, const QRectF &sq)
    : cells(members)
    , square(sq)
{
    setFlag(ItemContainsChildrenInShape);
    for (Rectangulo *cell : qAsConst(cells)) {
        cell->setParentItem(this);
        // The block draws it; the scene neither tests nor paints it on its own.
        cell->setFlag(ItemHasNoContents);
        cell->block = this;
    }
}

void CellBlock::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (markedOnly) {
        for (Rectangulo *cell : marked)
            cell->paint(painter, option, widget);
        return;
    }
    for (Rectangulo *cell : qAsConst(cells))
        cell->paint(painter, option, widget);
}

void addCellsToScene(QGraphicsScene *scene, const QVector<QVector<Rectangulo *>> &cells, int side)
{
    const int n = cells.size();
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
}

namespace {

// A region from rows of pixel spans given top to bottom, as QRegion::setRects takes it.
class AreaBuilder
{
public:
    // Starts a row covering pixel rows [top, bottom); neither edge may be above the last row's.
    void startRow(int top, int bottom) { rows.push_back({top, bottom, spans.size(), spans.size()}); }
    // Adds pixel columns [left, right) to the current row, after its spans so far.
    void add(int left, int right)
    {
        Row &row = rows.back();
        if (row.end > row.begin && left <= spans[row.end - 1].second) {
            spans[row.end - 1].second = qMax(spans[row.end - 1].second, right);
            return;
        }
        spans.push_back({left, right});
        row.end = spans.size();
    }
    bool empty() const { return spans.empty(); }

    // Neighbouring rows may share pixel rows (a cell edge inside a pixel): the region is cut into
    // bands at every row edge, each holding the union of the spans of the rows over it. That
    // gives the y-x banded, non-overlapping rectangles QRegion::setRects takes.
    QRegion region()
    {
        std::vector<int> edges;
        edges.reserve(rows.size() * 2);
        for (const Row &row : rows) {
            edges.push_back(row.top);
            edges.push_back(row.bottom);
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

        QVector<QRect> rects;
        std::vector<std::pair<int, int>> band;
        std::size_t previousBegin = 0, previousEnd = 0; // rects of the band above
        std::size_t lo = 0, hi = 0;
        for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
            const int top = edges[e], bottom = edges[e + 1];
            // Both edges of the rows only grow from row to row.
            while (hi < rows.size() && rows[hi].top <= top)
                ++hi;
            while (lo < hi && rows[lo].bottom <= top)
                ++lo;
            band.clear();
            for (std::size_t r = lo; r < hi; ++r)
                band.insert(band.end(), spans.begin() + long(rows[r].begin), spans.begin() + long(rows[r].end));
            if (band.empty())
                continue;
            if (hi - lo > 1)
                std::sort(band.begin(), band.end());
            std::size_t merged = 0;
            for (std::size_t k = 1; k < band.size(); ++k) {
                if (band[k].first <= band[merged].second)
                    band[merged].second = qMax(band[merged].second, band[k].second);
                else
                    band[++merged] = band[k];
            }
            band.resize(merged + 1);
            // A band just like the one above it, and touching it, only lengthens it.
            const bool same = previousEnd - previousBegin == band.size() && previousEnd > previousBegin &&
                              rects[int(previousBegin)].bottom() + 1 == top &&
                              std::equal(band.begin(), band.end(), rects.begin() + int(previousBegin),
                                         [](const std::pair<int, int> &s, const QRect &r) {
                                             return s.first == r.left() && s.second == r.right() + 1;
                                         });
            if (same) {
                for (std::size_t k = previousBegin; k < previousEnd; ++k)
                    rects[int(k)].setBottom(bottom - 1);
                continue;
            }
            previousBegin = std::size_t(rects.size());
            for (const auto &s : band)
                rects.append(QRect(s.first, top, s.second - s.first, bottom - top));
            previousEnd = std::size_t(rects.size());
        }
        rows.clear();
        spans.clear();
        QRegion area;
        area.setRects(rects.constData(), rects.size());
        return area;
    }

private:
    struct Row
    {
        int top, bottom;
        std::size_t begin, end; // its spans
    };
    std::vector<Row> rows;
    std::vector<std::pair<int, int>> spans;
};

} // namespace

void repaintCells(QGraphicsView *view, const std::vector<Rectangulo *> &cells)
{
    QWidget *viewport = view->viewport();
    if (cells.empty() || !viewport->isVisible())
        return;
    const QTransform toView = view->viewportTransform();
    if (toView.type() > QTransform::TxScale) {
        viewport->update();
        return;
    }
    const int width = viewport->width(), height = viewport->height();

    // The area repainted is the box round the changed cells of each row of blocks, with
    // every pixel their fills can touch: a few rectangles, which keep the scene's tests and the
    // painter's clipping cheap. Only the changed cells draw into it; the other pixels in it keep
    // what they show, since the viewport paints opaquely here, without its background.
    AreaBuilder area;
    const int side = qMax(1, cells.front()->side);
    auto blockRowOf = [side](const Rectangulo *cell) { return cell->top / side / kBlockSide; };
    std::size_t k = 0;
    while (k < cells.size()) {
        const Rectangulo *first = cells[k];
        const int blockRow = blockRowOf(first);
        int left = first->left, right = first->left + first->side, bottom = first->top + first->side;
        for (++k; k < cells.size() && blockRowOf(cells[k]) == blockRow; ++k) {
            left = qMin(left, cells[k]->left);
            right = qMax(right, cells[k]->left + cells[k]->side);
            bottom = qMax(bottom, cells[k]->top + cells[k]->side);
        }
        const QRectF r = toView.mapRect(QRectF(left, first->top, right - left, bottom - first->top));
        // Clipped to the viewport before leaving floating point: a deep zoom puts cells
        // beyond any int coordinate.
        auto pixel = [](double x, int limit) { return int(qBound(0.0, x, double(limit))); };
        const int x0 = pixel(std::floor(r.left()), width), x1 = pixel(std::ceil(r.right()), width);
        const int y0 = pixel(std::floor(r.top()), height), y1 = pixel(std::ceil(r.bottom()), height);
        if (x0 < x1 && y0 < y1) {
            area.startRow(y0, y1);
            area.add(x0, x1);
        }
    }
    if (area.empty())
        return;

    for (Rectangulo *cell : cells) {
        if (cell->block)
            cell->block->marked.push_back(cell);
    }
    markedOnly = true;
    const bool opaque = viewport->testAttribute(Qt::WA_OpaquePaintEvent);
    viewport->setAttribute(Qt::WA_OpaquePaintEvent, true);
    viewport->repaint(area.region());
    viewport->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    markedOnly = false;
    for (Rectangulo *cell : cells) {
        if (cell->block)
            cell->block->marked.clear();
    }
}
