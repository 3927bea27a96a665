#include "populationplot.h"

#include "automaton.h"

#include <qcustomplot.h>

PopulationPlot::PopulationPlot(QCustomPlot *p)
    : plot(p)
{
    replotLater.setSingleShot(true);
    QObject::connect(&replotLater, &QTimer::timeout, plot, [this] { replot(); });
}

void PopulationPlot::update(const veltrane::Automaton &a)
{
    const std::vector<double> *series[kGraphCount] = {&a.historyQ5, &a.historyQ4, &a.historyQ8, &a.historyQ7,
                                                      &a.historyQ1};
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
        for (int g = 0; g < kGraphCount; ++g)
            plot->graph(g)->data()->clear();
        shown = 0;
        restartPending = false;
    }
    for (int g = 0; g < kGraphCount; ++g) {
        QCPGraph *graph = plot->graph(g);
        const std::vector<double> &values = *series[g];
        for (std::size_t k = shown; k < total; ++k)
            graph->addData(a.historyT[k], values[k]);
    }
    shown = total;

    plot->xAxis->setRange(0, double(a.generation));
    plot->yAxis->setRange(0, double(a.peakCount));

    if (!sinceReplot.isValid() || sinceReplot.elapsed() >= kReplotIntervalMs)
        replot();
    else if (!replotLater.isActive())
        replotLater.start(int(kReplotIntervalMs - sinceReplot.elapsed()));
}

void PopulationPlot::replot()
{
    replotLater.stop();
    plot->replot(QCustomPlot::rpRefreshHint);
    sinceReplot.restart();
}
