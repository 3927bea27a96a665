/*
 * Writes successive lattice pictures under consecutive numbers, which lets ffmpeg read them back
 * through pattern().
 */
#include "frames.h"

#include "latticeimage.h"
#include "outputimage.h"

#include <QDir>

namespace veltrane {

FrameSequence::FrameSequence(const QString &folder, int cellSize)
    : dir(folder)
    , cellSize(cellSize)
{
}

QString FrameSequence::framePath(int k) const
{
    // k = 7 gives frame-000007.png; the six-digit padding must match %06d in pattern().
    return QDir(dir).filePath(QStringLiteral("frame-%1.png").arg(k, 6, 10, QLatin1Char('0')));
}

QString FrameSequence::pattern() const
{
    return QDir(dir).filePath(QStringLiteral("frame-%06d.png"));
}

QString FrameSequence::add(const Lattice &lattice)
{
    const QString path = framePath(frames);
    const QImage image = latticeImage(lattice, cellSize);
    if (image.isNull())
        return QStringLiteral("%1: a picture of %2 pixels per cell is too large").arg(QDir::toNativeSeparators(path)).arg(cellSize);
    const QString error = writeImageFile(path, image);
    // The count moves on success alone, so the numbering has no gaps and a retry uses the same
    // name.
    if (error.isEmpty())
        ++frames;
    return error;
}

} // namespace veltrane
