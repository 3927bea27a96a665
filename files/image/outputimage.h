#pragma once

#include <QByteArray>
#include <QString>

class QImage;

namespace veltrane {

class OutputFile;

// The image format of path's extension, in any case: "png" (.png), "jpeg" (.jpg, .jpeg) or "bmp"
// (.bmp); empty for any other extension or none.
QByteArray imageFormatFor(const QString &path);

// The image encoded in format by Qt's image writers: the bytes, or empty with *error set.
QByteArray encodeImage(const QImage &image, const QByteArray &format, QString *error);

// Encodes image in format and writes it to an opened out: empty, or "<where>: <reason>", the
// system's reason when the write fails.
QString writeImage(OutputFile &out, const QImage &image, const QByteArray &format);

// Writes image as the whole of path, in the format its extension names, as writeFile does.
QString writeImageFile(const QString &path, const QImage &image, QString *note = nullptr);

} // namespace veltrane
