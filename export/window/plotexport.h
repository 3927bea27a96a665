#pragma once

#include <QByteArray>
#include <QString>

class QCustomPlot;

namespace veltrane {

enum class PlotFormat { Png, Pdf, Svg };

// The format a file name asks for by its suffix (.png, .pdf, .svg in any case); false for any other.
bool plotFormatFor(const QString &path, PlotFormat *format);

// The plot as drawn now, at its widget's size, encoded in format; nothing if it cannot be drawn.
QByteArray plotBytes(QCustomPlot *plot, PlotFormat format);

// Writes the plot to path in the format of its suffix through the output writer: "" on success,
// else "<path>: <reason>"; *note, if given, receives the writer's note.
QString savePlot(QCustomPlot *plot, const QString &path, QString *note = nullptr);

} // namespace veltrane
