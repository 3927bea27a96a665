#pragma once

#include <functional>
#include <vector>

namespace veltrane {

struct Cell
{
    int row = 0;
    int column = 0;

    bool operator==(const Cell &o) const { return row == o.row && column == o.column; }
};

// The cells of an n-by-n lattice that the segment from (ax, ay) to (bx, by) passes through,
// in order from a, each once. Coordinates are in cells: x is the column, y the row, and cell
// (i, j) covers [j, j + 1) × [i, i + 1). Each cell shares a side with the one before it, so
// a wall drawn along any segment has no diagonal gaps. Parts outside the lattice are left out.
std::vector<Cell> cellsAlong(double ax, double ay, double bx, double by, int n);

// The cells of the size-by-size square centred on centre (size odd), inside the lattice.
std::vector<Cell> brushCells(Cell centre, int size, int n);

// The cells of the filled rectangle with corners a and b, inside the lattice.
std::vector<Cell> rectangleCells(Cell a, Cell b, int n);

// The cells connected to start through shared sides on which fillable holds, start included
// (none when start is outside the lattice or not fillable), in the order they are reached.
std::vector<Cell> connectedArea(Cell start, int n, const std::function<bool(int row, int column)> &fillable);

} // namespace veltrane
