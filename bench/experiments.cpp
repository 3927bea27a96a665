// Experiments: the analysis of a settled 660 x 660 lattice, and a sweep of 200 runs of the maze
// for 1000 generations on one worker and on every core, in the same run. Prints min and median
// wall times; asserts nothing.
//
//   veltrane-bench-experiments [--runs R] [--generations G] [--repeats K]
#include "automaton.h"
#include "latticefile.h"
#include "network.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Times
{
    double min = 0, median = 0;
};

// The list is taken by value, so sorting leaves the caller's order alone. It must hold at least
// one time, since front() of an empty vector is undefined. For an even count the median is the
// upper of the two middle values: of 10 times, the sixth smallest.
Times summary(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return {t.front(), t[t.size() / 2]};
}

// The value is the argument right after the first occurrence of name. A name that is missing or
// comes last gives the fallback; a value that is not a number gives 0, as toInt() does on failure.
int option(const QStringList &args, const QString &name, int fallback)
{
    const int k = args.indexOf(name);
    return k >= 0 && k + 1 < args.size() ? args[k + 1].toInt() : fallback;
}

void analysis(int repeats)
{
    const veltrane::ReadResult file =
        veltrane::LatticeFile::read(QStringLiteral(VELTRANE_EXAMPLES "/large-660.txt"), 660);
    if (!file.ok()) {
        std::printf("analysis: %s\n", qPrintable(file.error));
        return;
    }
    const int n = file.lattice.dimension;
    veltrane::Automaton a;
    a.rebuild(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a.lattice.setState(i, j, file.lattice.at(i, j));
    a.random.setSeed(1);
    // Step until 200 generations have passed without a change (Q5/Q8 swaps aside), or 20000.
    veltrane::Timeline timeline;
    while (a.generation < 20000) {
        for (int g = 0; g < 100; ++g)
            a.advance(0);
        // The batch goes into the timeline first; clearing it afterwards keeps the next
        // addHistory() from being given the same generations again.
        timeline.addHistory(a);
        a.clearHistory();
        const auto settled = timeline.settled();
        if (settled && *timeline.lastGeneration() - *settled >= 200)
            break;
    }
    std::vector<double> ms;
    veltrane::NetworkFigures f;
    for (int k = 0; k < repeats; ++k) {
        QElapsedTimer clock;
        clock.start();
        f = veltrane::analyseNetwork(a.lattice, &timeline);
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    const Times t = summary(ms);
    std::printf("analysis of large-660.txt at generation %lld (settled at %lld): %lld network cells, %lld sources "
                "reached of %lld, %lld cut cells\n",
                static_cast<long long>(a.generation), static_cast<long long>(f.settledGeneration.value_or(-1)),
                static_cast<long long>(f.networkCells), static_cast<long long>(f.sourcesReached),
                static_cast<long long>(f.sourcesTotal), static_cast<long long>(f.cutCells));
    std::printf("  analyseNetwork: min %.2f ms, median %.2f ms over %d repeats\n", t.min, t.median, repeats);
}

// Wall seconds of one sweep, or -1 if it failed; the table goes to *table.
double sweep(int jobs, int runs, int generations, QByteArray *table)
{
    QProcess process;
    QElapsedTimer clock;
    // Started before the process, so the time includes launching it and, at the end, reading its
    // output.
    clock.start();
    process.start(QStringLiteral(VELTRANE_SWEEP),
                  {"--jobs", QString::number(jobs), "--seeds", QStringLiteral("1-%1").arg(runs), "--generations",
                   QString::number(generations), "--output", "-", QStringLiteral(VELTRANE_EXAMPLES "/maze.txt")});
    // The argument -1 waits without a time limit. A program that could not be started also makes
    // waitForFinished() return false, so that case ends here too.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    *table = process.readAllStandardOutput();
    return clock.nsecsElapsed() / 1e9;
}

void sweeps(int runs, int generations, int repeats)
{
    const int cores = QThread::idealThreadCount();
    std::vector<int> jobs{1};
    // Counts at or above the core count are left out, as cores itself is added next: 4 cores give
    // 1, 4; 6 give 1, 4, 6; 16 give 1, 4, 8, 16.
    for (int j : {4, 8})
        if (j < cores)
            jobs.push_back(j);
    jobs.push_back(cores);
    std::vector<std::vector<double>> seconds(jobs.size());
    QByteArray first, table;
    for (int k = 0; k < repeats; ++k) {
        // Interleaved, so every worker count sees the same load of the machine.
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            // The one-worker run comes first in each repeat and refills first; the other runs go
            // to table and are compared with it byte by byte.
            seconds[j].push_back(sweep(jobs[j], runs, generations, j ? &table : &first));
            if (seconds[j].back() < 0 || (j && table != first)) {
                std::printf("sweep: failed, or the tables differ\n");
                return;
            }
        }
    }
    std::printf("sweep of %d runs of maze.txt for %d generations (tables identical):\n", runs, generations);
    const Times base = summary(seconds[0]);
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const Times t = summary(seconds[j]);
        // With medians of 8 s for one worker and 2.5 s for 4, the speed-up is 3.2 and the figure
        // per job 0.80.
        std::printf("  --jobs %2d: min %.2f s, median %.2f s, speed-up %.1f x by the medians (%.2f x jobs)\n", jobs[j],
                    t.min, t.median, base.median / t.median, base.median / t.median / jobs[j]);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // At least one repeat, because summary() needs a time to work on; the analysis gets 10 or
    // more.
    const int repeats = std::max(1, option(args, "--repeats", 3));
    analysis(std::max(repeats, 10));
    sweeps(option(args, "--runs", 200), option(args, "--generations", 1000), repeats);
    return 0;
}
