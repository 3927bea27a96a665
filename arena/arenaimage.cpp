/*
 * Turns picture files into lattices of cell states, and lattices back into pictures. readArena
 * sniffs the first bytes of a file: a recognised picture is decoded by ArenaImage::read and then
 * resampled by toLattice, and anything else goes to the lattice text reader. Failures travel back
 * as an error text in the result, so a caller checks that before using the image or lattice. Both
 * directions share the palette kStateRgb through colourOf, and no state is kept between calls.
 */
#include "arenaimage.h"

#include "states.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

namespace veltrane {

namespace {

constexpr int kRepellent = 2;
// A picture much larger than the lattice is decoded at this many pixels per cell.
constexpr int kPixelsPerCell = 3;

// Only the file's name is shown, not its directory. Both texts go into one arg call, so a "%2"
// inside a file name is not taken for a placeholder.
QString refusal(const QString &path, const QString &reason)
{
    return QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), reason);
}

// Eight bytes are enough for the longest signature formatOf compares. A file that cannot be opened
// gives an empty head, which readArena treats as "not a picture".
QByteArray headOf(const QString &path)
{
    // Checked before opening, since opening a named pipe for reading can block until something
    // writes to it.
    if (!QFileInfo(path).isFile())
        return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
}

} // namespace

QByteArray ArenaImage::formatOf(const QByteArray &head)
{
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (head.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return "gif";
    if (head.startsWith("BM"))
        return "bmp";
    return QByteArray();
}

ImageRead ArenaImage::read(const QString &path, int dimension)
{
    ImageRead result;
    const QFileInfo info(path);
    if (!info.isFile()) {
        result.error = refusal(path, info.exists() ? QStringLiteral("not a regular file") : QStringLiteral("no such file"));
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = refusal(path, file.errorString());
        return result;
    }
    // peek leaves the file position at the start, where the reader below has to begin decoding.
    const QByteArray format = formatOf(file.peek(8));
    if (format.isEmpty()) {
        result.error = refusal(path, QStringLiteral("not a PNG, JPEG, BMP or GIF picture"));
        return result;
    }
    QImageReader reader(&file, format);
    // Keeps the reader to the format recognised above instead of letting it probe for another.
    reader.setDecideFormatFromContent(false);
    // A photograph taken with the camera turned is read the way up it was taken.
    reader.setAutoTransform(true);
    auto tooLarge = [](QSize s) { return s.width() > kMaxSide || s.height() > kMaxSide; };
    auto sizeText = [](QSize s) { return QStringLiteral("%1 × %2 pixels").arg(s.width()).arg(s.height()); };
    // Comes from the header, before any pixels are decoded. It is invalid when the format handler
    // cannot tell the size, so the limit is checked again after decoding.
    const QSize declared = reader.size();
    if (declared.isValid() && tooLarge(declared)) {
        result.error = refusal(path, QStringLiteral("%1, more than %2 on a side").arg(sizeText(declared)).arg(kMaxSide));
        return result;
    }
    if (declared.isValid() && declared.isEmpty()) {
        result.error = refusal(path, QStringLiteral("an empty picture (%1)").arg(sizeText(declared)));
        return result;
    }
    // With dimension 200 the limit is 600, so a 6000 × 3000 picture is decoded at 600 × 300. A
    // 6000 × 2 one would scale to 600 × 0; expandedTo makes that 600 × 1.
    const int reduced = dimension * kPixelsPerCell;
    if (dimension > 0 && declared.isValid() && (declared.width() > reduced || declared.height() > reduced))
        reader.setScaledSize(declared.scaled(reduced, reduced, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull()) {
        result.error = refusal(path, QStringLiteral("cannot be read as %1: %2").arg(QString::fromLatin1(format.toUpper()),
                                                                                  reader.errorString()));
        return result;
    }
    // The declared size is preferred because image may have been decoded smaller. It ignores the
    // rotation applied on reading, so its sides can be swapped against image; the larger side,
    // which sets the lattice dimension, is the same either way.
    result.size = declared.isValid() ? declared : image.size();
    if (tooLarge(result.size)) {
        result.error = refusal(path, QStringLiteral("%1, more than %2 on a side").arg(sizeText(result.size)).arg(kMaxSide));
        return result;
    }
    result.image = image.convertToFormat(QImage::Format_RGB32);
    return result;
}

int ArenaImage::defaultDimension(QSize size, int maxDimension)
{
    const int side = std::max(size.width(), size.height());
    // The inner max keeps the upper bound at 1 or more, as std::clamp needs its bounds in order.
    // With maxDimension 660, 1000 × 400 gives 660 and 300 × 200 gives 300.
    return std::clamp(side, 1, std::max(1, maxDimension));
}

int ArenaImage::nearestState(QRgb rgb)
{
    int best = 0;
    int bestDistance = INT_MAX;
    for (int s = 0; s < kStateCount; ++s) {
        const QRgb colour = colourOf(s);
        const int dr = qRed(rgb) - qRed(colour);
        const int dg = qGreen(rgb) - qGreen(colour);
        const int db = qBlue(rgb) - qBlue(colour);
        const int d = dr * dr + dg * dg + db * db;
        // Strictly less, so an equally near later state does not replace an earlier one.
        if (d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best;
}

QRgb ArenaImage::colourOf(int state)
{
    return state >= 0 && state < kStateCount ? QRgb(0xff000000u | kStateRgb[state]) : qRgb(255, 255, 255);
}

LatticeStates ArenaImage::toLattice(const QImage &source, int n)
{
    LatticeStates lattice;
    if (n < 1 || source.isNull())
        return lattice;
    const QImage image = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    lattice.dimension = n;
    lattice.states.assign(std::size_t(n) * std::size_t(n), std::uint8_t(kRepellent));

    // 64-bit, so that products such as w * n and r * h do not overflow int.
    const std::int64_t w = image.width();
    const std::int64_t h = image.height();
    const std::int64_t side = std::max(w, h);
    // The cells the picture covers, its proportions kept, centred.
    const std::int64_t cw = std::max<std::int64_t>(1, (w * n + side / 2) / side);
    // Rounded to the nearest cell, and at least one, so a very thin picture still leaves a line.
    // For 600 × 300 and n = 200, cw is 200, ch is 100, ox is 0 and oy is 50: rows 0 to 49 and 150
    // to 199 stay repellent.
    const std::int64_t ch = std::max<std::int64_t>(1, (h * n + side / 2) / side);
    const std::int64_t ox = (n - cw) / 2;
    const std::int64_t oy = (n - ch) / 2;

    // Remembers the last colour looked up, so a run of equal pixels costs one palette search.
    QRgb lastRgb = 0;
    int lastState = 0;
    auto stateAt = [&](std::int64_t x, std::int64_t y) {
        const QRgb rgb = reinterpret_cast<const QRgb *>(image.constScanLine(int(y)))[x] | 0xff000000u;
        if (rgb != lastRgb) {
            lastRgb = rgb;
            lastState = nearestState(rgb);
        }
        return lastState;
    };
    lastState = nearestState(lastRgb);

    for (std::int64_t r = 0; r < ch; ++r) {
        // Pixel rows [y0, y1) fall into cell row r; at least one when the picture is enlarged.
        const std::int64_t y0 = r * h / ch;
        // Shrinking 300 rows to 100 gives cell row r the pixel rows 3r to 3r + 2, with no gaps or
        // overlaps. Enlarging 2 rows to 4 gives pixel rows 0, 0, 1, 1; without the max, some cells
        // would have no pixels to vote.
        const std::int64_t y1 = std::max(y0 + 1, (r + 1) * h / ch);
        for (std::int64_t c = 0; c < cw; ++c) {
            const std::int64_t x0 = c * w / cw;
            const std::int64_t x1 = std::max(x0 + 1, (c + 1) * w / cw);
            // Indexed by state code, so it needs a slot for every code nearestState can return.
            std::array<std::int64_t, 9> votes{};
            for (std::int64_t y = y0; y < y1; ++y)
                for (std::int64_t x = x0; x < x1; ++x)
                    ++votes[std::size_t(stateAt(x, y))];
            // The most common state; a tie goes to the state of the middle pixel when it is one of them.
            const std::int64_t most = *std::max_element(votes.begin(), votes.end());
            int chosen = stateAt((x0 + x1 - 1) / 2, (y0 + y1 - 1) / 2);
            // When the middle pixel's state is not among the most common, find takes the lowest
            // code that is.
            if (votes[std::size_t(chosen)] != most)
                chosen = int(std::find(votes.begin(), votes.end(), most) - votes.begin());
            lattice.states[std::size_t((oy + r) * n + ox + c)] = std::uint8_t(chosen);
        }
    }
    return lattice;
}

QImage ArenaImage::picture(const LatticeStates &lattice)
{
    const int n = lattice.dimension;
    QImage image(n, n, QImage::Format_RGB32);
    for (int i = 0; i < n; ++i) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(i));
        for (int j = 0; j < n; ++j)
            line[j] = colourOf(lattice.at(i, j));
    }
    return image;
}

// The content decides, not the file name's suffix.
ReadResult readArena(const QString &path, int maxDimension, int imageSize)
{
    if (ArenaImage::formatOf(headOf(path)).isEmpty())
        return LatticeFile::read(path, maxDimension);

    ReadResult result;
    auto tooLarge = [&](QSize size) {
        result.error = refusal(path, QStringLiteral("a picture of %1 × %2 pixels would make a lattice of %3, more than %4;"
                                                    " choose a smaller size")
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(std::max(size.width(), size.height()))
                                         .arg(maxDimension));
        return result;
    };
    if (imageSize < 0 || imageSize > maxDimension) {
        result.error = refusal(path, QStringLiteral("an image size of %1; it must be 1 to %2").arg(imageSize).arg(maxDimension));
        return result;
    }
    if (imageSize == 0) {
        // Refused by its declared size before anything is decoded.
        const QSize declared = QImageReader(path).size();
        if (declared.isValid() && std::max(declared.width(), declared.height()) > maxDimension)
            return tooLarge(declared);
    }
    const ImageRead picture = ArenaImage::read(path, imageSize);
    if (!picture.ok()) {
        result.error = picture.error;
        return result;
    }
    const int n = imageSize > 0 ? imageSize : std::max(picture.size.width(), picture.size.height());
    // Can only hold when imageSize is 0, since a chosen size was checked against maxDimension
    // above.
    if (n > maxDimension)
        return tooLarge(picture.size);
    result.lattice = ArenaImage::toLattice(picture.image, n);
    return result;
}

} // namespace veltrane
