/*
 * Reduces a long history to the few points that QCustomPlot would draw anyway. The keys are first
 * cut into index ranges of one pixel column; for each range a curve then takes its end points from
 * the series and its extremes from two levels of stored blocks. The ranges depend on the axis and
 * keys alone, so curves with the same keys can share them.
 */
#include "plotfeed.h"

#include <qcustomplot.h>

#include <algorithm>
#include <limits>

using veltrane::HistorySeries;

void SeriesExtremes::extend(const HistorySeries &series)
{
    // Only full blocks are stored, and their number tells where to resume, so covered entries must
    // not change without clear(). With 150 entries, blocks 0..63 and 64..127 are kept and the last
    // 22 wait.
    for (std::size_t start = small.size() * kSmall; start + kSmall <= series.size(); start += kSmall) {
        double lo = series[start], hi = lo;
        for (std::size_t k = start + 1; k < start + kSmall; ++k) {
            lo = std::min(lo, series[k]);
            hi = std::max(hi, series[k]);
        }
        small.emplace_back(lo, hi);
    }
    constexpr std::size_t perLarge = kLarge / kSmall;
    for (std::size_t start = large.size() * perLarge; start + perLarge <= small.size(); start += perLarge) {
        std::pair<double, double> both = small[start];
        for (std::size_t b = start + 1; b < start + perLarge; ++b) {
            both.first = std::min(both.first, small[b].first);
            both.second = std::max(both.second, small[b].second);
        }
        large.push_back(both);
    }
}

void SeriesExtremes::clear()
{
    small = {};
    large = {};
}

std::pair<double, double> SeriesExtremes::over(const HistorySeries &series, std::size_t first, std::size_t last) const
{
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    auto take = [&](double a, double b) {
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    };
    // Takes the largest stored block that starts at k and ends by last, else a single entry. For
    // 60..200 that is four entries, blocks 64..127 and 128..191, then nine entries.
    std::size_t k = first;
    while (k <= last) {
        if (k % kLarge == 0 && k + kLarge - 1 <= last && k / kLarge < large.size()) {
            take(large[k / kLarge].first, large[k / kLarge].second);
            k += kLarge;
        } else if (k % kSmall == 0 && k + kSmall - 1 <= last && k / kSmall < small.size()) {
            take(small[k / kSmall].first, small[k / kSmall].second);
            k += kSmall;
        } else {
            take(series[k], series[k]);
            ++k;
        }
    }
    return {lo, hi};
}

KeyColumns keyColumns(const QCPAxis &keyAxis, const HistorySeries &keys)
{
    KeyColumns columns;
    const std::size_t total = keys.size();
    if (total == 0)
        return columns;
    const int reversedFactor = keyAxis.pixelOrientation();
    const int reversedRound = reversedFactor == -1 ? 1 : 0;
    auto columnStart = [&](double key) { return keyAxis.pixelToCoord(int(keyAxis.coordToPixel(key) + reversedRound)); };
    const double firstStart = columnStart(keys[0]);
    // One pixel in key units, measured once at the first column, so it fits every column only on a
    // linear axis.
    const double epsilon = qAbs(firstStart - keyAxis.pixelToCoord(keyAxis.coordToPixel(firstStart) + 1.0 * reversedFactor));
    std::size_t first = 0;
    double start = firstStart;
    while (first < total) {
        const double limit = start + epsilon;
        // The binary search relies on ascending keys. Starting at first + 1 leaves at least one
        // key in the column, so the loop always advances.
        const auto end = std::partition_point(keys.begin() + std::ptrdiff_t(first + 1), keys.begin() + std::ptrdiff_t(total),
                                              [limit](double key) { return key < limit; });
        const std::size_t last = std::size_t(end - keys.begin()) - 1;
        columns.emplace_back(first, last);
        first = last + 1;
        if (first < total)
            start = columnStart(keys[first]);
    }
    return columns;
}

void sampledPoints(const KeyColumns &columns, const HistorySeries &keys, const HistorySeries &values,
                   const SeriesExtremes &extremes, QVector<double> *outKeys, QVector<double> *outValues)
{
    outKeys->clear();
    outValues->clear();
    outKeys->reserve(int(columns.size() * 4));
    outValues->reserve(int(columns.size() * 4));
    auto put = [&](double key, double value) {
        outKeys->append(key);
        outValues->append(value);
    };
    for (const auto &[first, last] : columns) {
        if (last >= values.size())
            break;
        put(keys[first], values[first]);
        if (last > first) {
            // Keys 10..14 with values 3, 9, 1, 4, 5 give (10, 3), (10, 1), (14, 9), (14, 5), so
            // the keys stay in ascending order.
            const auto [lo, hi] = extremes.over(values, first, last);
            put(keys[first], lo);
            put(keys[last], hi);
            put(keys[last], values[last]);
        }
    }
}
