#pragma once

#include <QGraphicsObject>
#include <QImage>
#include <QTransform>

#include <cstdint>
#include <vector>

class FrameClock;

// Draws the n by n cells of a lattice, the square of cell (i, j) being (j * side, i * side, side)
// in scene units, and holds their states in one array. What it shows is, pixel for pixel, what
// the cells give when each paints in row order with its state's brush, no pen and drawRect
// (cells in a state outside 0..8 draw nothing): the pixels are kept in an image in device
// pixels, and a changed cell rewrites there only the pixels it owns in that drawing. The screen
// is updated through the views' own update path, at most once per tick of the frame clock.
class LatticeLayer : public QGraphicsObject
{
public:
    // A lattice of n by n cells in Q0; clock paces the repaints (not owned, may be null: then
    // every repaint request updates the views at once).
    LatticeLayer(int n, int side, FrameClock *clock);

    int dimension() const { return n; }
    int cellSide() const { return side; }
    int state(int index) const { return states[std::size_t(index)]; }
    // Stores the state of cell index (row * n + column); the screen changes only where a
    // repaint comes, as for any item whose state changes without an update request.
    void setState(int index, int code)
    {
        int &held = states[std::size_t(index)];
        if (held == code)
            return;
        // A cell that starts or stops drawing changes which cell owns the pixels it shares.
        if (drawn(held) != drawn(code))
            ownersStale = true;
        held = code;
        if (!ownersStale && !isDirty[std::size_t(index)]) {
            isDirty[std::size_t(index)] = 1;
            dirtyCells.push_back(index);
        }
    }
    // The cell's square reaches the screen with the next frame.
    void repaintCell(int index);
    // setState followed by repaintCell, for cell (i, j) at index i * n + j.
    void commitState(int i, int j, int code)
    {
        const int index = i * n + j;
        if (states[std::size_t(index)] == code)
            return;
        setState(index, code);
        markPending((i / kBlock) * blocksPerRow + j / kBlock);
    }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The colour of a state code 0..8 as a premultiplied pixel; 0 (transparent) for other codes.
    static std::uint32_t pixelOf(int code);

private:
    static constexpr int kBlock = 16; // cells per side of a repaint block

    static bool drawn(int code) { return code >= 0 && code < 9; }
    void markPending(int block)
    {
        if (isPending[std::size_t(block)])
            return;
        isPending[std::size_t(block)] = 1;
        pendingBlocks.push_back(block);
        if (pendingBlocks.size() == 1)
            requestFrame();
    }
    void requestFrame();
    // Every pixel takes the colour of its owner.
    void recolour();
    void flushToViews();
    // Brings the pixel image up to date for device transform m over an image of size size.
    void preparePixels(const QTransform &m, const QSize &size);
    void rebuildPixels(const QTransform &m, const QSize &size);
    void paintDirectly(QPainter *painter, const QRectF &exposed);

    int n;
    int side;
    int blocksPerRow;
    FrameClock *clock;
    std::vector<int> states;

    // Cells whose pixels in the image are behind their state; each listed once.
    std::vector<std::int32_t> dirtyCells;
    std::vector<std::uint8_t> isDirty;
    // Blocks whose squares wait for the next frame to be updated in the views.
    std::vector<std::int32_t> pendingBlocks;
    std::vector<std::uint8_t> isPending;

    // owners: for each device pixel, 1 + the index of the cell that paints it last (0: none);
    // pixels: the colour of each device pixel, transparent where no cell paints.
    QImage owners;
    QImage pixels;
    QTransform pixelTransform;
    bool ownersStale = true;
};
