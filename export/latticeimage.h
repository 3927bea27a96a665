#pragma once

#include <QImage>

namespace veltrane {

class Lattice;

// Largest side in pixels of a lattice picture.
constexpr int kMaxPictureSide = 16384;

// Pixels per cell that show an n-by-n lattice as wide as the window's 660-pixel view, at least 1.
int fittedCellSize(int n);

// The lattice in its cells' colours, cellSize by cellSize pixels per cell, row 0 at the top;
// a code outside 0..8 shows black, as the empty view does. Null when cellSize < 1 or the picture
// would be wider than kMaxPictureSide.
QImage latticeImage(const Lattice &lattice, int cellSize);

} // namespace veltrane
