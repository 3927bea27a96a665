#pragma once

#include "lattice.h"

#include <QGraphicsObject>
#include <QImage>
#include <QTransform>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class FrameClock;

// Draws the n by n cells of a lattice, the square of cell (i, j) being (j * side, i * side, side)
// in scene units. The cells' states are the lattice's own current states, so a generation is
// committed to the view without touching a cell. What it shows is, pixel for pixel, what the cells
// give when each paints in row order with its state's brush, no pen and drawRect (cells in a state
// outside 0..8 draw nothing): the pixels are kept in an image in device pixels, and each frame
// rewrites there only the pixels of the cells whose state differs from what the image shows. The
// screen is updated through the views' own update path, at most once per tick of the frame clock.
class LatticeLayer : public QGraphicsObject
{
public:
    // Shows lattice (not owned; it outlives the layer) with cells of the given side; clock paces
    // the repaints (not owned, may be null: then every repaint request updates the views at once).
    LatticeLayer(veltrane::Lattice &lattice, int side, FrameClock *clock);

    int dimension() const { return n; }
    int cellSide() const { return side; }
    // The state of cell index (row * n + column): the lattice's, or the code outside 0..8 last
    // set where the lattice, which knows such codes only as inert, still holds that.
    int state(int index) const;
    // Sets the cell's state in the lattice; the screen changes only where a repaint comes, as for
    // any item whose state changes without an update request. Other changes to the lattice reach
    // the screen once latticeChanged() is called.
    void setState(int index, int code);
    // The cell's square reaches the screen with the next frame.
    void repaintCell(int index);
    // The lattice's states may have changed anywhere: every cell that now differs from the screen
    // reaches it with the next frame.
    void latticeChanged();

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    static constexpr int kBlock = 16; // cells per side of a repaint block

    bool attached() const { return lattice.dimension() == n; }
    std::uint16_t stateBits(int i, int j) const
    {
        return lattice.words()[std::size_t(i + 1) * stride + std::size_t(j + 1)] & veltrane::Lattice::kStateMask;
    }
    // The block waits for the next frame; the first block to wait asks for one when ask is true.
    void markPending(int block, bool ask);
    void requestFrame();
    // Rewrites the pixels of every cell whose state differs from what the image shows, and marks
    // their blocks for the views' next update.
    void catchUp();
    // Every pixel takes the colour of its owner, every cell shows its state.
    void recolour();
    // The same for the areas of the pending blocks, their cells and the pixels they can touch.
    void recolourPending();
    void recolourArea(int top, int bottom, int left, int right, const QRect &area);
    void flushToViews();
    // Brings the pixel image up to date for device transform m over an image of size size.
    void preparePixels(const QTransform &m, const QSize &size);
    void rebuildPixels(const QTransform &m, const QSize &size);
    void paintDirectly(QPainter *painter, const QRectF &exposed);

    veltrane::Lattice &lattice;
    int n;
    int side;
    std::size_t stride; // words per lattice row, margin included
    int blocksPerRow;
    FrameClock *clock;
    // Codes outside 0..8 other than inert, by cell, set where the lattice holds inert.
    std::unordered_map<int, int> heldCodes;

    // The state bits of each cell as the pixel image shows them.
    std::vector<std::uint16_t> shownBits;
    bool latticeMoved = true; // states may differ from shownBits: set by setState and latticeChanged
    // Blocks whose squares wait for the next frame to be updated in the views.
    std::vector<std::int32_t> pendingBlocks;
    std::vector<std::uint8_t> isPending;
    std::vector<std::size_t> differing; // scratch: words of the cells a catch-up found changed

    // owners: for each device pixel, 1 + the word offset of the cell that paints it last (0: none);
    // pixels: the colour of each device pixel, transparent where no cell paints.
    QImage owners;
    QImage pixels;
    QTransform pixelTransform;
    // The device pixels [first, last) each column and each row of cells can touch in the image.
    std::vector<std::pair<int, int>> columnPixels, rowPixels;
    bool ownersStale = true;
};
