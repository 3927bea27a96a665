/*
 * Works out which cells a gesture covers, keeping nothing between calls. cellsAlong clips its
 * segment to the lattice, then walks from cell to cell over whichever grid line comes first.
 * brushCells hands its square to rectangleCells, which trims it to the lattice, and connectedArea
 * spreads breadth first from one cell, asking the caller which cells may be filled.
 */
#include "strokegeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace veltrane {

namespace {

// Clips the segment to the square [0, n] × [0, n] (Liang–Barsky); false when nothing is left.
bool clip(double &ax, double &ay, double &bx, double &by, int n)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    double t0 = 0.0;
    double t1 = 1.0;
    // Negative p means the segment heads in through that side, positive out through it; q is the
    // start's distance inside the side.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax, n - ax, ay, n - ay};
    for (int k = 0; k < 4; ++k) {
        // Parallel to this side: the segment lies wholly within it or wholly beyond it.
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false;
            continue;
        }
        // With n = 10, a segment from (-5, 5) to (5, 5) has t = -5 / -10 = 0.5 at the left side,
        // so its start moves to x = 0.
        const double t = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // The start is copied because ax and ay are overwritten before the end is computed from them.
    const double sx = ax, sy = ay;
    ax = sx + t0 * dx;
    ay = sy + t0 * dy;
    bx = sx + t1 * dx;
    by = sy + t1 * dy;
    return true;
}

int cellIndex(double v, int n)
{
    // A clipped point may lie on the far edge: with n = 10, v = 10.0 would give 10 and is brought
    // back to 9.
    return std::clamp(int(std::floor(v)), 0, n - 1);
}

} // namespace

std::vector<Cell> cellsAlong(double ax, double ay, double bx, double by, int n)
{
    std::vector<Cell> cells;
    // Below 1, n would cross the bounds of the clamp in cellIndex, and a value that is not finite
    // has no defined conversion to int.
    if (n < 1 || !std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by))
        return cells;
    if (!clip(ax, ay, bx, by, n))
        return cells;
    int x = cellIndex(ax, n), y = cellIndex(ay, n);
    const int endX = cellIndex(bx, n), endY = cellIndex(by, n);
    const double dx = bx - ax, dy = by - ay;
    const int stepX = dx > 0 ? 1 : -1;
    const int stepY = dy > 0 ? 1 : -1;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Parameter t (0..1 along the segment) at which the next column or row line is crossed.
    double nextX = dx == 0 ? inf : (stepX > 0 ? (x + 1 - ax) : (ax - x)) / std::abs(dx);
    double nextY = dy == 0 ? inf : (stepY > 0 ? (y + 1 - ay) : (ay - y)) / std::abs(dy);
    // From (0.5, 0.5) to (4.5, 2.5), columns are crossed at t = 0.125 and every 0.25 after, rows
    // at 0.25 and every 0.5 after: six moves, seven cells.
    const double deltaX = dx == 0 ? inf : 1.0 / std::abs(dx);
    const double deltaY = dy == 0 ? inf : 1.0 / std::abs(dy);
    // Every move changes the row or the column by one toward the end cell, so the walk has
    // exactly this many moves whatever rounding does to the crossings.
    const int moves = std::abs(endX - x) + std::abs(endY - y);
    cells.reserve(std::size_t(moves) + 1);
    cells.push_back({y, x});
    for (int k = 0; k < moves; ++k) {
        // A direction that has reached its end cell is not moved in again; on a tie the column
        // goes first, so a corner is passed through a side neighbour.
        const bool alongX = y == endY || (x != endX && nextX <= nextY);
        if (alongX) {
            x += endX > x ? 1 : -1;
            nextX += deltaX;
        } else {
            y += endY > y ? 1 : -1;
            nextY += deltaY;
        }
        cells.push_back({y, x});
    }
    return cells;
}

std::vector<Cell> brushCells(Cell centre, int size, int n)
{
    // Size 5 gives half 2, two cells either side of the centre; sizes below 1 count as 1.
    const int half = std::max(size, 1) / 2;
    return rectangleCells({centre.row - half, centre.column - half}, {centre.row + half, centre.column + half}, n);
}

std::vector<Cell> rectangleCells(Cell a, Cell b, int n)
{
    std::vector<Cell> cells;
    // The corners may come in either order. A rectangle wholly outside ends with top > bottom or
    // left > right, and the loops add nothing.
    const int top = std::max(0, std::min(a.row, b.row));
    const int bottom = std::min(n - 1, std::max(a.row, b.row));
    const int left = std::max(0, std::min(a.column, b.column));
    const int right = std::min(n - 1, std::max(a.column, b.column));
    for (int i = top; i <= bottom; ++i)
        for (int j = left; j <= right; ++j)
            cells.push_back({i, j});
    return cells;
}

std::vector<Cell> connectedArea(Cell start, int n, const std::function<bool(int, int)> &fillable)
{
    std::vector<Cell> area;
    auto inside = [n](int i, int j) { return i >= 0 && j >= 0 && i < n && j < n; };
    if (!inside(start.row, start.column) || !fillable(start.row, start.column))
        return area;
    std::vector<bool> seen(std::size_t(n) * std::size_t(n), false);
    auto mark = [&](int i, int j) { seen[std::size_t(i) * std::size_t(n) + std::size_t(j)] = true; };
    mark(start.row, start.column);
    area.push_back(start);
    // The area itself is the queue: cells are appended when first reached and visited in order.
    for (std::size_t k = 0; k < area.size(); ++k) {
        // A copy, since push_back below may move the list's storage.
        const Cell c = area[k];
        const Cell next[4] = {{c.row, c.column + 1}, {c.row - 1, c.column}, {c.row, c.column - 1}, {c.row + 1, c.column}};
        for (const Cell &m : next) {
            if (!inside(m.row, m.column) || seen[std::size_t(m.row) * std::size_t(n) + std::size_t(m.column)])
                continue;
            // Refused cells are not marked, so fillable may be asked about one again from another
            // neighbour and should answer the same throughout.
            if (!fillable(m.row, m.column))
                continue;
            mark(m.row, m.column);
            area.push_back(m);
        }
    }
    return area;
}

} // namespace veltrane
