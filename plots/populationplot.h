#pragma once

#include "plotfeed.h"

#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <cstddef>

class QCustomPlot;
namespace veltrane {
class Automaton;
}

// The main window's plot of the Q5, Q4, Q8, Q7 and Q1 counts over the generations.
// Each update hands over only the new history entries; replots are held to about
// 30 per second so a fast automaton does not spend its time drawing curves. Once the
// history is much longer than the plot is wide, each replot gives the graphs only the
// points that draw the same picture (see sampledPoints), so their memory stays bounded.
class PopulationPlot
{
public:
    explicit PopulationPlot(QCustomPlot *plot);

    // Brings the five graphs up to the automaton's history and redraws. The automaton is
    // read again at later redraws: it must outlive this plot or the next restart().
    void update(const veltrane::Automaton &automaton);
    // The next update replaces the curves instead of extending them (after a rebuild).
    void restart() { restartPending = true; }

    static constexpr int kGraphCount = 5;
    static constexpr int kReplotIntervalMs = 33;
    // Up to this many history entries per pixel of plot width every entry is handed over.
    static constexpr int kAllPointsPerPixel = 8;

private:
    void replot();
    // Runs once the plot is laid out for a redraw: hands the graphs what they draw.
    void feed();
    // Whether entries are more than the plot shows every one of.
    bool longerThanWide(std::size_t entries) const;

    QCustomPlot *plot;
    const veltrane::Automaton *source = nullptr;
    std::array<SeriesExtremes, kGraphCount> extremes;
    std::size_t shown = 0;
    bool sampled = false; // the graphs hold sampled points, not every entry
    bool restartPending = false;
    QElapsedTimer sinceReplot;
    QTimer replotLater;
};
