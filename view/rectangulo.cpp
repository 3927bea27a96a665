#include "rectangulo.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>

namespace {

constexpr int kBlockSide = 16;  // cells per block side
constexpr int kBandBlocks = 2;  // block rows per band
// Rectangles per synchronous repaint: the scene tests each block against every rectangle of
// the area and the painter clips each fill to it, so very complex areas go in several parts.
constexpr int kRectsPerRepaint = 1024;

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
    if (flags() & ItemHasNoContents) {
        if (QGraphicsItem *block = parentItem())
            block->update(boundingRect());
        return;
    }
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
    }
}

void CellBlock::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    for (Rectangulo *cell : qAsConst(cells)) {
        if (!markedOnly || cell->pending)
            cell->paint(painter, option, widget);
    }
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

// The pixels of one chunk of cell runs, as a region; runs come row by row, top to bottom.
class AreaBuilder
{
public:
    // Starts a new lattice row whose runs cover pixel rows [top, bottom).
    void startRow(int top, int bottom) { rows.push_back({top, bottom, spans.size(), spans.size()}); }
    // Adds pixel columns [left, right) to the current row.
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
    int count() const { return int(spans.size()); }
    bool empty() const { return spans.empty(); }

    // Rows of pixels may be shared by neighbouring lattice rows (a cell edge inside a pixel):
    // the region is cut into bands at every row edge, each band holding the union of the
    // spans of the rows over it. That gives the y-x banded rectangles QRegion::setRects takes.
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

    AreaBuilder area;
    std::size_t first = 0; // first cell not yet repainted
    auto flush = [&](std::size_t end) {
        if (!area.empty()) {
            const QRegion region = area.region();
            for (std::size_t k = first; k < end; ++k)
                cells[k]->pending = true;
            // Only the marked cells draw; the region may hold pixels of unchanged neighbours
            // too (a cell edge inside a pixel), and painting opaquely, without the viewport's
            // background, leaves those as they are.
            markedOnly = true;
            viewport->setAttribute(Qt::WA_OpaquePaintEvent, true);
            viewport->repaint(region);
            viewport->setAttribute(Qt::WA_OpaquePaintEvent, false);
            markedOnly = false;
            for (std::size_t k = first; k < end; ++k)
                cells[k]->pending = false;
        }
        first = end;
    };

    // Each run of side-by-side cells in a row gives the span of every pixel its fills can touch.
    int rowTop = INT_MIN;
    bool rowShown = false;
    std::size_t k = 0;
    while (k < cells.size()) {
        const Rectangulo *start = cells[k];
        std::size_t end = k + 1;
        int right = start->left + start->side;
        while (end < cells.size() && cells[end]->top == start->top && cells[end]->left == right) {
            right += cells[end]->side;
            ++end;
        }
        const QRectF r = toView.mapRect(QRectF(start->left, start->top, right - start->left, start->side));
        const int x0 = qMax(0, int(std::floor(r.left()))), x1 = qMin(width, int(std::ceil(r.right())));
        const int y0 = qMax(0, int(std::floor(r.top()))), y1 = qMin(height, int(std::ceil(r.bottom())));
        if (start->top != rowTop) {
            // A repaint ends only between rows.
            if (area.count() >= kRectsPerRepaint)
                flush(k);
            rowTop = start->top;
            rowShown = y0 < y1;
            if (rowShown)
                area.startRow(y0, y1);
        }
        if (rowShown && x0 < x1)
            area.add(x0, x1);
        k = end;
    }
    flush(cells.size());
}
