/*
 * Keeps a live plot of several counts of an automaton, limiting both how often it is redrawn and
 * how many points it holds. Updates append new entries while the history is short; past the width
 * limit they add no points and just extend the stored extremes. A redraw then reaches feed()
 * through QCustomPlot's afterLayout signal, where the graphs are refilled with sampled points. The
 * automaton passed last must outlive any later redraw.
 */
#include "populationplot.h"

#include "automaton.h"

#include <qcustomplot.h>

namespace {

// The position here is both the graph's index and the index of its extremes, so the order must
// match the pens set in update().
std::array<const veltrane::HistorySeries *, PopulationPlot::kGraphCount> plotted(const veltrane::Automaton &a)
{
    return {&a.historyQ5, &a.historyQ4, &a.historyQ8, &a.historyQ7, &a.historyQ1};
}

} // namespace

PopulationPlot::PopulationPlot(QCustomPlot *p)
    : plot(p)
{
    replotLater.setSingleShot(true);
    QObject::connect(&replotLater, &QTimer::timeout, plot, [this] { replot(); });
    // afterLayout comes once the axis rect has its new size and before drawing, so the sampling
    // fits the width about to be drawn.
    QObject::connect(plot, &QCustomPlot::afterLayout, plot, [this] { feed(); });
}

bool PopulationPlot::longerThanWide(std::size_t entries) const
{
    return double(entries) > kAllPointsPerPixel * (plot->xAxis->axisRect()->width() + 2);
}

void PopulationPlot::update(const veltrane::Automaton &a)
{
    source = &a;
    const auto series = plotted(a);
    if (plot->graphCount() == 0) {
        for (int g = 0; g < kGraphCount; ++g)
            plot->addGraph();
        plot->graph(0)->setPen(QPen(QColor(0, 153, 0)));
        plot->graph(1)->setPen(QPen(QColor(255, 230, 0)));
        plot->graph(2)->setPen(QPen(QColor(64, 185, 64)));
        plot->graph(3)->setPen(QPen(QColor(160, 128, 128)));
        plot->xAxis->setLabel(QStringLiteral("Generation"));
        plot->yAxis->setLabel(QStringLiteral("Cells"));
    }
    const std::size_t total = a.historyT.size();
    if (restartPending || total < shown) {
        for (int g = 0; g < kGraphCount; ++g) {
            plot->graph(g)->data()->clear();
            extremes[std::size_t(g)].clear();
        }
        shown = 0;
        sampled = false;
        restartPending = false;
    }
    // A history already far longer than the plot is wide is only ever sampled.
    if (longerThanWide(total))
        sampled = true;
    for (int g = 0; g < kGraphCount; ++g) {
        const veltrane::HistorySeries &values = *series[std::size_t(g)];
        // Extended even while every point is added, since a narrower plot can make feed() start
        // sampling at the next redraw.
        extremes[std::size_t(g)].extend(values);
        if (sampled)
            continue; // the next redraw samples the whole history again
        QCPGraph *graph = plot->graph(g);
        for (std::size_t k = shown; k < total; ++k)
            graph->addData(a.historyT[k], values[k]);
    }
    shown = total;

    plot->xAxis->setRange(0, double(a.generation));
    plot->yAxis->setRange(0, double(a.peakCount));

    // The first call redraws at once; later ones within the interval share one timer, left running
    // so that steady updates can't keep pushing the redraw back.
    if (!sinceReplot.isValid() || sinceReplot.elapsed() >= kReplotIntervalMs)
        replot();
    else if (!replotLater.isActive())
        replotLater.start(int(kReplotIntervalMs - sinceReplot.elapsed()));
}

void PopulationPlot::feed()
{
    if (!source || plot->graphCount() != kGraphCount || restartPending)
        return;
    const veltrane::Automaton &a = *source;
    const std::size_t total = std::min(shown, a.historyT.size());
    const bool sample = longerThanWide(total);
    if (!sample && !sampled)
        return; // the graphs hold every entry already
    const auto series = plotted(a);
    QVector<double> keys, values;
    // The graphs share their keys, and so the columns the sampling groups them in.
    const KeyColumns columns = sample ? keyColumns(*plot->xAxis, a.historyT) : KeyColumns();
    for (int g = 0; g < kGraphCount; ++g) {
        const veltrane::HistorySeries &counts = *series[std::size_t(g)];
        if (sample) {
            sampledPoints(columns, a.historyT, counts, extremes[std::size_t(g)], &keys, &values);
        } else {
            // The plot has become wide enough again: the graphs get every entry up to shown, from
            // where update() goes on appending.
            keys = QVector<double>(a.historyT.begin(), a.historyT.begin() + std::ptrdiff_t(total));
            values = QVector<double>(counts.begin(), counts.begin() + std::ptrdiff_t(total));
        }
        plot->graph(g)->setData(keys, values, true);
    }
    sampled = sample;
}

void PopulationPlot::replot()
{
    // This redraw covers one that was still waiting.
    replotLater.stop();
    plot->replot(QCustomPlot::rpRefreshHint);
    sinceReplot.restart();
}
