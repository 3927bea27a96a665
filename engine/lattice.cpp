#include "lattice.h"

#include <algorithm>

namespace veltrane {

void Lattice::rebuild(int n)
{
    n_ = std::max(n, 0);
    stride_ = std::size_t(n_) + 2;
    const std::size_t size = stride_ * stride_;
    cur_.assign(size, 0);
    stamp_.assign(size, 0);
    for (int i = 0; i < n_; ++i) {
        for (int j = 0; j < n_; ++j) {
            const bool border = i == 0 || j == 0 || i == n_ - 1 || j == n_ - 1;
            cur_[at(i, j)] = bit(border ? Q2 : Q0);
        }
    }
    next_.assign(size, 0);
    pendingNext_ = false;
    nextValid_ = false;
}

void Lattice::holdNext()
{
    if (nextValid_)
        return;
    next_ = cur_;
    nextValid_ = true;
}

int Lattice::codeOf(std::uint16_t word)
{
    const unsigned s = word & kStateMask;
    if (s == 0)
        return -1;
    return __builtin_ctz(s);
}

std::uint16_t Lattice::stateBit(int code)
{
    return bit(code >= 0 && code < kStateCount ? code : kInert);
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
    if (nextValid_)
        next_[k] = cur_[k];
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
}

void Lattice::commit()
{
    if (!pendingNext_)
        return;
    cur_.swap(next_);
    pendingNext_ = false;
    nextValid_ = false;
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

void Lattice::setOrientation(int i, int j, int direction)
{
    if (!contains(i, j))
        return;
    const std::size_t k = at(i, j);
    const auto o = std::uint16_t((isDirection(direction) ? direction : 0) << kOrientationShift);
    cur_[k] = std::uint16_t((cur_[k] & ~kOrientationMask) | o);
    if (nextValid_)
        next_[k] = std::uint16_t((next_[k] & ~kOrientationMask) | o);
}

std::int64_t Lattice::stamp(int i, int j) const
{
    return contains(i, j) ? stamp_[at(i, j)] : 0;
}

void Lattice::setStamp(int i, int j, std::int64_t value)
{
    if (contains(i, j))
        stamp_[at(i, j)] = value;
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

void Lattice::markExpansion(int i, int j, int dir)
{
    if (neighbourIs(i, j, Q4, dir) || neighbourIs(i, j, Q3, dir) || neighbourIs(i, j, Q6, dir))
        setNextState(i, j, Q7);
}

} // namespace veltrane
