/*
 * Draws a lattice as an indexed-colour picture in which each pixel byte is a state code looked up
 * in the colour table.
 */
#include "latticeimage.h"

#include "lattice.h"

#include <algorithm>

namespace veltrane {

int fittedCellSize(int n)
{
    // n = 100 gives 6 pixels; n = 1000 divides to 0 and is raised to 1.
    return n > 0 ? std::max(1, 660 / n) : 1;
}

QImage latticeImage(const Lattice &lattice, int cellSize)
{
    const int n = lattice.dimension();
    // Dividing the limit avoids overflow in n * cellSize.
    if (n < 1 || cellSize < 1 || cellSize > kMaxPictureSide / n)
        return QImage();
    // One byte per pixel: a 16384-pixel picture takes 256 MiB instead of 1 GiB.
    QImage image(n * cellSize, n * cellSize, QImage::Format_Indexed8);
    if (image.isNull())
        return image;
    // The extra last entry stays black and serves any code outside 0..8.
    QVector<QRgb> colours(kStateCount + 1, qRgb(0, 0, 0));
    for (int s = 0; s < kStateCount; ++s)
        colours[s] = QRgb(0xff000000u | kStateRgb[s]);
    image.setColorTable(colours);
    for (int i = 0; i < n; ++i) {
        uchar *first = image.scanLine(i * cellSize);
        for (int j = 0; j < n; ++j) {
            const int s = lattice.state(i, j);
            const uchar index = uchar(s >= 0 && s < kStateCount ? s : kStateCount);
            std::fill(first + j * cellSize, first + (j + 1) * cellSize, index);
        }
        // The cell row's first pixel line is complete here, so the others are plain copies.
        for (int y = 1; y < cellSize; ++y)
            std::copy(first, first + image.width(), image.scanLine(i * cellSize + y));
    }
    return image;
}

} // namespace veltrane
