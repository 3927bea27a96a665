#pragma once

#include "latticefile.h"

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QSize>
#include <QString>

namespace veltrane {

// A picture read for an arena, or why it was refused.
struct ImageRead
{
    QImage image;
    QSize size;    // the file's own size in pixels
    QString error; // "<file>: <reason>" when refused

    bool ok() const { return error.isEmpty(); }
};

// Pictures as lattices: every pixel takes the state whose colour is nearest, and every cell
// the state most of its pixels took.
class ArenaImage
{
public:
    // Pictures wider or taller than this are refused before they are decoded.
    static constexpr int kMaxSide = 20000;

    // "png", "jpeg", "bmp" or "gif" when the bytes open like a file of that format, else empty.
    static QByteArray formatOf(const QByteArray &head);

    // Reads the picture at path. Refused: not one of the four formats, unreadable, empty, or
    // more than kMaxSide pixels on a side. With dimension > 0 a much larger picture is decoded
    // at a reduced size that still gives every cell of an n = dimension lattice a few pixels.
    static ImageRead read(const QString &path, int dimension = 0);

    // The lattice dimension a picture of this size gets unless one is chosen: its larger side
    // when that is at most maxDimension, else maxDimension.
    static int defaultDimension(QSize size, int maxDimension);

    // The n-by-n lattice of image (n >= 1): the picture fitted into it keeping its proportions
    // and centred; cells it does not cover are repellent, like the ring of a new lattice.
    static LatticeStates toLattice(const QImage &image, int n);

    // The state 0..8 whose colour is nearest to rgb (squared distance; ties to the lower code).
    static int nearestState(QRgb rgb);
    // The colour the cells of a state code 0..8 are drawn in; white for any other code.
    static QRgb colourOf(int state);
    // The lattice drawn with one pixel per cell.
    static QImage picture(const LatticeStates &lattice);
};

// Reads an arena for a lattice of at most maxDimension: a lattice text file, or a picture
// recognised by its content. A picture becomes an imageSize lattice (1..maxDimension), or
// without one (0) a lattice of its own larger side, refused when that exceeds maxDimension.
ReadResult readArena(const QString &path, int maxDimension, int imageSize = 0);

} // namespace veltrane
