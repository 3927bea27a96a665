#include "automaton.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#if defined(VELTRANE_WITH_TBB)
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <map>
#include <memory>
#include <mutex>
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Where the toolchain can pick a function's version when the program loads (ifunc),
// the row scan is built for AVX2 too and runs that way on processors that have it.
#if defined(__x86_64__) && defined(__linux__) && (defined(__clang__) || defined(__GNUC__))
#define VELTRANE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELTRANE_VECTOR_CLONES
#endif

namespace veltrane {

namespace {

using Word = std::uint16_t;

constexpr Word B(int code) { return Lattice::bit(code); }
constexpr Word kStates = Lattice::kStateMask;
constexpr Word kOrientation = Lattice::kOrientationMask;
constexpr int kShift = Lattice::kOrientationShift;

// Per-cell flags of the row scan.
constexpr std::uint8_t kDraws = 1;  // a Q0 cell without orientation: consumes one random value
constexpr std::uint8_t kActive = 2; // the rule may change the cell or must look closer

constexpr Word kExpansionTrigger = B(Q4) | B(Q3) | B(Q6); // Q0 -> Q7
constexpr Word kSourceTrigger = B(Q5) | B(Q6);             // Q1 -> Q6
constexpr Word kFrontTrigger = B(Q5) | B(Q6) | B(Q3) | B(Q4); // Q7 -> Q4
constexpr Word kCandidates = B(Q3) | B(Q5) | B(Q6);       // Q4 joins one of these
constexpr Word kSupport = B(Q6) | B(Q4) | B(Q1) | B(Q3);  // keeps a Q5 cell alive
constexpr Word kAlwaysActive = B(Q5) | B(Q8);

constexpr int kWordCells = 64; // cells per mask word of the rule pass

constexpr int paddedRow(int n) { return (n + kWordCells - 1) / kWordCells * kWordCells; }

// The 64 cells' flags from f as two bit masks, cell k in bit k.
struct CellMasks
{
    std::uint64_t active, draws;
};

inline CellMasks packFlags(const std::uint8_t *f)
{
#if defined(__SSE2__)
    std::uint64_t active = 0, draws = 0;
    for (int q = 0; q < kWordCells / 16; ++q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(f + 16 * q));
        // Flags hold only bits 0 and 1, so shifting 16-bit lanes moves each byte's bit to its own top.
        active |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(_mm_slli_epi16(v, 6)))) << (16 * q);
        draws |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(_mm_slli_epi16(v, 7)))) << (16 * q);
    }
    return {active, draws};
#else
    std::uint64_t active = 0, draws = 0;
    for (int k = 0; k < kWordCells; ++k) {
        active |= std::uint64_t((f[k] & kActive) >> 1) << k;
        draws |= std::uint64_t(f[k] & kDraws) << k;
    }
    return {active, draws};
#endif
}

inline int popcount(std::uint64_t v) { return __builtin_popcountll(v); }
inline int lowestBit(std::uint64_t v) { return __builtin_ctzll(v); }

struct RowCensus
{
    std::uint16_t c0, c1, c4, c5, c7, c8;
    Word any; // every state bit present in the row
};

// Census of a row, its next states preset to the current ones, and per cell whether it draws and
// whether it needs the rule; flags gets n entries and zeros after them up to paddedRow(n). Written
// so that the compiler vectorises it (most cells of a lattice are quiet). 16-bit counters keep the
// census in the vector lanes; a row (n <= 65535) cannot overflow them.
__attribute__((always_inline)) inline RowCensus scanRow(const Word *cur, const Word *up, const Word *down, Word *next,
                                                        int n, int behaviourFlag, std::uint8_t *flags)
{
    std::uint16_t c0 = 0, c1 = 0, c4 = 0, c5 = 0, c7 = 0, c8 = 0;
    Word any = 0;
    const Word blocking = behaviourFlag == 0 ? Word(B(Q0) | B(Q7)) : B(Q7);
    for (int j = 0; j < n; ++j) {
        const Word c = cur[j];
        const Word s = c & kStates;
        const Word nb = (up[j] | down[j] | cur[j - 1] | cur[j + 1]) & kStates;
        const Word isQ0 = Word(-Word(c == B(Q0))); // Q0 with no orientation
        const Word isQ1 = Word(-Word(s == B(Q1)));
        const Word isQ7 = Word(-Word(s == B(Q7)));
        // A Q4 cell needs the rule only when it is free to join and has a candidate.
        const Word isFreeQ4 = Word(-Word((s == B(Q4)) & ((nb & blocking) == 0)));
        const Word need = Word((s & kAlwaysActive) | (isQ0 & nb & kExpansionTrigger) | (isQ1 & nb & kSourceTrigger) |
                               (isQ7 & nb & kFrontTrigger) | (isFreeQ4 & nb & kCandidates));
        flags[j] = std::uint8_t((isQ0 & kDraws) | (need ? kActive : 0));
        next[j] = c;
        c0 = std::uint16_t(c0 + ((s >> Q0) & 1));
        c1 = std::uint16_t(c1 + ((s >> Q1) & 1));
        c4 = std::uint16_t(c4 + ((s >> Q4) & 1));
        c5 = std::uint16_t(c5 + ((s >> Q5) & 1));
        c7 = std::uint16_t(c7 + ((s >> Q7) & 1));
        c8 = std::uint16_t(c8 + ((s >> Q8) & 1));
        any |= s;
    }
    std::memset(flags + n, 0, std::size_t(paddedRow(n) - n));
    return {c0, c1, c4, c5, c7, c8, any};
}

// Next word of the Q5 cell c. Its north and west neighbours were judged before it in this pass:
// their orientation is read from their next words (northNext, westNext), where a gel cell that has
// just lost its support no longer has one; east and south are judged later and count as they are.
inline Word gelNext(Word c, Word nb, Word east, Word north, Word northNext, Word west, Word westNext, Word south)
{
    constexpr Word gel = B(Q5) | B(Q8);
    const bool supported = (nb & kSupport) || ((east & gel) && (east >> kShift) == West) ||
                           ((north & gel) && (northNext >> kShift) == South) ||
                           ((west & gel) && (westNext >> kShift) == East) ||
                           ((south & gel) && (south >> kShift) == North);
    return supported ? Word(B(Q8) | (c & kOrientation)) : B(Q0);
}

// The lattice's stamps at a row's column 0, as stored: 32 bits above the lattice's base, or 64.
// Values read and written here are in stored units (the value less the base); only their order
// is compared, and the base keeps it.
struct StampRow
{
    std::uint32_t *narrow;
    std::int64_t *wide;
    std::int64_t at(std::ptrdiff_t j) const { return narrow ? std::int64_t(narrow[j]) : wide[j]; }
    void set(std::ptrdiff_t j, std::int64_t stored) const
    {
        if (narrow)
            narrow[j] = std::uint32_t(stored);
        else
            wide[j] = stored;
    }
};

// One row of the pass. cur, next and stamp point at the row's column 0; the words around the row
// are readable (margins are zero). northNext holds the next words of the row above, or its current
// words when those are not known yet.
struct RowJob
{
    const Word *cur;
    const Word *northNext;
    Word *next;
    StampRow stamp;
    std::size_t stride;
    std::size_t firstIndex; // place of column 0 in the lattice's arrays
    std::int32_t rowBase;   // row * n
    int n;
    int behaviourFlag;
    std::int64_t newestStamp; // stored units
    std::int64_t counterBase; // a new stamp stores the counter's value less this
    std::uint8_t *flags;
};

// Applies the rule to one row: draws from rng, numbers new stamps from stampCounter, lists the
// changed cells and, when newStamps is given, the places of the new stamps.
VELTRANE_VECTOR_CLONES
RowCensus stepRow(const RowJob &job, QtRandom &rng, std::int64_t &stampCounter, std::vector<std::int32_t> &changed,
                  std::vector<std::size_t> *newStamps)
{
    const int n = job.n;
    const Word *cur = job.cur;
    const Word *up = cur - job.stride;
    const Word *down = cur + job.stride;
    Word *next = job.next;
    const StampRow stamp = job.stamp;
    std::uint8_t *flags = job.flags;

    const RowCensus census = scanRow(cur, up, down, next, n, job.behaviourFlag, flags);

    if (census.any & B(Q3)) {
        for (int j = 0; j < n; ++j) {
            if ((cur[j] & kStates) == B(Q3))
                stamp.set(j, job.newestStamp);
        }
    }

    // The rule runs only on the active cells, found 64 at a time; the draws of the quiet Q0
    // cells between them are skipped in one go when the next active Q0 cell draws.
    std::uint64_t skipped = 0; // draws owed to the generator since the last one taken
    for (int first = 0; first < n; first += kWordCells) {
        const CellMasks masks = packFlags(flags + first);
        std::uint64_t active = masks.active;
        std::uint64_t drawsLeft = masks.draws; // draws of this word not yet owed or taken
        while (active) {
            const int bit = lowestBit(active);
            active &= active - 1;
            const int j = first + bit;
            const Word c = cur[j];
            const Word s = c & kStates;
            const Word e = cur[j + 1], w = cur[j - 1], no = up[j], so = down[j];
            const Word nb = (e | w | no | so) & kStates;
            Word result = c;
            switch (s) {
            case B(Q0): {
                // Active Q0 cells have no orientation and a Q4, Q3 or Q6 neighbour.
                const std::uint64_t before = drawsLeft & ((std::uint64_t(1) << bit) - 1);
                rng.discard(skipped + std::uint64_t(popcount(before)));
                skipped = 0;
                drawsLeft &= ~(before | (std::uint64_t(1) << bit));
                if (rng.next() % 4 < 2) {
                    result = B(Q7);
                    stamp.set(j, ++stampCounter - job.counterBase);
                    if (newStamps)
                        newStamps->push_back(job.firstIndex + std::size_t(j));
                }
                break;
            }
            case B(Q1):
                result = Word(B(Q6) | (c & kOrientation));
                break;
            case B(Q4): {
                // Active Q4 cells are not blocked and have a candidate. The smallest stamp among
                // the candidates wins; ties go east, north, west, south. A Q3 neighbour carries the
                // newest stamp, even where another row has not written it yet.
                const Word around[4] = {e, no, w, so};
                const auto stride = std::ptrdiff_t(job.stride);
                const std::ptrdiff_t aroundStamp[4] = {j + 1, j - stride, j - 1, j + stride};
                int best = 0;
                std::int64_t bestStamp = 0;
                for (int d = 0; d < 4; ++d) {
                    const Word ns = around[d] & kStates;
                    if (!(ns & kCandidates))
                        continue;
                    const std::int64_t st = ns == B(Q3) ? job.newestStamp : stamp.at(aroundStamp[d]);
                    if (best == 0 || st < bestStamp) {
                        best = d + 1;
                        bestStamp = st;
                    }
                }
                result = Word(B(Q5) | (best << kShift));
                break;
            }
            case B(Q5):
                result = gelNext(c, nb, e, no, job.northNext[j], w, next[j - 1], so);
                break;
            case B(Q7):
                result = Word(B(Q4) | (c & kOrientation));
                break;
            case B(Q8):
                result = Word(B(Q5) | (c & kOrientation));
                break;
            default:
                break;
            }
            next[j] = result;
            if (result != c)
                changed.push_back(job.rowBase + j);
        }
        skipped += std::uint64_t(popcount(drawsLeft));
    }
    rng.discard(skipped);
    return census;
}

// Q0 cells without orientation: each draws one value in the pass.
std::uint64_t countDraws(const Word *cur, int n)
{
    std::uint64_t draws = 0;
    for (int j = 0; j < n; ++j)
        draws += cur[j] == B(Q0);
    return draws;
}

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
    // Two word arrays and the 32-bit stamps; the changed list, and the bands' own lists on several
    // threads. Stamps spanning more than 32 bits (after some 4 billion of them) take 4 bytes a cell more.
    return margined * (2 * sizeof(Word) + sizeof(std::uint32_t)) + cells * cells * 2 * sizeof(std::int32_t) +
           std::uint64_t(std::max(threads, 1) - 1) * kStack;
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
    stepInBands(threads(), behaviourFlag, newestStamp);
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
                         std::int64_t newestStamp, bool northSettled, std::vector<std::int32_t> &changed,
                         bool numberLater)
{
    const int n = lattice.n_;
    band.flags.resize(std::size_t(paddedRow(n)));
    band.newStamps.clear();
    std::fill(std::begin(band.census), std::end(band.census), 0);
    std::int64_t counter = firstStamp;
    const std::int64_t base = lattice.wideStamps_ ? 0 : lattice.stampBase_;
    for (int i = band.first; i < band.end; ++i) {
        const std::size_t rowStart = lattice.at(i, 0);
        Word *next = lattice.next_.data() + rowStart;
        const bool settled = northSettled || i > band.first;
        const RowJob job{lattice.cur_.data() + rowStart,
                         settled ? next - lattice.stride_ : lattice.cur_.data() + rowStart - lattice.stride_,
                         next,
                         lattice.wideStamps_ ? StampRow{nullptr, lattice.wideStamp_.data() + rowStart}
                                             : StampRow{lattice.stamp_.data() + rowStart, nullptr},
                         lattice.stride_,
                         rowStart,
                         std::int32_t(i) * n,
                         n,
                         behaviourFlag,
                         newestStamp - base,
                         numberLater ? 0 : base,
                         band.flags.data()};
        const RowCensus c = stepRow(job, rng, counter, changed, numberLater ? &band.newStamps : nullptr);
        band.census[Q0] += c.c0;
        band.census[Q1] += c.c1;
        band.census[Q4] += c.c4;
        band.census[Q5] += c.c5;
        band.census[Q7] += c.c7;
        band.census[Q8] += c.c8;
    }
    band.stamps = counter - firstStamp;
}

bool Automaton::resettleGelRow(int i)
{
    // The row was judged before the row above had its next words: judge its gel cells again
    // with them, and say whether any next word changed.
    const std::size_t rowStart = lattice.at(i, 0);
    const Word *cur = lattice.cur_.data() + rowStart;
    const Word *up = cur - lattice.stride_;
    const Word *down = cur + lattice.stride_;
    Word *next = lattice.next_.data() + rowStart;
    const Word *upNext = next - lattice.stride_;
    bool changed = false;
    for (int j = 0; j < lattice.n_; ++j) {
        const Word c = cur[j];
        if ((c & kStates) != B(Q5))
            continue;
        const Word nb = (cur[j + 1] | cur[j - 1] | up[j] | down[j]) & kStates;
        const Word result = gelNext(c, nb, cur[j + 1], up[j], upNext[j], cur[j - 1], next[j - 1], down[j]);
        changed |= result != next[j];
        next[j] = result;
    }
    return changed;
}

namespace {

using BandLoop = std::function<void(const std::function<void(int)> &)>;

// Runs phases(eachBand), where eachBand(f) calls f for every band 0..bands-1 and returns when all
// are done: on a task arena of as many threads as bands, each band one task of a static partition.
void forEachBand(int bands, const std::function<void(const BandLoop &)> &phases)
{
#if defined(VELTRANE_WITH_TBB)
    static std::mutex lock;
    static std::map<int, std::unique_ptr<tbb::task_arena>> arenas;
    tbb::task_arena *arena = nullptr;
    {
        const std::lock_guard<std::mutex> hold(lock);
        std::unique_ptr<tbb::task_arena> &slot = arenas[bands];
        if (!slot)
            slot = std::make_unique<tbb::task_arena>(bands);
        arena = slot.get();
    }
    arena->execute([&] {
        phases([bands](const std::function<void(int)> &f) {
            tbb::parallel_for(0, bands, [&f](int b) { f(b); }, tbb::static_partitioner());
        });
    });
#else
    phases([bands](const std::function<void(int)> &f) {
        for (int b = 0; b < bands; ++b)
            f(b);
    });
#endif
}

} // namespace

void Automaton::stepInBands(int bands, int behaviourFlag, std::int64_t newestStamp)
{
    const int n = lattice.n_;
    bands_.resize(std::size_t(bands));
    for (int b = 0; b < bands; ++b) {
        bands_[std::size_t(b)].first = int(std::int64_t(n) * b / bands);
        bands_[std::size_t(b)].end = int(std::int64_t(n) * (b + 1) / bands);
    }
    changed_.clear();
    std::int64_t census[kStateCount] = {};

    if (bands == 1) {
        // Stamps and draws straight from the automaton's own counter and generator.
        Band &band = bands_.front();
        stepBand(band, random, stampCounter, behaviourFlag, newestStamp, true, changed_, false);
        stampCounter += band.stamps;
        std::copy(std::begin(band.census), std::end(band.census), census);
    } else {
        // Each band starts the generator after the draws of the bands above it and numbers its
        // stamps from 1; its first row is judged again once the band above is done (only gel
        // cells can change then), and its stamps are offset by those given above it.
        auto countBand = [this, n](int b) {
            Band &band = bands_[std::size_t(b)];
            band.draws = 0;
            for (int i = band.first; i < band.end; ++i)
                band.draws += countDraws(lattice.cur_.data() + lattice.at(i, 0), n);
        };
        auto stepOneBand = [&](int b) {
            Band &band = bands_[std::size_t(b)];
            std::uint64_t before = 0;
            for (int k = 0; k < b; ++k)
                before += bands_[std::size_t(k)].draws;
            QtRandom rng = random;
            rng.discard(before);
            band.changed.clear();
            stepBand(band, rng, 0, behaviourFlag, newestStamp, b == 0, band.changed, true);
        };
        auto finishBand = [this](int b) {
            std::int64_t offset = stampCounter;
            std::size_t at = 0;
            for (int k = 0; k < b; ++k) {
                offset += bands_[std::size_t(k)].stamps;
                at += bands_[std::size_t(k)].changed.size();
            }
            const Band &band = bands_[std::size_t(b)];
            if (lattice.wideStamps_) {
                for (const std::size_t cell : band.newStamps)
                    lattice.wideStamp_[cell] += offset;
            } else {
                // The stamp fits above the base (the step made room for it), so the sum wraps to it.
                const auto shift = std::uint32_t(std::uint64_t(offset) - std::uint64_t(lattice.stampBase_));
                for (const std::size_t cell : band.newStamps)
                    lattice.stamp_[cell] += shift;
            }
            std::copy(band.changed.begin(), band.changed.end(), changed_.begin() + std::ptrdiff_t(at));
        };
        std::uint64_t draws = 0;
        std::int64_t stamps = 0;
        auto settle = [&] {
            for (int b = 1; b < bands; ++b) {
                const Band &band = bands_[std::size_t(b)];
                for (int i = band.first; i < band.end && resettleGelRow(i); ++i) {
                }
            }
            std::size_t listed = 0;
            for (const Band &band : bands_) {
                listed += band.changed.size();
                draws += band.draws;
                stamps += band.stamps;
            }
            changed_.resize(listed);
        };
        forEachBand(bands, [&](const std::function<void(const std::function<void(int)> &)> &eachBand) {
            eachBand(countBand);
            eachBand(stepOneBand);
            settle();
            eachBand(finishBand);
        });
        random.discard(draws);
        stampCounter += stamps;
        for (const Band &band : bands_)
            for (int s = 0; s < kStateCount; ++s)
                census[s] += band.census[s];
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
    stepPending_ = false;
    return onlyListed;
}

void Automaton::advance(int behaviourFlag)
{
    step(behaviourFlag);
    commit();
}

} // namespace veltrane
