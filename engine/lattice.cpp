/*
 * Keeps a square grid of cell words inside a one-cell zero margin, with a second array for the
 * coming generation and a stamp per cell. Edits go to the current words, and also to the next
 * words while nextValid_ is set; setNextState fills that array on demand and commit swaps the two.
 * Neighbour queries read the current words, so pending changes stay unseen until commit.
 */
#include "lattice.h"

#include <algorithm>
#include <limits>

namespace veltrane {

// A negative size becomes 0. For n = 3 the arrays hold 5 x 5 words, with Q2 on the eight outer
// cells and Q0 in the centre.
void Lattice::rebuild(int n)
{
    n_ = std::max(n, 0);
    stride_ = std::size_t(n_) + 2;
    const std::size_t size = stride_ * stride_;
    cur_.assign(size, 0);
    stamp_.assign(size, 0);
    wideStamp_.clear();
    wideStamp_.shrink_to_fit();
    stampBase_ = 0;
    wideStamps_ = false;
    for (int i = 0; i < n_; ++i) {
        std::uint16_t *row = cur_.data() + at(i, 0);
        const bool edge = i == 0 || i == n_ - 1;
        std::fill(row, row + n_, bit(edge ? Q2 : Q0));
        row[0] = row[n_ - 1] = bit(Q2);
    }
    next_.assign(size, 0);
    pendingNext_ = false;
    nextValid_ = false;
    mirrored_ = false;
}

// Copies the current words only while next_ is not valid; a repeated copy would wipe pending
// changes.
void Lattice::holdNext()
{
    if (nextValid_)
        return;
    next_ = cur_;
    nextValid_ = true;
    mirrored_ = false;
}

int Lattice::state(int i, int j) const
{
    return contains(i, j) ? codeOf(cur_[at(i, j)]) : -1;
}

void Lattice::setState(int i, int j, int code)
{
    if (!contains(i, j))
        return;
    const std::size_t k = at(i, j);
    cur_[k] = std::uint16_t(stateBit(code) | (cur_[k] & kOrientationMask));
    // Without this, commit would bring back the old word; it also replaces a state already pending
    // for the cell.
    if (nextValid_)
        next_[k] = cur_[k];
    mirrored_ = false;
}

void Lattice::setStates(const std::uint8_t *codes)
{
    for (int i = 0; i < n_; ++i) {
        std::uint16_t *row = cur_.data() + at(i, 0);
        for (int j = 0; j < n_; ++j)
            row[j] = std::uint16_t(stateBit(codes[j]) | (row[j] & kOrientationMask));
        codes += n_;
        if (nextValid_)
            std::copy(row, row + n_, next_.data() + at(i, 0));
    }
    mirrored_ = false;
}

void Lattice::copyStates(std::uint8_t *codes) const
{
    for (int i = 0; i < n_; ++i) {
        const std::uint16_t *row = cur_.data() + at(i, 0);
        for (int j = 0; j < n_; ++j)
            *codes++ = std::uint8_t(codeOf(row[j]));
    }
}

int Lattice::nextState(int i, int j) const
{
    return contains(i, j) ? codeOf((nextValid_ ? next_ : cur_)[at(i, j)]) : -1;
}

void Lattice::setNextState(int i, int j, int code)
{
    if (!contains(i, j))
        return;
    holdNext();
    const std::size_t k = at(i, j);
    next_[k] = std::uint16_t(stateBit(code) | (next_[k] & kOrientationMask));
    pendingNext_ = true;
    mirrored_ = false;
}

void Lattice::commit()
{
    if (!pendingNext_)
        return;
    // After the swap next_ holds the previous generation, so nextValid_ is cleared and the next
    // pending write copies afresh.
    cur_.swap(next_);
    pendingNext_ = false;
    nextValid_ = false;
    mirrored_ = false;
}

void Lattice::discardNext()
{
    pendingNext_ = false;
    nextValid_ = false;
}

int Lattice::orientation(int i, int j) const
{
    return contains(i, j) ? (cur_[at(i, j)] & kOrientationMask) >> kOrientationShift : 0;
}

// An invalid direction is stored as 0. The next word keeps its own state bits, so a pending state
// survives.
void Lattice::setOrientation(int i, int j, int direction)
{
    if (!contains(i, j))
        return;
    const std::size_t k = at(i, j);
    const auto o = std::uint16_t((isDirection(direction) ? direction : 0) << kOrientationShift);
    cur_[k] = std::uint16_t((cur_[k] & ~kOrientationMask) | o);
    if (nextValid_)
        next_[k] = std::uint16_t((next_[k] & ~kOrientationMask) | o);
    mirrored_ = false;
}

std::int64_t Lattice::stamp(int i, int j) const
{
    if (!contains(i, j))
        return 0;
    const std::size_t k = at(i, j);
    return wideStamps_ ? wideStamp_[k] : stampBase_ + std::int64_t(stamp_[k]);
}

void Lattice::setStamp(int i, int j, std::int64_t value)
{
    if (!contains(i, j))
        return;
    // Must come first, as it can move stampBase_ or switch to wide storage, and both decide how
    // the value is written.
    holdStamps(value, value);
    const std::size_t k = at(i, j);
    if (wideStamps_)
        wideStamp_[k] = value;
    else
        stamp_[k] = std::uint32_t(std::uint64_t(value) - std::uint64_t(stampBase_));
}

bool Lattice::stampFits(std::int64_t value) const
{
    return value >= stampBase_ &&
           std::uint64_t(value) - std::uint64_t(stampBase_) <= std::numeric_limits<std::uint32_t>::max();
}

// With base 0, stamps 0 to 10 and a new -5, the span is 15: the base becomes -5 and the stored
// values grow by 5. A new 4294967296 beside a stamp of 0 spans one too many for 32 bits, so
// storage turns wide until rebuild.
void Lattice::holdStamps(std::int64_t lo, std::int64_t hi)
{
    if (wideStamps_ || (stampFits(lo) && stampFits(hi)))
        return;
    std::uint32_t least = std::numeric_limits<std::uint32_t>::max(), most = 0;
    for (int i = 0; i < n_; ++i) {
        for (int j = 0; j < n_; ++j) {
            least = std::min(least, stamp_[at(i, j)]);
            most = std::max(most, stamp_[at(i, j)]);
        }
    }
    // Without cells, least is still the 32-bit maximum, so neither bound may enter the range.
    if (n_ > 0) {
        lo = std::min(lo, stampBase_ + std::int64_t(least));
        hi = std::max(hi, stampBase_ + std::int64_t(most));
    }
    // Both ends lie in one 32-bit range above stampBase_ or both are int64 values: the span fits in 64 bits.
    const std::uint64_t span = std::uint64_t(hi) - std::uint64_t(lo);
    if (span <= std::numeric_limits<std::uint32_t>::max()) {
        // Every value moves to the new base lo; the margins' stamps are never read.
        const std::uint32_t shift = std::uint32_t(std::uint64_t(stampBase_) - std::uint64_t(lo));
        // The addition wraps modulo 2^32, so this also works when the base rises and the stored
        // values must shrink.
        for (std::uint32_t &s : stamp_)
            s += shift;
        stampBase_ = lo;
        return;
    }
    wideStamp_.resize(stamp_.size());
    for (std::size_t k = 0; k < stamp_.size(); ++k)
        wideStamp_[k] = stampBase_ + std::int64_t(stamp_[k]);
    stamp_.clear();
    stamp_.shrink_to_fit();
    wideStamps_ = true;
}

std::uint16_t Lattice::neighbourWord(int i, int j, int dir) const
{
    // The margin words are zero, so a neighbour just outside matches nothing.
    if (!contains(i, j) || !isDirection(dir))
        return 0;
    return cur_[at(i + rowStep(dir), j + columnStep(dir))];
}

int Lattice::countNeighbours(int i, int j, int crit) const
{
    if (crit < 0 || crit > kInert)
        return 0;
    int count = 0;
    for (int d = East; d <= South; ++d)
        count += (neighbourWord(i, j, d) & kStateMask) == bit(crit);
    return count;
}

bool Lattice::neighbourIs(int i, int j, int crit, int dir) const
{
    if (crit < 0 || crit > kInert)
        return false;
    return (neighbourWord(i, j, dir) & kStateMask) == bit(crit);
}

// True when a neighbour in state crit is oriented back towards this cell, such as an eastern one
// pointing west.
bool Lattice::dependsOn(int i, int j, int crit) const
{
    if (crit < 0 || crit > kInert)
        return false;
    for (int d = East; d <= South; ++d) {
        const std::uint16_t w = neighbourWord(i, j, d);
        if ((w & kStateMask) == bit(crit) && (w >> kOrientationShift) == opposite(d))
            return true;
    }
    return false;
}

// Reads current words but writes the next one, so marks set earlier in the same round do not
// trigger further ones; Q7 replaces a state already pending.
void Lattice::markExpansion(int i, int j, int dir)
{
    if (neighbourIs(i, j, Q4, dir) || neighbourIs(i, j, Q3, dir) || neighbourIs(i, j, Q6, dir))
        setNextState(i, j, Q7);
}

} // namespace veltrane
