#include "automaton.h"

#include <algorithm>
#include <cstring>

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

// Census of a row, and per cell whether it draws and whether it needs the rule; flags gets
// n entries and zeros after them up to paddedRow(n). Written so that the compiler vectorises it (most cells
// of a lattice are quiet); built for AVX2 as well where the compiler can choose at load time.
// 16-bit counters keep the census in the vector lanes; a row (n <= 65535) cannot overflow them.
VELTRANE_VECTOR_CLONES
RowCensus scanRow(const Word *cur, const Word *up, const Word *down, int n, int behaviourFlag, std::uint8_t *flags)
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

} // namespace

void Automaton::rebuild(int n)
{
    lattice.rebuild(n);
    generation = 0;
    countQ5 = countQ8 = countQ1 = countQ4 = countQ0 = countQ7 = 0;
    peakCount = 0;
    for (auto *h : {&historyT, &historyQ5, &historyQ1, &historyQ4, &historyQ0, &historyQ8, &historyQ7})
        h->clear();
    changed_.clear();
    stepPending_ = false;
}

void Automaton::step(int behaviourFlag)
{
    // Next states start as the current ones: an uncommitted step goes in first,
    // next states set by hand are dropped.
    if (stepPending_)
        commit();
    lattice.discardNext();
    ++generation;
    const int n = lattice.n_;
    countQ5 = countQ8 = countQ1 = countQ4 = countQ0 = countQ7 = 0;
    changed_.clear();
    rowFlags_.resize(std::size_t(paddedRow(n)));
    rowEnds_.resize(std::size_t(n));

    // Every Q3 cell carries the newest stamp for the whole pass.
    const std::int64_t newestStamp = std::int64_t(generation) + 1;
    for (int i = 0; i < n; ++i)
        stepRow(i, behaviourFlag, newestStamp);

    stepPending_ = true;
    historyT.push_back(generation);
    historyQ0.push_back(countQ0);
    historyQ1.push_back(countQ1);
    historyQ4.push_back(countQ4);
    historyQ5.push_back(countQ5);
    historyQ7.push_back(countQ7);
    historyQ8.push_back(countQ8);
    peakCount = std::max({peakCount, countQ1, countQ4, countQ5, countQ8});
}

bool Automaton::commit()
{
    bool onlyListed = !lattice.pendingNext_;
    if (stepPending_) {
        // The cells that changed take their next state; next equals current again.
        // Row by row, so that a cell's place in the margined arrays needs no division.
        std::size_t k = 0;
        for (int i = 0; i < lattice.n_; ++i) {
            const std::ptrdiff_t offset = std::ptrdiff_t(lattice.at(i, 0)) - std::ptrdiff_t(i) * lattice.n_;
            for (const std::size_t end = rowEnds_[std::size_t(i)]; k < end; ++k) {
                const std::size_t at = std::size_t(changed_[k] + offset);
                lattice.cur_[at] = lattice.next_[at];
            }
        }
        stepPending_ = false;
    } else {
        onlyListed = false;
    }
    lattice.commit();
    return onlyListed;
}

void Automaton::advance(int behaviourFlag)
{
    step(behaviourFlag);
    commit();
}

void Automaton::stepRow(int i, int behaviourFlag, std::int64_t newestStamp)
{
    const int n = lattice.n_;
    const std::size_t stride = lattice.stride_;
    const std::size_t rowStart = lattice.at(i, 0);
    Word *cur = lattice.cur_.data() + rowStart;
    Word *next = lattice.next_.data() + rowStart;
    std::int64_t *stamp = lattice.stamp_.data() + rowStart;
    const Word *up = cur - stride;
    const Word *down = cur + stride;
    std::uint8_t *flags = rowFlags_.data();

    const RowCensus census = scanRow(cur, up, down, n, behaviourFlag, flags);
    countQ0 += census.c0;
    countQ1 += census.c1;
    countQ4 += census.c4;
    countQ5 += census.c5;
    countQ7 += census.c7;
    countQ8 += census.c8;

    if (census.any & B(Q3)) {
        for (int j = 0; j < n; ++j) {
            if ((cur[j] & kStates) == B(Q3))
                stamp[j] = newestStamp;
        }
    }

    // The rule runs only on the active cells, found 64 at a time; the draws of the quiet Q0
    // cells between them are skipped in one go when the next active Q0 cell draws.
    std::uint64_t skipped = 0; // draws owed to the generator since the last one taken
    const std::int32_t rowBase = std::int32_t(i) * n;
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
                random.discard(skipped + std::uint64_t(popcount(before)));
                skipped = 0;
                drawsLeft &= ~(before | (std::uint64_t(1) << bit));
                if (random.next() % 4 < 2) {
                    result = B(Q7);
                    stamp[j] = ++stampCounter;
                }
                break;
            }
            case B(Q1):
                result = Word(B(Q6) | (c & kOrientation));
                break;
            case B(Q4): {
                // Active Q4 cells are not blocked and have a candidate. The smallest stamp among
                // the candidates wins; ties go east, north, west, south.
                const Word around[4] = {e, no, w, so};
                const std::int64_t *here = stamp + j;
                const std::int64_t *aroundStamp[4] = {here + 1, here - stride, here - 1, here + stride};
                int best = 0;
                std::int64_t bestStamp = 0;
                for (int d = 0; d < 4; ++d) {
                    const Word ns = around[d] & kStates;
                    if (!(ns & kCandidates))
                        continue;
                    const std::int64_t st = ns == B(Q3) ? newestStamp : *aroundStamp[d];
                    if (best == 0 || st < bestStamp) {
                        best = d + 1;
                        bestStamp = st;
                    }
                }
                result = Word(B(Q5) | (best << kShift));
                break;
            }
            case B(Q5): {
                // A Q5 or Q8 neighbour oriented back at this cell supports it. North and
                // west were visited already in this pass and may have lost their orientation.
                constexpr Word gel = B(Q5) | B(Q8);
                const bool supported = (nb & kSupport) || ((e & gel) && (e >> kShift) == West) ||
                                       ((no & gel) && (no >> kShift) == South) ||
                                       ((w & gel) && (w >> kShift) == East) ||
                                       ((so & gel) && (so >> kShift) == North);
                if (supported) {
                    result = Word(B(Q8) | (c & kOrientation));
                } else {
                    result = B(Q0);
                    cur[j] = B(Q5); // the orientation goes at once, before later cells look
                }
                break;
            }
            case B(Q7):
                result = Word(B(Q4) | (c & kOrientation));
                break;
            case B(Q8):
                result = Word(B(Q5) | (c & kOrientation));
                break;
            default:
                break;
            }
            if (result != c) {
                next[j] = result;
                changed_.push_back(rowBase + j);
            }
        }
        skipped += std::uint64_t(popcount(drawsLeft));
    }
    random.discard(skipped);
    rowEnds_[std::size_t(i)] = changed_.size();
}

} // namespace veltrane
