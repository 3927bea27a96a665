#pragma once

#include "memory.h"
#include "states.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veltrane {

// The n-by-n lattice: current and next states, orientation codes and arrival stamps,
// indexed [row][column] with row 0 at the top. A position outside the lattice
// matches no state and has orientation 0; nothing outside is ever read or written.
class Lattice
{
public:
    explicit Lattice(int n = 0) { rebuild(n); }

    // An empty lattice of n by n (n < 0 counts as 0): a Q2 ring around Q0 cells,
    // no orientation, no stamps; next states equal the current ones.
    void rebuild(int n);

    int dimension() const { return n_; }
    bool contains(int i, int j) const { return i >= 0 && j >= 0 && i < n_ && j < n_; }

    // Current state; kInert for a cell holding a code outside 0..8, -1 outside the lattice.
    int state(int i, int j) const;
    // Sets the current and the next state (a painted cell); keeps the orientation.
    // Codes outside 0..8 are stored as kInert.
    void setState(int i, int j, int code);
    // Every cell's state from n * n row-major codes, as setState on each cell.
    void setStates(const std::uint8_t *codes);
    // Every cell's current state (as state() gives it), row-major, into n * n bytes.
    void copyStates(std::uint8_t *codes) const;
    int nextState(int i, int j) const;
    void setNextState(int i, int j, int code);
    // Every cell takes its next state; nothing to do unless setNextState or markExpansion ran.
    void commit();
    // Next states become the current ones again.
    void discardNext();

    int orientation(int i, int j) const;
    void setOrientation(int i, int j, int direction);
    // Stamps are stored in 32 bits above a per-lattice base while they fit, in 64 bits after that;
    // both give back exactly the value set.
    std::int64_t stamp(int i, int j) const;
    void setStamp(int i, int j, std::int64_t value);
    // Whether the stamps are held in 64 bits (once their values spanned more than 32 bits).
    bool wideStamps() const { return wideStamps_; }

    // Number (0..4) of the four neighbours of (i, j) in state crit.
    int countNeighbours(int i, int j, int crit) const;
    // Whether the neighbour in direction dir (1..4) is in state crit; false for any other dir.
    bool neighbourIs(int i, int j, int crit, int dir) const;
    // Whether some neighbour in state crit has an orientation pointing back at (i, j).
    bool dependsOn(int i, int j, int crit) const;
    // Sets the next state of (i, j) to Q7 when the neighbour in direction dir is Q4, Q3 or Q6.
    void markExpansion(int i, int j, int dir);

    // Raw cell words: low bits one-hot state, orientation in kOrientationShift..
    // Laid out with a one-cell margin of zero words around the lattice.
    static constexpr int kOrientationShift = 12;
    static constexpr std::uint16_t kStateMask = 0x3ff;
    static constexpr std::uint16_t kOrientationMask = 0x7000;
    static constexpr std::uint16_t bit(int code) { return std::uint16_t(1u << code); }
    const std::uint16_t *words() const { return cur_.data(); }
    std::size_t wordCount() const { return cur_.size(); }

private:
    friend class Automaton;

    std::size_t at(int i, int j) const { return std::size_t(i + 1) * stride_ + std::size_t(j + 1); }
    // Inline: they run once per cell when a whole lattice goes in or out.
    static int codeOf(std::uint16_t word)
    {
        const unsigned s = word & kStateMask;
        return s == 0 ? -1 : __builtin_ctz(s);
    }
    static std::uint16_t stateBit(int code) { return bit(code >= 0 && code < kStateCount ? code : kInert); }
    std::uint16_t neighbourWord(int i, int j, int dir) const;

    int n_ = 0;
    std::size_t stride_ = 2;
    std::vector<std::uint16_t, ArrayAllocator<std::uint16_t>> cur_;
    std::vector<std::uint16_t, ArrayAllocator<std::uint16_t>> next_;
    // Stamp of cell k: wideStamp_[k] when wideStamps_, else stampBase_ + stamp_[k].
    std::vector<std::uint32_t, ArrayAllocator<std::uint32_t>> stamp_;
    std::vector<std::int64_t, ArrayAllocator<std::int64_t>> wideStamp_;
    std::int64_t stampBase_ = 0;
    bool wideStamps_ = false;
    bool stampFits(std::int64_t value) const;
    // Makes every value from lo to hi storable: moves the base, or widens the stamps to 64 bits.
    void holdStamps(std::int64_t lo, std::int64_t hi);
    bool pendingNext_ = false; // next states set by hand since the last commit
    bool mirrored_ = false;    // next_ equals cur_ outside the words the automaton's last step marked
    bool nextValid_ = false;   // next_ holds the next states; otherwise they equal the current ones
    void holdNext();           // makes next_ valid
};

} // namespace veltrane
