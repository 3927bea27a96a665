#pragma once

// The rule pass over a run of rows, on 64-cell bit masks per state (internal to the engine).

#include "qtrandom.h"
#include "states.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace veltrane {
namespace pass {

using Word = std::uint16_t;

// The lattice's stamps from index 0 of its arrays, as stored: 32 bits above the lattice's base, or 64.
// Values read and written here are in stored units (the value less the base); only their order
// is compared, and the base keeps it.
struct StampRow
{
    std::uint32_t *narrow;
    std::int64_t *wide;
    std::int64_t at(std::size_t k) const { return narrow ? std::int64_t(narrow[k]) : wide[k]; }
    void set(std::size_t k, std::int64_t stored) const
    {
        if (narrow)
            narrow[k] = std::uint32_t(stored);
        else
            wide[k] = stored;
    }
};

// One band of rows [first, end) of a lattice of n with a one-cell zero margin (row stride `stride`,
// cell (i, j) at (i + 1) * stride + j + 1).
struct Band
{
    const Word *cur;
    Word *next;
    StampRow stamp;
    std::size_t stride;
    int n, first, end;
    int behaviourFlag;
    std::int64_t newestStamp; // stored units
    std::int64_t counterBase; // a new stamp stores the counter's value less this
    QtRandom *rng;
    std::int64_t *stampCounter; // numbers the band's new stamps (in and out)
    std::vector<std::int32_t> *changed; // cells (row * n + column) whose word changes, appended in row order
    std::vector<std::size_t> *newStamps; // when given: places of the new stamps
    std::vector<std::uint64_t> *scratch; // the pass's masks
    std::vector<std::int32_t> *rowCells; // room for one row's changed cells
    std::vector<std::pair<std::size_t, Word>> *joins; // one row's gel cells joining the network
    // Per 64 cells of each row (row * words + k): whether they changed in the last step; set to
    // whether they change in this one. Where mirrored, the next words already equal the current
    // ones outside the words marked.
    std::uint8_t *dirty;
    // Per row (indexed by row), for the next words: the cells that will draw, the free cells, and
    // whether anything but free space and inert cells is there (rowBusyIn: the same for the current
    // words, from the last step); and the words (64 cells) with activity in this step. Where
    // mirrored, the values in them describe the current words.
    std::uint32_t *rowDraws, *rowQ0, *rowWork;
    const std::uint8_t *rowBusyIn;
    std::uint8_t *rowBusyOut;
    bool mirrored;
    std::int64_t census[kStateCount]; // out: cells per state in the band
};

// Cells per word of the dirty marks.
constexpr int kWordCells = 64;

// Judges every cell of the band into the next words (the rows' next words are written whole),
// stamps the initial points, draws, numbers new stamps and counts. The first row reads the row
// above as it is now: its gel cells count a gel neighbour to the north with its current orientation.
void run(Band &band);

// Values the band's cells draw from the generator (free cells without orientation).
std::uint64_t draws(const Word *cur, std::size_t stride, int n, int first, int end);

// Next word of the Q5 cell c, given its neighbours' current words and the next words of its north
// and west neighbours (judged before it in the pass).
Word gelNext(Word c, Word east, Word north, Word northNext, Word west, Word westNext, Word south);

} // namespace pass
} // namespace veltrane
