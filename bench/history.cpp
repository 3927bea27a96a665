// Memory over a long run, as the window holds it: the automaton's history and the population plot
// fed after every generation (offscreen), at n = 200 on the rooms lattice. Prints, every 10^6
// generations, the resident set size and the history's bytes, then the growth per 10^6
// generations and whether the whole run stayed under 1 GB resident.
// Usage: veltrane-bench-history [--generations G] [--n N]   (defaults 10000000 and 200)
#include "automaton.h"
#include "lattices.h"
#include "populationplot.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Resident set size of this process in bytes, from /proc/self/status.
double residentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kb = 0;
            status >> kb;
            return kb * 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

std::size_t historyBytes(const veltrane::Automaton &a)
{
    std::size_t bytes = 0;
    for (const auto *h : {&a.historyT, &a.historyQ0, &a.historyQ1, &a.historyQ4, &a.historyQ5, &a.historyQ7, &a.historyQ8})
        bytes += h->bytes();
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    long long generations = 10000000;
    int n = 200;
    for (int k = 1; k + 1 < argc; k += 2) {
        if (std::strcmp(argv[k], "--generations") == 0)
            generations = std::atoll(argv[k + 1]);
        else if (std::strcmp(argv[k], "--n") == 0)
            n = std::atoi(argv[k + 1]);
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCustomPlot widget;
    widget.resize(721, 451); // the window's plot
    widget.show();
    PopulationPlot plot(&widget);

    veltrane::Automaton automaton;
    automaton.rebuild(n);
    const std::vector<int> states = benchlattices::rooms(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            automaton.lattice.setState(i, j, states[std::size_t(i) * std::size_t(n) + std::size_t(j)]);
    automaton.random.setSeed(1);

    const double mb = 1024.0 * 1024.0;
    const double start = residentBytes();
    double atFirstMillion = 0, peak = start;
    std::printf("n=%d generations=%lld start_rss_mb=%.1f\n", n, generations, start / mb);
    QElapsedTimer clock;
    clock.start();
    for (long long g = 1; g <= generations; ++g) {
        automaton.advance(0);
        plot.update(automaton);
        if (g % 4096 == 0)
            QCoreApplication::processEvents(); // the queued replots, as the window's event loop runs them
        if (g % 1000000 == 0 || g == generations) {
            const double rss = residentBytes();
            peak = std::max(peak, rss);
            if (g == 1000000)
                atFirstMillion = rss;
            int points = 0;
            for (int k = 0; k < widget.graphCount(); ++k)
                points += widget.graph(k)->data()->size();
            std::printf("generation=%lld rss_mb=%.1f history_mb=%.1f plot_points=%d seconds=%.0f\n", g, rss / mb,
                        historyBytes(automaton) / mb, points, clock.elapsed() / 1000.0);
            std::fflush(stdout);
        }
    }
    const double end = residentBytes();
    if (generations > 1000000)
        std::printf("rss_growth_mb_per_1e6_generations=%.1f (from 10^6 to %lld)\n",
                    (end - atFirstMillion) / mb / (double(generations) / 1e6 - 1), generations);
    std::printf("peak_rss_mb=%.1f under_1GB=%s\n", peak / mb, peak < 1024 * mb ? "yes" : "no");
    return 0;
}
