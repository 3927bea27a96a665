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
#include <cstring>
#include <utility>

namespace {

using veltrane::Lattice;

constexpr std::uint32_t kOwnerMask = 0xffffff;
// Word offsets + 1 of the cells, margin included, must fit the owner image's 24 bits.
constexpr int kMaxPixelDimension = 4093;
// Device pixels round a cell's mapped square: the raster engine fills the pixels between the
// rounded edges, all within the whole pixels the square overlaps (kOwnMargin: none beyond them);
// the areas given to the views for update reach two pixels further.
constexpr int kPixelMargin = 2;
constexpr int kOwnMargin = 0;
// State bits of the codes a cell draws (0..8).
constexpr std::uint16_t kDrawnBits = 0x1ff;

bool drawnBits(std::uint16_t bits)
{
    return (bits & kDrawnBits) != 0;
}

// The pixel colour of a cell word's state bits: the state's colour for a single bit 0..8, else none.
const std::array<std::uint32_t, Lattice::kStateMask + 1> &colourOfBits()
{
    static const std::array<std::uint32_t, Lattice::kStateMask + 1> table = [] {
        std::array<std::uint32_t, Lattice::kStateMask + 1> t{};
        for (int k = 0; k < 9; ++k)
            t[Lattice::bit(k)] = Rectangulo::brushFor(k)->color().rgba();
        return t;
    }();
    return table;
}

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

// The bits in which cells [j0, j1) of a row of words differ from the state bits shown of them,
// or-ed together; four cells at a time.
unsigned differences(const std::uint16_t *row, const std::uint16_t *shown, int j0, int j1)
{
    constexpr std::uint64_t kMask = 0x0001000100010001ull * Lattice::kStateMask;
    std::uint64_t any = 0;
    int j = j0;
    for (; j + 4 <= j1; j += 4) {
        std::uint64_t now, was;
        std::memcpy(&now, row + j, sizeof now);
        std::memcpy(&was, shown + j, sizeof was);
        any |= (now & kMask) ^ was;
    }
    for (; j < j1; ++j)
        any |= std::uint64_t((row[j] & Lattice::kStateMask) ^ shown[j]);
    return unsigned((any | any >> 16 | any >> 32 | any >> 48) & 0xffff);
}

} // namespace

LatticeLayer::LatticeLayer(veltrane::Lattice &shownLattice, int cellSide, FrameClock *frameClock)
    : lattice(shownLattice)
    , n(shownLattice.dimension())
    , side(cellSide)
    , stride(std::size_t(n) + 2)
    , blocksPerRow((n + kBlock - 1) / kBlock)
    , clock(frameClock)
    , shownBits(std::size_t(n) * std::size_t(n), 0)
    , isPending(std::size_t(blocksPerRow) * std::size_t(blocksPerRow), 0)
{
    // The option then carries the exposed area, so a paint copies only that part of the image.
    setFlag(ItemUsesExtendedStyleOption);
    if (clock)
        connect(clock, &FrameClock::tick, this, [this] { flushToViews(); });
}

int LatticeLayer::state(int index) const
{
    if (!attached())
        return -1;
    const int code = lattice.state(index / n, index % n);
    if (code == veltrane::kInert && !heldCodes.empty()) {
        const auto held = heldCodes.find(index);
        if (held != heldCodes.end())
            return held->second;
    }
    return code;
}

void LatticeLayer::setState(int index, int code)
{
    if (!attached() || state(index) == code)
        return;
    lattice.setState(index / n, index % n, code);
    latticeMoved = true;
    if ((code < 0 || code >= veltrane::kStateCount) && code != veltrane::kInert)
        heldCodes[index] = code;
    else
        heldCodes.erase(index);
}

void LatticeLayer::repaintCell(int index)
{
    markPending((index / n / kBlock) * blocksPerRow + index % n / kBlock, true);
}

void LatticeLayer::latticeChanged()
{
    latticeMoved = true;
    requestFrame();
}

void LatticeLayer::markPending(int block, bool ask)
{
    if (isPending[std::size_t(block)])
        return;
    isPending[std::size_t(block)] = 1;
    pendingBlocks.push_back(block);
    if (ask && pendingBlocks.size() == 1)
        requestFrame();
}

void LatticeLayer::requestFrame()
{
    if (clock)
        clock->request();
    else
        flushToViews();
}

void LatticeLayer::catchUp()
{
    if (!attached() || !latticeMoved)
        return;
    latticeMoved = false;
    const std::uint16_t *words = lattice.words();
    const bool pixelsValid = !ownersStale && !owners.isNull();
    // Cells visited one by one at most: past that, a pass over the blocks costs less.
    const std::size_t mostVisited = pixelsValid ? std::size_t(owners.width()) * std::size_t(owners.height()) / 9 : 0;
    bool ownersChange = false;
    differing.clear();
    std::size_t changed = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint16_t *row = words + std::size_t(i + 1) * stride + 1;
        const std::uint16_t *shown = shownBits.data() + std::size_t(i) * std::size_t(n);
        for (int j0 = 0; j0 < n; j0 += kBlock) {
            const int j1 = std::min(n, j0 + kBlock);
            const unsigned any = differences(row, shown, j0, j1);
            if (!any)
                continue;
            markPending((i / kBlock) * blocksPerRow + j0 / kBlock, false);
            // Every word holds exactly one state bit, so a cell starts or stops drawing exactly when
            // its inert bit changes; that changes which cell owns the pixels it shares.
            ownersChange = ownersChange || (any & Lattice::bit(veltrane::kInert));
            if (!pixelsValid || ownersChange || changed > mostVisited) {
                changed = mostVisited + 1;
                continue;
            }
            for (int j = j0; j < j1; ++j)
                if ((row[j] & Lattice::kStateMask) != shown[j] && ++changed <= mostVisited)
                    differing.push_back(std::size_t(i + 1) * stride + std::size_t(j + 1));
        }
    }
    if (!pixelsValid || changed == 0)
        return;
    if (ownersChange) {
        ownersStale = true;
        return;
    }
    if (changed > mostVisited) {
        recolourPending();
        return;
    }
    const auto *ownerBits = reinterpret_cast<const std::uint32_t *>(owners.constBits());
    auto *pixelBits = reinterpret_cast<std::uint32_t *>(pixels.bits());
    const std::size_t ownerStride = std::size_t(owners.bytesPerLine()) / 4;
    const std::size_t pixelStride = std::size_t(pixels.bytesPerLine()) / 4;
    const auto &colours = colourOfBits();
    for (const std::size_t w : differing) {
        const int i = int(w / stride) - 1, j = int(w % stride) - 1;
        const std::uint16_t bits = words[w] & Lattice::kStateMask;
        shownBits[std::size_t(i) * std::size_t(n) + std::size_t(j)] = bits;
        const auto [x0, x1] = columnPixels[std::size_t(j)];
        const auto [y0, y1] = rowPixels[std::size_t(i)];
        const std::uint32_t key = std::uint32_t(w) + 1;
        const std::uint32_t colour = colours[bits];
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t *own = ownerBits + std::size_t(y) * ownerStride;
            std::uint32_t *px = pixelBits + std::size_t(y) * pixelStride;
            for (int x = x0; x < x1; ++x)
                if ((own[x] & kOwnerMask) == key)
                    px[x] = colour;
        }
    }
}

void LatticeLayer::flushToViews()
{
    QGraphicsScene *owner = scene();
    QList<QGraphicsView *> views = owner ? owner->views() : QList<QGraphicsView *>();
    views.erase(std::remove_if(views.begin(), views.end(),
                               [](QGraphicsView *view) {
                                   return !view->viewport()->isVisible() || view->window()->isMinimized();
                               }),
                views.end());
    // Nothing shows the lattice: the next paint catches up on what changed meanwhile.
    if (!views.isEmpty())
        catchUp();
    if (pendingBlocks.empty())
        return;
    std::sort(pendingBlocks.begin(), pendingBlocks.end());
    for (QGraphicsView *view : views) {
        QWidget *viewport = view->viewport();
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
    if (!attached())
        return;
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
    if (!ownersStale && size == owners.size() && m == pixelTransform)
        catchUp();
    // A catch-up may find that the owners have changed.
    if (ownersStale || size != owners.size() || m != pixelTransform)
        rebuildPixels(m, size);
}

void LatticeLayer::recolour()
{
    recolourArea(0, n, 0, n, QRect(QPoint(0, 0), pixels.size()));
}

void LatticeLayer::recolourPending()
{
    const QTransform &m = pixelTransform;
    const int width = pixels.width(), height = pixels.height();
    for (const std::int32_t block : pendingBlocks) {
        const int top = block / blocksPerRow * kBlock, left = block % blocksPerRow * kBlock;
        const int bottom = std::min(n, top + kBlock), right = std::min(n, left + kBlock);
        const auto [x0, x1] = pixelsTouched(m.m11() * (left * side) + m.dx(), m.m11() * (right * side) + m.dx(), width);
        const auto [y0, y1] = pixelsTouched(m.m22() * (top * side) + m.dy(), m.m22() * (bottom * side) + m.dy(), height);
        recolourArea(top, bottom, left, right, QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)));
    }
}

void LatticeLayer::recolourArea(int top, int bottom, int left, int right, const QRect &area)
{
    const std::uint16_t *words = lattice.words();
    for (int i = top; i < bottom; ++i) {
        const std::uint16_t *row = words + std::size_t(i + 1) * stride + 1;
        std::uint16_t *shown = shownBits.data() + std::size_t(i) * std::size_t(n);
        for (int j = left; j < right; ++j)
            shown[j] = row[j] & Lattice::kStateMask;
    }
    // Every pixel of the area takes its owner's colour, whichever cell that is.
    const auto &colours = colourOfBits();
    const QRect bounded = area & pixels.rect();
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        auto *px = reinterpret_cast<std::uint32_t *>(pixels.scanLine(y));
        const auto *own = reinterpret_cast<const std::uint32_t *>(owners.constScanLine(y));
        for (int x = bounded.left(); x <= bounded.right(); ++x) {
            const std::uint32_t key = own[x] & kOwnerMask;
            px[x] = key ? colours[words[key - 1] & Lattice::kStateMask] : 0u;
        }
    }
}

void LatticeLayer::rebuildPixels(const QTransform &m, const QSize &size)
{
    ownersStale = false;
    pixelTransform = m;
    columnPixels.resize(std::size_t(n));
    rowPixels.resize(std::size_t(n));
    for (int k = 0; k < n; ++k) {
        columnPixels[std::size_t(k)] =
            pixelsTouched(m.m11() * (k * side) + m.dx(), m.m11() * ((k + 1) * side) + m.dx(), size.width());
        rowPixels[std::size_t(k)] =
            pixelsTouched(m.m22() * (k * side) + m.dy(), m.m22() * ((k + 1) * side) + m.dy(), size.height());
    }

    // Each cell paints its own key in row order, exactly as it paints its colour: the last
    // cell to cover a pixel owns it, as in the drawing of every cell.
    owners = QImage(size, QImage::Format_RGB32);
    owners.fill(0u);
    if (!owners.isNull()) {
        QPainter painter(&owners);
        painter.setTransform(m);
        painter.setPen(Qt::NoPen);
        const std::uint16_t *words = lattice.words();
        const auto [i0, i1] = cellsReaching(m.m22(), m.dy(), side, n, size.height());
        const auto [j0, j1] = cellsReaching(m.m11(), m.dx(), side, n, size.width());
        for (int i = i0; i < i1; ++i) {
            for (int j = j0; j < j1; ++j) {
                const std::size_t w = std::size_t(i + 1) * stride + std::size_t(j + 1);
                if (!drawnBits(words[w]))
                    continue;
                painter.setBrush(QColor::fromRgb(QRgb(0xff000000u | std::uint32_t(w + 1))));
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
            if (const QBrush *brush = Rectangulo::brushFor(lattice.state(i, j))) {
                painter->setBrush(*brush);
                painter->drawRect(QRectF(j * side, i * side, side, side));
            }
        }
    }
    painter->restore();
}
