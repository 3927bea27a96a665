#pragma once

#include <QString>

namespace veltrane {

class Lattice;

// Numbered lattice pictures in one folder: frame-000000.png, frame-000001.png, ...
class FrameSequence
{
public:
    // Frames of cellSize pixels per cell into folder (which must exist).
    FrameSequence(const QString &folder, int cellSize);

    // Writes the lattice as the next frame; "" on success, else why not (no number is used up).
    QString add(const Lattice &lattice);

    int count() const { return frames; }
    const QString &folder() const { return dir; }
    // File name of frame number k (from 0) in the folder.
    QString framePath(int k) const;
    // The name pattern of the frames for ffmpeg's image sequence input.
    QString pattern() const;

private:
    QString dir;
    int cellSize;
    int frames = 0;
};

} // namespace veltrane
