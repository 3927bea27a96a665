#pragma once

#include "history.h"
#include "lattice.h"
#include "qtrandom.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace veltrane {

// The Physarum automaton: the lattice, the global generator, the generation
// counter, the census of the last step, its peak and the population history.
class Automaton
{
public:
    Lattice lattice;
    QtRandom random;

    std::int64_t generation = 0;
    // Cells per state in the generation the last step transformed.
    int countQ5 = 0, countQ8 = 0, countQ1 = 0, countQ4 = 0, countQ0 = 0, countQ7 = 0;
    // Largest countQ1, countQ4, countQ5 or countQ8 since the last rebuild.
    int peakCount = 0;
    // Source of new stamps; keeps counting across rebuilds.
    std::int64_t stampCounter = 0;
    // One entry per step since the last rebuild.
    HistorySeries historyT, historyQ5, historyQ1, historyQ4, historyQ0, historyQ8, historyQ7;

    // A fresh lattice of n by n with generation, counters, peak and history reset.
    void rebuild(int n);
    // Drops every history entry; generation, counters and peak stay (a long run's history
    // is written out in batches).
    void clearHistory();

    // One generation: stamps the initial points, applies the transition rule to every
    // cell in row order into the next states, counts and appends to the history.
    // behaviourFlag != 0 lets a Q4 cell next to free space join the network.
    // The new generation shows in the current states after commit(); next states set
    // by hand before the step are dropped.
    void step(int behaviourFlag);
    // step() followed by commit().
    void advance(int behaviourFlag);

    // Every cell takes its next state. Returns true when only the cells listed by
    // changedCells() changed (a step's commit), false when any cell may have.
    bool commit();

    // Cells (row * n + column) whose state the last step changed, in row order.
    const std::vector<std::int32_t> &changedCells() const { return changed_; }

    // Threads a step may use: 1 (the default) steps on the calling thread, 0 means every core;
    // lattices of fewer than fromDimension rows step on one thread. No result depends on it.
    void setThreads(int threads, int fromDimension = 0);
    // Threads the next step of the current lattice uses, and those a lattice of n would use.
    int threads() const { return threadsFor(lattice.dimension()); }
    int threadsFor(int n) const;
    // Bytes an automaton of n by n stepping on the given threads holds at most: the lattice's words
    // and 32-bit stamps (with their rounding to whole pages), the lists of changed cells when every
    // cell changes, and a stack of 8 MiB for each thread beyond the first. Stamps spanning more than
    // 32 bits take 8 bytes a cell instead.
    static std::uint64_t bytesFor(int n, int threads);
    // Cores this process may run on.
    static int coreCount();
    // Waits until released(), until, or a step of any automaton begins on several threads, keeping
    // the threads of a step on that many threads at work meanwhile and for up to a millisecond
    // after (until a step begins), so that a step started right after does not wait for them to wake.
    static void holdThreads(int threads, const std::function<bool()> &released,
                            std::chrono::steady_clock::time_point until);
    // Dimension from which more threads make the window's steps faster (measured with
    // veltrane-bench-engine on a shared 15-core machine: at n = 400 one and 8 threads take the same
    // time in the early growth and 8 are three times faster in the later; at n = 200 8 are slower early).
    static constexpr int kThreadsPayFrom = 400;

    // Per-thread share of a step: a run of consecutive rows and what the step found there.
    struct Band
    {
        int first = 0, end = 0;
        std::uint64_t draws = 0; // values the band's free cells draw from the generator
        std::int64_t stamps = 0; // stamps given in the band
        std::int64_t firstStamp = 0; // the step's counter before the band's stamps
        std::size_t listedAt = 0; // where the band's changed cells go in the step's list
        std::uint64_t weight = 0; // the work its rows were reckoned at
        double seconds = 0; // and how long after the start of the loop its pass ended
        std::int64_t census[kStateCount] = {};
        std::vector<std::int32_t> changed;
        std::vector<std::size_t> newStamps; // cells given a stamp, numbered from 1 within the band
        std::vector<std::uint64_t> masks; // the pass's working rows
        std::vector<std::int32_t> rowCells; // and its room for a row's changed cells and joins
        std::vector<std::pair<std::size_t, std::uint16_t>> joins;
    };

private:
    void stepBand(Band &band, QtRandom &rng, std::int64_t firstStamp, int behaviourFlag, std::int64_t newestStamp,
                  std::vector<std::int32_t> &changed, bool numberLater);
    // Judges again the gel cells of rows first..end-1 that the final next words of row first-1 change.
    void settleBand(int first, int end);
    void stepInBands(int bands, int behaviourFlag, std::int64_t newestStamp);
    // Consecutive rows for each band, balanced by the last step's activity where it is known and by
    // the speed of each band's thread.
    void splitRows(int bands);
    // Updates each band's speed from its last pass.
    void weighBands();
    void appendHistory();

    std::vector<std::int32_t> changed_;
    std::vector<double> bandSpeed_; // relative speed of each band's thread, mean 1
    bool stepPending_ = false;
    int threads_ = 1;
    int threadsFrom_ = 0;
    std::vector<Band> bands_;
    std::vector<std::uint8_t> dirty_; // per 64 cells of a row: changed in the last step
    std::vector<int> settleColumns_, settleBelow_;
    // Per row, counted by the last step for the generation it made: cells that draw, words with activity.
    std::vector<std::uint32_t> rowDraws_, rowQ0_, rowWork_;
    // Per row: anything but free space and inert cells in the current words, and in the next ones.
    std::vector<std::uint8_t> rowBusy_[2];
    bool countsKnown_ = false;
};

} // namespace veltrane
