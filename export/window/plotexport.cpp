/*
 * Turns a plot widget into PNG, PDF or SVG bytes in memory and saves them under the name given.
 * savePlot() settles the format from the suffix, has plotBytes() draw, then hands the finished
 * bytes to writeFile(), so a wrong suffix or a failed drawing ends before the target is touched.
 * PDF and SVG share drawVectors(); PNG goes through a pixmap and the common image encoder.
 */
#include "plotexport.h"

#include "outputfile.h"
#include "outputimage.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>

namespace veltrane {

namespace {

// Draws the plot as vectors into device, which is size by size units.
bool drawVectors(QCustomPlot *plot, QPaintDevice *device, const QSize &size)
{
    QCPPainter painter;
    if (!painter.begin(device))
        return false;
    // Each call switches on one more flag and leaves the earlier ones on, so both modes hold while
    // drawing.
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    plot->toPainter(&painter, size.width(), size.height());
    // The SVG text is put out when painting ends, so this must come before the caller closes its
    // buffer.
    return painter.end();
}

} // namespace

bool plotFormatFor(const QString &path, PlotFormat *format)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        *format = PlotFormat::Png;
    else if (suffix == QLatin1String("pdf"))
        *format = PlotFormat::Pdf;
    else if (suffix == QLatin1String("svg"))
        *format = PlotFormat::Svg;
    else
        return false;
    return true;
}

QByteArray plotBytes(QCustomPlot *plot, PlotFormat format)
{
    const QSize size = plot->size();
    if (size.isEmpty())
        return QByteArray();
    if (format == PlotFormat::Png) {
        QString error;
        return encodeImage(plot->toPixmap(size.width(), size.height()).toImage(), "png", &error);
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool drawn = false;
    if (format == PlotFormat::Pdf) {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("Veltrane"));
        pdf.setTitle(QStringLiteral("Population"));
        // One point per pixel of the widget: the page is the plot's size.
        pdf.setResolution(72);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch a widget of 640 by 480 pixels gives a page of 640 by 480 points.
        // ExactMatch keeps that size from being swapped for a standard page close to it.
        pdf.setPageSize(QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch));
        drawn = drawVectors(plot, &pdf, size);
    } else {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        // CSS pixels: viewers show the drawing at the widget's size.
        svg.setResolution(96);
        // The view box equals the size, so one drawing unit is one widget pixel.
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(QStringLiteral("Population"));
        drawn = drawVectors(plot, &svg, size);
    }
    buffer.close();
    return drawn ? bytes : QByteArray();
}

QString savePlot(QCustomPlot *plot, const QString &path, QString *note)
{
    PlotFormat format;
    if (!plotFormatFor(path, &format))
        return QStringLiteral("%1: unknown format \".%2\": use .png, .pdf or .svg")
            .arg(QDir::toNativeSeparators(path), QFileInfo(path).suffix());
    const QByteArray bytes = plotBytes(plot, format);
    if (bytes.isEmpty())
        return QStringLiteral("%1: the plot could not be drawn").arg(QDir::toNativeSeparators(path));
    return writeFile(path, bytes, note);
}

} // namespace veltrane
