#include "latticelayer.h"

#include "frameclock.h"
#include "rectangulo.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

constexpr std::uint32_t kOwnerMask = 0xffffff;
// Cell indices + 1 must fit the owner image's 24 bits.
constexpr int kMaxPixelDimension = 4095;
// Device pixels round a cell's mapped square; its pixels lie within one pixel of that square,
// and the areas given to the views for update within two.
constexpr int kPixelMargin = 2;
constexpr int kOwnMargin = 1;

// The cells [first, last) of a line of n cells at scale and offset that can reach device
// pixels [0, extent), with a margin: the rest cannot touch the image.
std::pair<int, int> cellsReaching(double scale, double offset, int side, int n, int extent)
{
    const double step = scale * side;
    if (!(step > 0))
        return {0, n};
    const double first = std::floor((-kPixelMargin - offset) / step) - 1;
    const double last = std::ceil((extent + kPixelMargin - offset) / step) + 1;
    return {int(qBound(0.0, first, double(n))), int(qBound(0.0, last, double(n)))};
}

// The device pixels [lo, hi) within extent that the span [a, b) mapped can touch.
std::pair<int, int> pixelsTouched(double a, double b, int extent)
{
    const double lo = std::floor(std::min(a, b)) - kOwnMargin;
    const double hi = std::ceil(std::max(a, b)) + kOwnMargin;
    return {int(qBound(0.0, lo, double(extent))), int(qBound(0.0, hi, double(extent)))};
}

} // namespace

LatticeLayer::LatticeLayer(int dimension, int cellSide, FrameClock *frameClock)
    : n(qMax(0, dimension))
    , side(cellSide)
    , blocksPerRow((n + kBlock - 1) / kBlock)
    , clock(frameClock)
    , states(std::size_t(n) * std::size_t(n), 0)
    , isDirty(states.size(), 0)
    , isPending(std::size_t(blocksPerRow) * std::size_t(blocksPerRow), 0)
{
    // The option then carries the exposed area, so a paint copies only that part of the image.
    setFlag(ItemUsesExtendedStyleOption);
    if (clock)
        connect(clock, &FrameClock::tick, this, [this] { flushToViews(); });
}

std::uint32_t LatticeLayer::pixelOf(int code)
{
    static const std::array<std::uint32_t, 9> table = [] {
        std::array<std::uint32_t, 9> t{};
        for (int k = 0; k < 9; ++k)
            t[std::size_t(k)] = Rectangulo::brushFor(k)->color().rgba();
        return t;
    }();
    return drawn(code) ? table[std::size_t(code)] : 0u;
}

void LatticeLayer::repaintCell(int index)
{
    if (!ownersStale && !isDirty[std::size_t(index)]) {
        isDirty[std::size_t(index)] = 1;
        dirtyCells.push_back(index);
    }
    markPending((index / n / kBlock) * blocksPerRow + index % n / kBlock);
}

void LatticeLayer::requestFrame()
{
    if (clock)
        clock->request();
    else
        flushToViews();
}

void LatticeLayer::flushToViews()
{
    if (pendingBlocks.empty())
        return;
    std::sort(pendingBlocks.begin(), pendingBlocks.end());
    QGraphicsScene *owner = scene();
    const QList<QGraphicsView *> views = owner ? owner->views() : QList<QGraphicsView *>();
    for (QGraphicsView *view : views) {
        QWidget *viewport = view->viewport();
        if (!viewport->isVisible())
            continue;
        const QTransform toView = sceneTransform() * view->viewportTransform();
        const QRectF bounds = QRectF(viewport->rect()).adjusted(-4, -4, 4, 4);
        QRegion area;
        // One rectangle per run of pending blocks along a block row.
        for (std::size_t k = 0; k < pendingBlocks.size();) {
            const int row = pendingBlocks[k] / blocksPerRow;
            const int first = pendingBlocks[k] % blocksPerRow;
            int last = first;
            for (++k; k < pendingBlocks.size() && pendingBlocks[k] == pendingBlocks[k - 1] + 1 &&
                      pendingBlocks[k] / blocksPerRow == row;
                 ++k)
                last = pendingBlocks[k] % blocksPerRow;
            const int top = row * kBlock, left = first * kBlock;
            const int bottom = qMin(n, top + kBlock), right = qMin(n, (last + 1) * kBlock);
            // Clipped while still in floating point: a deep zoom maps cells beyond any int.
            const QRectF mapped =
                toView.mapRect(QRectF(left * side, top * side, (right - left) * side, (bottom - top) * side)) & bounds;
            if (!mapped.isEmpty())
                area += mapped.toAlignedRect().adjusted(-kPixelMargin, -kPixelMargin, kPixelMargin, kPixelMargin);
        }
        if (!area.isEmpty())
            viewport->update(area);
    }
    for (const std::int32_t block : pendingBlocks)
        isPending[std::size_t(block)] = 0;
    pendingBlocks.clear();
}

QRectF LatticeLayer::boundingRect() const
{
    return QRectF(0, 0, double(n) * side, double(n) * side);
}

void LatticeLayer::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    const QTransform world = painter->worldTransform();
    const QTransform toDevice = painter->deviceTransform();
    painter->setWorldTransform(QTransform());
    const QTransform origin = painter->deviceTransform();
    // The image holds whole device pixels of an unrotated, unmirrored view drawn into a widget
    // at a whole-pixel offset; anything else draws the cells one by one.
    const bool inPixels = widget && n <= kMaxPixelDimension && toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 &&
                          toDevice.m22() > 0 && origin.type() <= QTransform::TxTranslate && origin.dx() >= 0 &&
                          origin.dy() >= 0 && origin.dx() == std::floor(origin.dx()) &&
                          origin.dy() == std::floor(origin.dy()) && origin.dx() < 65536 && origin.dy() < 65536;
    if (!inPixels) {
        painter->setWorldTransform(world);
        paintDirectly(painter, option->exposedRect);
        return;
    }
    const int ox = int(origin.dx()), oy = int(origin.dy());
    const QSize size(ox + widget->width(), oy + widget->height());
    preparePixels(toDevice, size);
    const QRectF exposed = toDevice.mapRect(option->exposedRect) & QRectF(QPointF(ox, oy), widget->size());
    if (!exposed.isEmpty()) {
        const QRect source =
            exposed.toAlignedRect().adjusted(-kPixelMargin, -kPixelMargin, kPixelMargin, kPixelMargin) & pixels.rect();
        painter->drawImage(QPoint(source.x() - ox, source.y() - oy), pixels, source);
    }
    painter->setWorldTransform(world);
}

void LatticeLayer::preparePixels(const QTransform &m, const QSize &size)
{
    if (ownersStale || size != owners.size() || m != pixelTransform) {
        rebuildPixels(m, size);
        return;
    }
    const int width = owners.width(), height = owners.height();
    // Past a few cells per pixel, one pass over the whole image costs less than visiting each.
    if (dirtyCells.size() * 9 > std::size_t(width) * std::size_t(height)) {
        recolour();
        return;
    }
    const auto *ownerBits = reinterpret_cast<const std::uint32_t *>(owners.constBits());
    auto *pixelBits = reinterpret_cast<std::uint32_t *>(pixels.bits());
    const std::size_t ownerStride = std::size_t(owners.bytesPerLine()) / 4;
    const std::size_t pixelStride = std::size_t(pixels.bytesPerLine()) / 4;
    for (const std::int32_t c : dirtyCells) {
        isDirty[std::size_t(c)] = 0;
        const int i = c / n, j = c % n;
        const auto [x0, x1] = pixelsTouched(m.m11() * (j * side) + m.dx(), m.m11() * ((j + 1) * side) + m.dx(), width);
        const auto [y0, y1] = pixelsTouched(m.m22() * (i * side) + m.dy(), m.m22() * ((i + 1) * side) + m.dy(), height);
        const std::uint32_t key = std::uint32_t(c) + 1;
        const std::uint32_t colour = pixelOf(states[std::size_t(c)]);
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t *own = ownerBits + std::size_t(y) * ownerStride;
            std::uint32_t *px = pixelBits + std::size_t(y) * pixelStride;
            for (int x = x0; x < x1; ++x)
                if ((own[x] & kOwnerMask) == key)
                    px[x] = colour;
        }
    }
    dirtyCells.clear();
}

void LatticeLayer::recolour()
{
    for (const std::int32_t c : dirtyCells)
        isDirty[std::size_t(c)] = 0;
    dirtyCells.clear();
    std::array<std::uint32_t, 9> colours{};
    for (int k = 0; k < 9; ++k)
        colours[std::size_t(k)] = pixelOf(k);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *own = reinterpret_cast<const std::uint32_t *>(owners.constScanLine(y));
        auto *px = reinterpret_cast<std::uint32_t *>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const std::uint32_t key = own[x] & kOwnerMask;
            const unsigned code = key ? unsigned(states[key - 1]) : 9u;
            px[x] = code < 9 ? colours[code] : 0u;
        }
    }
}

void LatticeLayer::rebuildPixels(const QTransform &m, const QSize &size)
{
    for (const std::int32_t c : dirtyCells)
        isDirty[std::size_t(c)] = 0;
    dirtyCells.clear();
    ownersStale = false;
    pixelTransform = m;

    // Each cell paints its own index in row order, exactly as it paints its colour: the last
    // cell to cover a pixel owns it, as in the drawing of every cell.
    owners = QImage(size, QImage::Format_RGB32);
    owners.fill(0u);
    if (!owners.isNull()) {
        QPainter painter(&owners);
        painter.setTransform(m);
        painter.setPen(Qt::NoPen);
        const auto [i0, i1] = cellsReaching(m.m22(), m.dy(), side, n, size.height());
        const auto [j0, j1] = cellsReaching(m.m11(), m.dx(), side, n, size.width());
        for (int i = i0; i < i1; ++i) {
            for (int j = j0; j < j1; ++j) {
                const int index = i * n + j;
                if (!drawn(states[std::size_t(index)]))
                    continue;
                painter.setBrush(QColor::fromRgb(QRgb(0xff000000u | std::uint32_t(index + 1))));
                painter.drawRect(QRectF(j * side, i * side, side, side));
            }
        }
    }
    pixels = QImage(size, QImage::Format_ARGB32_Premultiplied);
    recolour();
}

void LatticeLayer::paintDirectly(QPainter *painter, const QRectF &exposed)
{
    const QRectF area = exposed & boundingRect();
    if (area.isEmpty() || side <= 0)
        return;
    const int i0 = int(area.top()) / side, i1 = qMin(n, int(std::ceil(area.bottom())) / side + 1);
    const int j0 = int(area.left()) / side, j1 = qMin(n, int(std::ceil(area.right())) / side + 1);
    painter->save();
    painter->setPen(Qt::NoPen);
    for (int i = i0; i < i1; ++i) {
        for (int j = j0; j < j1; ++j) {
            if (const QBrush *brush = Rectangulo::brushFor(states[std::size_t(i * n + j)])) {
                painter->setBrush(*brush);
                painter->drawRect(QRectF(j * side, i * side, side, side));
            }
        }
    }
    painter->restore();
}
