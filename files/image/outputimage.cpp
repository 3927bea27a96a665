/*
 * Encodes pictures in memory and passes the finished bytes to the output writer. Both write
 * functions go through encodeImage() first, one for an output already opened and one for a path,
 * so a picture that cannot be encoded never reaches the target.
 */
#include "outputimage.h"

#include "outputfile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

namespace veltrane {

QByteArray imageFormatFor(const QString &path)
{
    // Just the part after the last dot counts: "a.png.JPG" is a jpeg, and a name without a dot
    // falls through to the empty result.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return QByteArrayLiteral("png");
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return QByteArrayLiteral("jpeg");
    if (suffix == QLatin1String("bmp"))
        return QByteArrayLiteral("bmp");
    return QByteArray();
}

QByteArray encodeImage(const QImage &image, const QByteArray &format, QString *error)
{
    // Encoded in memory, so that a failed write is the writer's, with the system's reason, and not
    // an image library's "write error".
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        *error = writer.errorString();
        // Drops whatever the encoder wrote before it failed, since callers take empty bytes as the
        // sign of failure.
        return QByteArray();
    }
    return bytes;
}

QString writeImage(OutputFile &out, const QImage &image, const QByteArray &format)
{
    QString error;
    const QByteArray bytes = encodeImage(image, format, &error);
    if (bytes.isEmpty())
        return QStringLiteral("%1: %2").arg(out.where(), error);
    return out.write(bytes);
}

QString writeImageFile(const QString &path, const QImage &image, QString *note)
{
    const QByteArray format = imageFormatFor(path);
    if (format.isEmpty())
        return QStringLiteral("%1: not a picture name, the name must end in .png, .jpg, .jpeg or .bmp").arg(path);
    QString error;
    const QByteArray bytes = encodeImage(image, format, &error);
    if (bytes.isEmpty())
        return QStringLiteral("%1: %2").arg(path, error);
    return writeFile(path, bytes, note);
}

} // namespace veltrane
