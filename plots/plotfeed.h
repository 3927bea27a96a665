#pragma once

#include "history.h"

#include <QVector>

#include <cstddef>
#include <utility>
#include <vector>

class QCPAxis;

// Minimum and maximum of every whole block of 64 and of 4096 entries of one history series,
// extended as the series grows, so the extremes of any stretch are found without reading it all.
class SeriesExtremes
{
public:
    // Takes in the entries of series added since the last call (or since clear()).
    void extend(const veltrane::HistorySeries &series);
    void clear();
    // {minimum, maximum} of series[first..last], both included; first <= last < series.size().
    std::pair<double, double> over(const veltrane::HistorySeries &series, std::size_t first, std::size_t last) const;

    static constexpr std::size_t kSmall = 64;
    static constexpr std::size_t kLarge = 4096;

private:
    std::vector<std::pair<double, double>> small, large;
};

// The points of one curve (keys ascending) that QCustomPlot's adaptive sampling draws exactly as
// it draws all of them on this key axis: per group of points that share a pixel column, the first,
// the least, the greatest and the last; a column with one point keeps it. At most four per column.
void sampledPoints(const QCPAxis &keyAxis, const veltrane::HistorySeries &keys, const veltrane::HistorySeries &values,
                   const SeriesExtremes &extremes, QVector<double> *outKeys, QVector<double> *outValues);
