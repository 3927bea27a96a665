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

// Index ranges [first, last] of keys (ascending) that QCustomPlot's adaptive sampling groups into
// one pixel column on this key axis: a group starts at its first point, its column at that point's
// pixel, and it takes every later key below one pixel further.
using KeyColumns = std::vector<std::pair<std::size_t, std::size_t>>;
KeyColumns keyColumns(const QCPAxis &keyAxis, const veltrane::HistorySeries &keys);

// The points of one curve over those columns of its keys that the sampling draws exactly as it
// draws all of them: per column the first, the least, the greatest and the last point; a column with
// one point keeps it. At most four per column.
void sampledPoints(const KeyColumns &columns, const veltrane::HistorySeries &keys, const veltrane::HistorySeries &values,
                   const SeriesExtremes &extremes, QVector<double> *outKeys, QVector<double> *outValues);
