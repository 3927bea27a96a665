#pragma once

#include <QByteArray>
#include <QString>

class QImage;

namespace veltrane {

// Replaces the file at path with bytes through the shared output writer: on failure nothing
// half-written is left under that name. Returns "" on success, else "<path>: <reason>".
QString writeExport(const QString &path, const QByteArray &bytes);

// The image encoded as PNG, or nothing when it cannot be encoded.
QByteArray pngBytes(const QImage &image);

// name with "." + suffix appended when its file name has no suffix at all.
QString withDefaultSuffix(const QString &name, const QString &suffix);

// "" when folder is an existing directory this process can create files in, else why not.
QString checkWritableFolder(const QString &folder);

} // namespace veltrane
