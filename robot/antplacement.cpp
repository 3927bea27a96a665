#include "antplacement.h"

#include <cmath>

namespace veltrane {

namespace {

// The first k in 0..n-1 with k * s < v < (k + 1) * s, or -1.
int firstBand(double v, int n, double s)
{
    for (int k = 0; k < n; ++k) {
        if (v > k * s && v < (k + 1) * s)
            return k;
    }
    return -1;
}

} // namespace

std::optional<CellIndex> antCellAt(double x, double y, int n, double cellSize)
{
    // Truncating in double keeps huge coordinates defined; the hit set is a product of a row
    // band and a column band, so the first hit in row order is (first row, first column).
    const double X = std::trunc(x);
    const double Y = std::trunc(y);
    const int row = firstBand(Y, n, cellSize);
    if (row < 0)
        return std::nullopt;
    const int column = firstBand(X, n, cellSize);
    if (column < 0)
        return std::nullopt;
    return CellIndex{row, column};
}

} // namespace veltrane
