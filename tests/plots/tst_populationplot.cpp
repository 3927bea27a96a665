/*
 * Checks that PopulationPlot, which may hold fewer points than the history has entries, still
 * paints the same pixels as a plot that holds them all. A repeatable generator fills an
 * Automaton's history, a second QCustomPlot is fed that history in full, and grabbed images of the
 * two are compared. Counting the points held then shows whether a long history was really thinned
 * out. A separate test compares the minimum and maximum that SeriesExtremes reports for a stretch
 * with a plain scan of the same values.
 */
#include "automaton.h"
#include "plotfeed.h"
#include "populationplot.h"

#include <qcustomplot.h>

#include <QtTest>

#include <algorithm>
#include <cstdint>

using veltrane::Automaton;
using veltrane::HistorySeries;

namespace {

// A history of `length` generations: slow drifts with single-generation spikes in both
// directions, so a sampling that drops a point shows.
void fillHistory(Automaton &a, int length, int spikeEvery, std::uint32_t seed)
{
    a.rebuild(4);
    std::uint32_t r = seed;
    // Unsigned arithmetic wraps, so a seed gives the same sequence on every run. A longer history
    // with the same seed and spikeEvery therefore begins with exactly the entries of a shorter
    // one, which the growth test relies on.
    auto next = [&r] { return r = r * 1664525u + 1013904223u; };
    int level[6] = {100, 2000, 500, 40, 900, 3000};
    for (int t = 1; t <= length; ++t) {
        // Each step moves a level by -3 to 3, and the clamp keeps it within 0 to 39999.
        for (int &v : level)
            v = std::clamp(v + int(next() % 7) - 3, 0, 39999);
        int out[6];
        std::copy(level, level + 6, out);
        // The spike goes into the copy, so the drift carries on undisturbed. With spikeEvery 7, t
        // = 7 sets out[1] to 39999 and t = 14 sets out[2] to 0. For an odd spikeEvery the odd
        // indices get the high spikes and the even ones the zeros.
        if (spikeEvery > 0 && t % spikeEvery == 0)
            out[t % 6] = (t / spikeEvery) % 2 ? 39999 : 0;
        a.generation = t;
        a.historyT.push_back(t);
        a.historyQ0.push_back(out[0]);
        a.historyQ1.push_back(out[1]);
        a.historyQ4.push_back(out[2]);
        a.historyQ5.push_back(out[3]);
        a.historyQ7.push_back(out[4]);
        a.historyQ8.push_back(out[5]);
        a.peakCount = std::max({a.peakCount, out[1], out[2], out[3], out[5]});
    }
}

// The same plot, fed every history entry, as the window draws it.
void feedEveryPoint(QCustomPlot &plot, const Automaton &a)
{
    const QPen pens[4] = {QPen(QColor(0, 153, 0)), QPen(QColor(255, 230, 0)), QPen(QColor(64, 185, 64)),
                          QPen(QColor(160, 128, 128))};
    // Graphs added later are drawn over earlier ones, so this order must match the window's plot
    // or the pixels differ where curves cross. The fifth graph, Q1, has no entry in pens and keeps
    // the default pen.
    const HistorySeries *series[5] = {&a.historyQ5, &a.historyQ4, &a.historyQ8, &a.historyQ7, &a.historyQ1};
    plot.clearGraphs();
    for (int g = 0; g < 5; ++g) {
        QCPGraph *graph = plot.addGraph();
        if (g < 4)
            graph->setPen(pens[g]);
        for (std::size_t k = 0; k < a.historyT.size(); ++k)
            graph->addData(a.historyT[k], (*series[g])[k]);
    }
    plot.xAxis->setLabel(QStringLiteral("Generation"));
    plot.yAxis->setLabel(QStringLiteral("Cells"));
    // The axis starts at 0 although the first history entry belongs to generation 1.
    plot.xAxis->setRange(0, double(a.generation));
    plot.yAxis->setRange(0, double(a.peakCount));
    plot.replot();
}

int pointsHeld(QCustomPlot &plot)
{
    int points = 0;
    for (int g = 0; g < plot.graphCount(); ++g)
        points += plot.graph(g)->data()->size();
    return points;
}

} // namespace

class PopulationPlotTest : public QObject
{
    Q_OBJECT

private slots:
    void looksLikeEveryPointFed_data();
    void looksLikeEveryPointFed();
    void staysIdenticalAsItGrowsAndResizes();
    void extremesOfAnyStretch();
};

void PopulationPlotTest::looksLikeEveryPointFed_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("spikeEvery");
    QTest::addColumn<QSize>("size");
    QTest::newRow("10^6 generations") << 1000000 << 9973 << QSize(721, 451);
    QTest::newRow("10^5, a spike every 7") << 100000 << 7 << QSize(721, 451);
    QTest::newRow("just past every point") << 6000 << 13 << QSize(721, 451);
    QTest::newRow("short: every point") << 900 << 5 << QSize(721, 451);
    QTest::newRow("10^6 on a narrow plot") << 1000000 << 101 << QSize(200, 300);
    QTest::newRow("10^6 on a wide plot") << 1000000 << 1 << QSize(1600, 400);
}

// The window's plot draws exactly the pixels of a plot that holds every entry, and holds at
// most a few points per pixel column once the history is long.
void PopulationPlotTest::looksLikeEveryPointFed()
{
    QFETCH(int, length);
    QFETCH(int, spikeEvery);
    QFETCH(QSize, size);
    Automaton a;
    fillHistory(a, length, spikeEvery, 17);

    QCustomPlot shown, reference;
    shown.resize(size);
    reference.resize(size);
    PopulationPlot plot(&shown);
    plot.update(a);
    shown.replot();
    feedEveryPoint(reference, a);
    const QImage got = shown.grab().toImage(), expected = reference.grab().toImage();
    // A grabbed image is scaled by the device pixel ratio, so this holds only at a ratio of 1.
    QCOMPARE(got.size(), size);
    QVERIFY(got == expected);

    // Five curves with up to four points per pixel column. An axis rect 600 pixels wide allows 5 *
    // 4 * 602 = 12040 points, against 5000000 for the full 10^6 history. The width is read after
    // the replot, when the layout has settled the margins.
    const int bound = 5 * 4 * (shown.axisRect()->width() + 2);
    if (length > PopulationPlot::kAllPointsPerPixel * (shown.axisRect()->width() + 2))
        QVERIFY2(pointsHeld(shown) <= bound, qPrintable(QString::number(pointsHeld(shown))));
    else
        QCOMPARE(pointsHeld(shown), 5 * length);
}

void PopulationPlotTest::staysIdenticalAsItGrowsAndResizes()
{
    Automaton a;
    fillHistory(a, 200000, 31, 5);
    QCustomPlot shown, reference;
    shown.resize(721, 451);
    PopulationPlot plot(&shown);
    plot.update(a);
    shown.replot();

    // More generations, handed over the way the window does it, one update per step.
    Automaton longer;
    // The same seed and spike interval as before, so the first 200000 entries equal those already
    // in a and only the last 3000 need appending.
    fillHistory(longer, 203000, 31, 5);
    for (std::size_t k = a.historyT.size(); k < longer.historyT.size(); ++k) {
        for (auto [to, from] : {std::pair{&a.historyT, &longer.historyT}, std::pair{&a.historyQ0, &longer.historyQ0},
                                std::pair{&a.historyQ1, &longer.historyQ1}, std::pair{&a.historyQ4, &longer.historyQ4},
                                std::pair{&a.historyQ5, &longer.historyQ5}, std::pair{&a.historyQ7, &longer.historyQ7},
                                std::pair{&a.historyQ8, &longer.historyQ8}})
            to->push_back((*from)[k]);
        // Entry k belongs to generation k + 1, because fillHistory counts from 1.
        a.generation = std::int64_t(k + 1);
        plot.update(a);
    }
    // The peak stays at its old value during the loop, so one more update is needed to hand over
    // the final one before the images are compared.
    a.peakCount = longer.peakCount;
    plot.update(a);
    for (const QSize size : {QSize(721, 451), QSize(500, 451), QSize(1000, 300)}) {
        shown.resize(size);
        reference.resize(size);
        shown.replot();
        feedEveryPoint(reference, a);
        QVERIFY2(shown.grab().toImage() == reference.grab().toImage(), qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
    }

    // A rebuild starts the curves again from a short history, every point shown.
    Automaton fresh;
    fillHistory(fresh, 30, 0, 9);
    plot.restart();
    plot.update(fresh);
    // With spikeEvery 0 the fresh history has no spikes, and any point left from the long history
    // would make this count exceed 30.
    QCOMPARE(shown.graph(0)->data()->size(), 30);
}

void PopulationPlotTest::extremesOfAnyStretch()
{
    HistorySeries values;
    std::vector<double> plain;
    std::uint32_t r = 3;
    SeriesExtremes extremes;
    for (int k = 0; k < 20000; ++k) {
        // The low bits of such a generator repeat after short periods, so the value is taken from
        // the bits above the lowest eight.
        r = r * 1103515245u + 12345u;
        const double v = (r >> 8) % 50000;
        values.push_back(v);
        plain.push_back(v);
        if (k % 777 == 0)
            extremes.extend(values); // taken in while it grows, as the plot does
    }
    // The last call in the loop is at k = 19425, so this one takes in the remaining 574 values.
    extremes.extend(values);
    // Both ends are inclusive. The stretches start and stop on and beside multiples of 64 and
    // 4096, and range from a single value to the whole series; the last one is 4096 to 4287.
    const std::pair<std::size_t, std::size_t> stretches[] = {{0, 0},       {0, 63},      {1, 64},     {63, 4096},
                                                            {4095, 8193}, {0, 19999},   {12288, 16383}, {19990, 19999},
                                                            {100, 101},   {4096, 4096 + 64 * 3 - 1}};
    for (const auto &[first, last] : stretches) {
        const auto [lo, hi] = extremes.over(values, first, last);
        // The standard algorithms exclude their end, hence last + 1.
        const auto begin = plain.begin() + std::ptrdiff_t(first), end = plain.begin() + std::ptrdiff_t(last + 1);
        QCOMPARE(lo, *std::min_element(begin, end));
        QCOMPARE(hi, *std::max_element(begin, end));
    }
}

// The generated moc file has to be included below, after the class, because the Q_OBJECT class is
// defined in this source file.
QTEST_MAIN(PopulationPlotTest)
#include "tst_populationplot.moc"
