#include "automaton.h"

#include "bandpass.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#if defined(VELTRANE_WITH_TBB)
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>

#include <map>
#include <memory>
#include <mutex>

#if defined(__linux__)
#include <sched.h>
#endif
#endif

namespace veltrane {

namespace {

using Word = std::uint16_t;

constexpr Word kStates = Lattice::kStateMask;
constexpr Word kQ5 = Lattice::bit(Q5);
constexpr Word kQ0 = Lattice::bit(Q0);

} // namespace

void Automaton::rebuild(int n)
{
    lattice.rebuild(n);
    generation = 0;
    countQ5 = countQ8 = countQ1 = countQ4 = countQ0 = countQ7 = 0;
    peakCount = 0;
    clearHistory();
    changed_.clear();
    stepPending_ = false;
}

void Automaton::clearHistory()
{
    for (auto *h : {&historyT, &historyQ5, &historyQ1, &historyQ4, &historyQ0, &historyQ8, &historyQ7})
        h->clear();
}

void Automaton::setThreads(int threads, int fromDimension)
{
    threads_ = threads <= 0 ? coreCount() : threads;
    threadsFrom_ = fromDimension;
}

int Automaton::threadsFor(int n) const
{
    return n < threadsFrom_ ? 1 : std::min(threads_, std::max(n, 1));
}

std::uint64_t Automaton::bytesFor(int n, int threads)
{
    constexpr std::uint64_t kStack = std::uint64_t(8) << 20;
    const std::uint64_t cells = std::uint64_t(std::max(n, 0));
    const std::uint64_t margined = (cells + 2) * (cells + 2);
    // Two word arrays and the 32-bit stamps (each rounded up to whole huge pages); the changed list,
    // and the bands' own lists on several threads. Stamps spanning more than 32 bits (after some 4
    // billion of them) take 4 bytes a cell more.
    return margined * (2 * sizeof(Word) + sizeof(std::uint32_t)) + 3 * kArraySlack +
           cells * cells * 2 * sizeof(std::int32_t) + std::uint64_t(std::max(threads, 1) - 1) * kStack;
}

int Automaton::coreCount()
{
#if defined(VELTRANE_WITH_TBB)
    return std::max(tbb::info::default_concurrency(), 1);
#else
    return int(std::max(std::thread::hardware_concurrency(), 1u));
#endif
}

void Automaton::step(int behaviourFlag)
{
    // Next states start as the current ones: an uncommitted step goes in first,
    // next states set by hand are dropped.
    if (stepPending_)
        commit();
    lattice.discardNext();
    ++generation;
    countQ5 = countQ8 = countQ1 = countQ4 = countQ0 = countQ7 = 0;

    // Every Q3 cell carries the newest stamp for the whole pass. The stamps' storage is made to
    // hold it and every stamp the pass may give (at most one per cell) before the pass starts.
    const std::int64_t newestStamp = std::int64_t(generation) + 1;
    const std::int64_t cells = std::int64_t(lattice.n_) * lattice.n_;
    lattice.holdStamps(std::min(newestStamp, stampCounter + 1), std::max(newestStamp, stampCounter + cells));
    const std::size_t words = std::size_t((lattice.n_ + pass::kWordCells - 1) / pass::kWordCells);
    const std::size_t marks = std::size_t(lattice.n_) * words;
    if (dirty_.size() != marks || rowDraws_.size() != std::size_t(lattice.n_)) {
        dirty_.assign(marks, 1);
        rowDraws_.assign(std::size_t(lattice.n_), 0);
        rowQ0_.assign(std::size_t(lattice.n_), 0);
        for (auto &busy : rowBusy_)
            busy.assign(std::size_t(lattice.n_), 1);
        rowWork_.assign(std::size_t(lattice.n_), 0);
        lattice.mirrored_ = false;
    }
    // What the last step counted for the next generation holds while nothing has touched the lattice since.
    countsKnown_ = lattice.mirrored_;
    stepInBands(threads(), behaviourFlag, newestStamp);
    rowBusy_[0].swap(rowBusy_[1]);
    lattice.nextValid_ = true;
    stepPending_ = true;
    appendHistory();
    peakCount = std::max({peakCount, countQ1, countQ4, countQ5, countQ8});
}

void Automaton::appendHistory()
{
    historyT.push_back(double(generation));
    historyQ0.push_back(countQ0);
    historyQ1.push_back(countQ1);
    historyQ4.push_back(countQ4);
    historyQ5.push_back(countQ5);
    historyQ7.push_back(countQ7);
    historyQ8.push_back(countQ8);
}

void Automaton::stepBand(Band &band, QtRandom &rng, std::int64_t firstStamp, int behaviourFlag,
                         std::int64_t newestStamp, std::vector<std::int32_t> &changed, bool numberLater)
{
    band.newStamps.clear();
    std::int64_t counter = firstStamp;
    const std::int64_t base = lattice.wideStamps_ ? 0 : lattice.stampBase_;
    pass::Band job{lattice.cur_.data(),
                   lattice.next_.data(),
                   lattice.wideStamps_ ? pass::StampRow{nullptr, lattice.wideStamp_.data()}
                                       : pass::StampRow{lattice.stamp_.data(), nullptr},
                   lattice.stride_,
                   lattice.n_,
                   band.first,
                   band.end,
                   behaviourFlag,
                   newestStamp - base,
                   numberLater ? 0 : base,
                   &rng,
                   &counter,
                   &changed,
                   numberLater ? &band.newStamps : nullptr,
                   &band.masks,
                   &band.rowCells,
                   &band.joins,
                   dirty_.data(),
                   rowDraws_.data(),
                   rowQ0_.data(),
                   rowWork_.data(),
                   rowBusy_[0].data(),
                   rowBusy_[1].data(),
                   lattice.mirrored_,
                   {}};
    pass::run(job);
    std::copy(std::begin(job.census), std::end(job.census), std::begin(band.census));
    band.stamps = counter - firstStamp;
}

void Automaton::settleBand(int first, int end)
{
    // The band's first row was judged with the row above as it was. Only a Q5 cell up there that
    // pointed south and has just lost its support gives a different answer: judge the cell below it
    // again, and from each cell whose next word changes, its east neighbour and the cell below it.
    const int n = lattice.n_;
    const std::size_t stride = lattice.stride_;
    std::vector<int> &columns = settleColumns_, &below = settleBelow_;
    columns.clear();
    {
        const std::size_t up = lattice.at(first - 1, 0);
        const Word *cur = lattice.cur_.data() + up;
        const Word *next = lattice.next_.data() + up;
        for (int j = 0; j < n; ++j) {
            if ((cur[j] & kStates) == kQ5 && (cur[j] >> Lattice::kOrientationShift) == South && next[j] == kQ0)
                columns.push_back(j);
        }
    }
    for (int i = first; i < end && !columns.empty(); ++i) {
        const std::size_t rowStart = lattice.at(i, 0);
        const Word *cur = lattice.cur_.data() + rowStart;
        const Word *up = cur - stride;
        const Word *down = cur + stride;
        Word *next = lattice.next_.data() + rowStart;
        const Word *upNext = next - stride;
        below.clear();
        int judged = -1; // cells up to here are judged with their final west and north neighbours
        for (const int j : columns) {
            for (int k = std::max(j, judged + 1); k < n; ++k) {
                judged = k;
                if ((cur[k] & kStates) != kQ5)
                    break;
                const Word result =
                    pass::gelNext(cur[k], cur[k + 1], up[k], upNext[k], cur[k - 1], next[k - 1], down[k]);
                if (result == next[k])
                    break;
                // One of the two answers is a free cell without orientation, which draws next step. (Support
                // is only taken away here, so the first answer was gel and the row is marked busy already.)
                const std::uint32_t more = result == kQ0 ? 1u : std::uint32_t(-1);
                rowDraws_[std::size_t(i)] += more;
                rowQ0_[std::size_t(i)] += more;
                next[k] = result;
                below.push_back(k);
            }
        }
        columns.swap(below);
    }
}

namespace {

using BandLoop = std::function<void(const std::function<void(int)> &)>;

// Loops over the bands of a step, of any automaton, begun so far: threads held by holdThreads, and
// workers waiting for the next step, give way to the first one begun after their wait began.
std::atomic<std::uint64_t> bandLoopsBegun{0};

// How long a worker that has done its band waits in the arena for the next loop.
constexpr auto kLinger = std::chrono::milliseconds(1);

using Clock = std::chrono::steady_clock;

// Yields the core until a loop begins after begun was read, until passes, or released() holds.
void waitForLoop(std::uint64_t begun, Clock::time_point until, const std::function<bool()> &released)
{
    while (!released() && bandLoopsBegun.load(std::memory_order_relaxed) == begun && Clock::now() < until)
        std::this_thread::yield();
}

#if defined(VELTRANE_WITH_TBB)
// Moves each worker, the first time it enters an arena, to a core of its own (the allowed cores in
// turn, after the core of the thread that made the arena) and lets it go anywhere again at once.
// New workers start on a few cores, and as the waits between steps keep every core busy, the kernel
// took some 50 ms to spread them, during which a step took up to half as long again.
class SpreadWorkers : public tbb::task_scheduler_observer
{
public:
    explicit SpreadWorkers(tbb::task_arena &arena)
        : tbb::task_scheduler_observer(arena)
    {
#if defined(__linux__)
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            const int home = sched_getcpu();
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &allowed) && cpu != home)
                    cores_.push_back(cpu);
            if (cores_.empty() && home >= 0)
                cores_.push_back(home);
        }
#endif
        observe(true);
    }
    ~SpreadWorkers() override { observe(false); }

    void on_scheduler_entry(bool worker) override
    {
#if defined(__linux__)
        thread_local bool placed = false;
        if (!worker || placed || cores_.empty())
            return;
        placed = true;
        // The thread's own cores, as they are now, are what it gets back.
        cpu_set_t own;
        if (sched_getaffinity(0, sizeof own, &own) != 0)
            return;
        const int cpu = cores_[next_.fetch_add(1) % cores_.size()];
        if (!CPU_ISSET(cpu, &own))
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            sched_setaffinity(0, sizeof own, &own);
#else
        (void)worker;
#endif
    }

private:
    std::vector<int> cores_;
    std::atomic<std::size_t> next_{0};
};

struct BandArena
{
    explicit BandArena(int threads)
        : arena(threads)
        , spread(arena)
    {
    }
    tbb::task_arena arena;
    SpreadWorkers spread;
};

// The task arena of the given number of threads, made on first use.
tbb::task_arena &bandArena(int bands)
{
    static std::mutex lock;
    static std::map<int, std::unique_ptr<BandArena>> arenas;
    const std::lock_guard<std::mutex> hold(lock);
    std::unique_ptr<BandArena> &slot = arenas[bands];
    if (!slot)
        slot = std::make_unique<BandArena>(bands);
    return slot->arena;
}

// Waits on a worker of arena until a loop begins after begun, until passes, or kLinger has passed
// since `released` was set.
void enqueueWait(tbb::task_arena &arena, std::uint64_t begun, Clock::time_point until,
                 std::shared_ptr<const std::atomic<bool>> released)
{
    arena.enqueue([begun, until, released] {
        Clock::time_point releasedAt{};
        waitForLoop(begun, until, [&] {
            if (!released || !released->load(std::memory_order_relaxed))
                return false;
            const Clock::time_point now = Clock::now();
            if (releasedAt == Clock::time_point{})
                releasedAt = now;
            return now - releasedAt > kLinger;
        });
    });
}
#endif

// Runs phases(eachBand), where eachBand(f) calls f for every band 0..bands-1 and returns when all
// are done: on a task arena of as many threads as bands, each band one task of a static partition.
// Each loop counts in bandLoopsBegun, and each worker that has done its band then waits for the next
// loop (kLinger at most): the runtime would otherwise put it to sleep at once, and waking it again
// costs the next step more than a tenth of its time.
void forEachBand(int bands, const std::function<void(const BandLoop &)> &phases)
{
#if defined(VELTRANE_WITH_TBB)
    tbb::task_arena &arena = bandArena(bands);
    // Counted before entering too: a thread held in the arena may hold the place a caller waits for.
    bandLoopsBegun.fetch_add(1);
    arena.execute([&] {
        // Isolated: a thread waiting for the bands takes none of the waits enqueued meanwhile.
        tbb::this_task_arena::isolate([&] {
            phases([&](const std::function<void(int)> &f) {
                bandLoopsBegun.fetch_add(1);
                tbb::parallel_for(
                    0, bands,
                    [&](int b) {
                        f(b);
                        if (b > 0)
                            enqueueWait(arena, bandLoopsBegun.load(), Clock::now() + kLinger, nullptr);
                    },
                    tbb::static_partitioner());
            });
        });
    });
#else
    phases([bands](const std::function<void(int)> &f) {
        bandLoopsBegun.fetch_add(1);
        for (int b = 0; b < bands; ++b)
            f(b);
    });
#endif
}

} // namespace

void Automaton::holdThreads(int threads, const std::function<bool()> &released,
                            std::chrono::steady_clock::time_point until)
{
    // The runtime puts its idle workers to sleep within microseconds, and waking them costs a step
    // at n = 660 more than the step itself; a task on each keeps them in the step's arena. The tasks
    // are left to run on their own: the caller waits on its own thread and never for a worker (one
    // that the host has stopped for a while would hold it up), and they end when the next loop
    // begins, or kLinger after the caller's wait, rather than with it (a worker released first would
    // be asleep again by the time the caller's step hands it its band).
    const std::uint64_t begun = bandLoopsBegun.load();
#if defined(VELTRANE_WITH_TBB)
    std::shared_ptr<std::atomic<bool>> waitEnded; // only where there are workers to hold
    if (threads > 1) {
        waitEnded = std::make_shared<std::atomic<bool>>(false);
        tbb::task_arena &arena = bandArena(threads);
        for (int k = 1; k < threads; ++k)
            enqueueWait(arena, begun, until, waitEnded);
    }
#else
    (void)threads;
#endif
    waitForLoop(begun, until, released);
#if defined(VELTRANE_WITH_TBB)
    if (waitEnded)
        waitEnded->store(true);
#endif
}

void Automaton::splitRows(int bands)
{
    const int n = lattice.n_;
    bands_.resize(std::size_t(bands));
    if (bandSpeed_.size() != std::size_t(bands))
        bandSpeed_.assign(std::size_t(bands), 1.0);
    // Rows weighted by what the last step found in them where that is known: every row is read, the
    // rows with activity cost several times more. Each band takes a share of the weight in proportion
    // to how fast its thread went through the last steps: a core that the host shares with others can
    // run at two thirds of the speed of the rest for a whole run.
    const std::uint64_t words = std::uint64_t((n + pass::kWordCells - 1) / pass::kWordCells);
    auto weight = [&](int i) { return words + (countsKnown_ ? 6 * std::uint64_t(rowWork_[std::size_t(i)]) : 0); };
    std::uint64_t total = 0;
    for (int i = 0; i < n; ++i)
        total += weight(i);
    double speeds = 0;
    for (const double speed : bandSpeed_)
        speeds += speed;
    std::vector<int> ends(std::size_t(bands), n);
    {
        double share = 0;
        std::uint64_t sum = 0;
        int b = 0;
        for (int i = 0; i < n && b < bands - 1; ++i) {
            sum += weight(i);
            while (b < bands - 1 && double(sum) >= double(total) * (share + bandSpeed_[std::size_t(b)]) / speeds) {
                share += bandSpeed_[std::size_t(b)];
                ends[std::size_t(b++)] = i + 1;
            }
        }
    }
    // At least one row a band.
    int first = 0;
    for (int b = 0; b < bands; ++b) {
        const int end = std::min(std::max(ends[std::size_t(b)], first + 1), n - (bands - 1 - b));
        Band &band = bands_[std::size_t(b)];
        band.first = first;
        band.end = end;
        band.weight = 0;
        for (int i = first; i < end; ++i)
            band.weight += weight(i);
        first = end;
    }
}

void Automaton::weighBands()
{
    // Each band's weight per second, relative to the bands' mean, smoothed over a few steps.
    constexpr double kNewShare = 0.25;
    auto rate = [](const Band &band) { return double(band.weight) / std::max(band.seconds, 1e-9); };
    double mean = 0;
    for (const Band &band : bands_)
        mean += rate(band);
    mean /= double(bands_.size());
    if (!(mean > 0))
        return;
    for (std::size_t b = 0; b < bands_.size(); ++b)
        bandSpeed_[b] = (1 - kNewShare) * bandSpeed_[b] + kNewShare * std::clamp(rate(bands_[b]) / mean, 1.0 / 16, 4.0);
}

void Automaton::stepInBands(int bands, int behaviourFlag, std::int64_t newestStamp)
{
    const int n = lattice.n_;
    splitRows(bands);
    std::int64_t census[kStateCount] = {};

    if (bands == 1) {
        // Stamps and draws straight from the automaton's own counter and generator.
        changed_.clear();
        Band &band = bands_.front();
        stepBand(band, random, stampCounter, behaviourFlag, newestStamp, changed_, false);
        stampCounter += band.stamps;
        std::copy(std::begin(band.census), std::end(band.census), census);
    } else {
        // Each band starts the generator after the draws of the bands above it (counted by the
        // last step where it saw the lattice as it is) and numbers its stamps from 1; its first
        // row is judged again once the band above is done (only gel cells can change then), and
        // its stamps are offset by those given above it.
        auto countBand = [this, n](int b) {
            Band &band = bands_[std::size_t(b)];
            band.draws = pass::draws(lattice.cur_.data(), lattice.stride_, n, band.first, band.end);
        };
        if (countsKnown_) {
            for (Band &band : bands_) {
                band.draws = 0;
                for (int i = band.first; i < band.end; ++i)
                    band.draws += rowDraws_[std::size_t(i)];
            }
        }
        // A band's time runs from the start of the loop: a thread that comes late to its band (one
        // the host has stopped, or one the runtime has not brought back yet, whose band another
        // thread takes once done with its own) then gets fewer rows in the next steps.
        std::chrono::steady_clock::time_point loopStart;
        auto stepOneBand = [&](int b) {
            Band &band = bands_[std::size_t(b)];
            std::uint64_t before = 0;
            for (int k = 0; k < b; ++k)
                before += bands_[std::size_t(k)].draws;
            QtRandom rng = random;
            rng.discard(before);
            band.changed.clear();
            stepBand(band, rng, 0, behaviourFlag, newestStamp, band.changed, true);
            band.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count();
        };
        // Where each band's stamps and changed cells go, once every band is done and settled.
        std::uint64_t draws = 0;
        auto placeBands = [&] {
            std::int64_t offset = stampCounter;
            std::size_t listed = 0;
            for (Band &band : bands_) {
                band.firstStamp = offset;
                band.listedAt = listed;
                offset += band.stamps;
                listed += band.changed.size();
                draws += band.draws;
                for (int s = 0; s < kStateCount; ++s)
                    census[s] += band.census[s];
            }
            stampCounter = offset;
            // Sized without clearing first: only the part beyond the last step's list is filled twice.
            changed_.resize(listed);
        };
        auto mergeBand = [&](int b) {
            const Band &band = bands_[std::size_t(b)];
            const std::int64_t offset = band.firstStamp;
            if (lattice.wideStamps_) {
                for (const std::size_t cell : band.newStamps)
                    lattice.wideStamp_[cell] += offset;
            } else {
                // The stamp fits above the base (the step made room for it), so the sum wraps to it.
                const auto shift = std::uint32_t(std::uint64_t(offset) - std::uint64_t(lattice.stampBase_));
                for (const std::size_t cell : band.newStamps)
                    lattice.stamp_[cell] += shift;
            }
            std::copy(band.changed.begin(), band.changed.end(), changed_.begin() + std::ptrdiff_t(band.listedAt));
        };
        // The serial parts run on the calling thread between two loops, while the workers wait in the arena.
        forEachBand(bands, [&](const std::function<void(const std::function<void(int)> &)> &eachBand) {
            if (!countsKnown_)
                eachBand(countBand);
            loopStart = std::chrono::steady_clock::now();
            eachBand(stepOneBand);
            for (int b = 1; b < bands; ++b)
                settleBand(bands_[std::size_t(b)].first, bands_[std::size_t(b)].end);
            placeBands();
            eachBand(mergeBand);
        });
        weighBands();
        random.discard(draws);
    }
    countQ0 = int(census[Q0]);
    countQ1 = int(census[Q1]);
    countQ4 = int(census[Q4]);
    countQ5 = int(census[Q5]);
    countQ7 = int(census[Q7]);
    countQ8 = int(census[Q8]);
}

bool Automaton::commit()
{
    const bool onlyListed = stepPending_ && !lattice.pendingNext_;
    if (stepPending_ || lattice.pendingNext_) {
        // The next words are whole rows: they become the current ones by a swap.
        lattice.cur_.swap(lattice.next_);
        lattice.nextValid_ = false;
        lattice.pendingNext_ = false;
    }
    // After a step's commit the other buffer differs from the new words only where the step marked.
    lattice.mirrored_ = onlyListed;
    stepPending_ = false;
    return onlyListed;
}

void Automaton::advance(int behaviourFlag)
{
    step(behaviourFlag);
    commit();
}

} // namespace veltrane
