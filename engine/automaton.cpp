#include "automaton.h"

#include <algorithm>
#include <cstring>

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

inline std::uint64_t load64(const std::uint8_t *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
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
    rowFlags_.resize(std::size_t(n) + 8);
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

    // Scan: census of the row, which cells draw and which need the rule. Written so
    // that the compiler vectorises it; most cells of a lattice are quiet.
    // 16-bit counters keep the census in the vector lanes; a row (n <= 65535) cannot overflow them.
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
    std::memset(flags + n, 0, 8);
    countQ0 += c0;
    countQ1 += c1;
    countQ4 += c4;
    countQ5 += c5;
    countQ7 += c7;
    countQ8 += c8;

    if (any & B(Q3)) {
        for (int j = 0; j < n; ++j) {
            if ((cur[j] & kStates) == B(Q3))
                stamp[j] = newestStamp;
        }
    }

    constexpr std::uint64_t kActiveBytes = 0x0202020202020202ull;
    constexpr std::uint64_t kDrawBytes = 0x0101010101010101ull;
    std::uint64_t skipped = 0; // draws owed to the generator since the last one taken
    const std::int32_t rowBase = std::int32_t(i) * n;
    int j = 0;
    while (j < n) {
        const std::uint64_t block = load64(flags + j);
        if ((block & kActiveBytes) == 0) {
            // Eight quiet cells (the margin bytes are zero): only their draws count.
            skipped += ((block & kDrawBytes) * kDrawBytes) >> 56;
            j += 8;
            continue;
        }
        const std::uint8_t f = flags[j];
        if (!(f & kActive)) {
            skipped += f & kDraws;
            ++j;
            continue;
        }

        const Word c = cur[j];
        const Word s = c & kStates;
        const Word e = cur[j + 1], w = cur[j - 1], no = up[j], so = down[j];
        const Word nb = (e | w | no | so) & kStates;
        Word result = c;
        switch (s) {
        case B(Q0): {
            // Active Q0 cells have no orientation and a Q4, Q3 or Q6 neighbour.
            random.discard(skipped);
            skipped = 0;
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
        ++j;
    }
    random.discard(skipped);
    rowEnds_[std::size_t(i)] = changed_.size();
}

} // namespace veltrane
