#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <cstddef>

class QCustomPlot;
namespace veltrane {
class Automaton;
}

// The main window's plot of the Q5, Q4, Q8, Q7 and Q1 counts over the generations.
// Each update hands over only the new history entries; replots are held to about
// 30 per second so a fast automaton does not spend its time drawing curves.
class PopulationPlot
{
public:
    explicit PopulationPlot(QCustomPlot *plot);

    // Brings the five graphs up to the automaton's history and redraws.
    void update(const veltrane::Automaton &automaton);
    // The next update replaces the curves instead of extending them (after a rebuild).
    void restart() { restartPending = true; }

    static constexpr int kGraphCount = 5;
    static constexpr int kReplotIntervalMs = 33;

private:
    void replot();

    QCustomPlot *plot;
    std::size_t shown = 0;
    bool restartPending = false;
    QElapsedTimer sinceReplot;
    QTimer replotLater;
};
