#pragma once

#include <optional>

namespace veltrane {

struct CellIndex
{
    int row = 0;
    int column = 0;
};

// The cell of an n-by-n lattice with cells of side cellSize that a press at scene
// position (x, y) places the ant on. Both coordinates are truncated toward zero and must
// lie strictly inside the cell's square, so a truncated coordinate on an edge hits no cell.
// The first hit in row order wins; none outside the lattice, for NaN or for n <= 0.
std::optional<CellIndex> antCellAt(double x, double y, int n, double cellSize);

} // namespace veltrane
