/*
 * Steps a square lattice one generation at a time in the most direct way. A caller fills states,
 * orientations and stamps, sets the seed, and then calls step repeatedly. Each step judges the
 * cells row by row from the states of the generation before, and the new states take effect
 * together at the end. Orientations and stamps change in place, so the order of the scan is part
 * of the result, as are the number and order of the random draws.
 */
#pragma once

// A literal, unoptimised transcription of the transition rule over plain int
// matrices, used as the oracle for the engine's fast step.

#include "qtrandom.h"
#include "states.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace reference {

using Matrix = std::vector<std::vector<int>>;
using Stamps = std::vector<std::vector<std::int64_t>>;

struct Model
{
    int n = 0;
    Matrix state, next, orientation;
    Stamps stamp;
    std::int64_t stampCounter = 0;
    std::int64_t generation = 0;
    int count[9] = {};
    veltrane::QtRandom random;

    // The members are initialised in the order of their declaration, so state exists before next
    // and orientation copy its zeros. There is no border of Q2 here: a caller that wants one must
    // set it.
    explicit Model(int size) : n(size), state(size, std::vector<int>(size, 0)), next(state), orientation(state),
                               stamp(size, std::vector<std::int64_t>(size, 0)) {}

    bool inside(int i, int j) const { return i >= 0 && j >= 0 && i < n && j < n; }
    // Outside the lattice: a state that matches nothing, orientation 0.
    int at(int i, int j) const { return inside(i, j) ? state[i][j] : -100; }
    int orientationAt(int i, int j) const { return inside(i, j) ? orientation[i][j] : 0; }
    static int di(int d) { return veltrane::rowStep(d); }
    static int dj(int d) { return veltrane::columnStep(d); }

    int getNewman(int i, int j, int crit) const
    {
        int c = 0;
        for (int d = 1; d <= 4; ++d)
            c += at(i + di(d), j + dj(d)) == crit;
        return c;
    }
    bool dep(int i, int j, int crit) const
    {
        // Orientations are read as they are now, including what this pass has already cleared,
        // while the states are still those before the step.
        for (int d = 1; d <= 4; ++d) {
            const int ni = i + di(d), nj = j + dj(d);
            if (at(ni, nj) == crit && orientationAt(ni, nj) == veltrane::opposite(d))
                return true;
        }
        return false;
    }

    void step(int behaviourFlag)
    {
        using namespace veltrane;
        // All Q3 stamps are renewed in a pass of their own, so a Q4 cell sees the same stamp
        // whether its Q3 neighbour comes before or after it in the scan.
        ++generation;
        const std::int64_t T = generation;
        std::fill(std::begin(count), std::end(count), 0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                next[i][j] = state[i][j];
                if (state[i][j] == Q3)
                    stamp[i][j] = T + 1;
            }
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const int s = state[i][j];
                switch (s) {
                case Q0:
                    if (orientation[i][j] != 0)
                        break;
                    // The draw comes before the neighbours are looked at, so every Q0 cell with
                    // orientation 0 uses up exactly one number, even far from any growth. Changing
                    // that order would shift all later draws.
                    if (random.next() % 4 >= 2)
                        break;
                    if (getNewman(i, j, Q4) > 0 || getNewman(i, j, Q3) > 0 || getNewman(i, j, Q6) > 0) {
                        next[i][j] = Q7;
                        stamp[i][j] = ++stampCounter;
                    }
                    break;
                case Q1:
                    if (getNewman(i, j, Q5) > 0 || getNewman(i, j, Q6) > 0)
                        next[i][j] = Q6;
                    break;
                case Q4: {
                    const bool blocked = behaviourFlag == 0 ? (getNewman(i, j, Q0) > 0 || getNewman(i, j, Q7) > 0)
                                                            : getNewman(i, j, Q7) > 0;
                    if (blocked)
                        break;
                    std::vector<std::int64_t> candidates;
                    for (int d = 1; d <= 4; ++d) {
                        const int v = at(i + di(d), j + dj(d));
                        // A state that matches lies inside the lattice, because the outside reads
                        // as -100, so the stamp can be indexed without a further check.
                        if (v == Q3 || v == Q5 || v == Q6)
                            candidates.push_back(stamp[i + di(d)][j + dj(d)]);
                    }
                    if (candidates.empty())
                        break;
                    const std::int64_t m = *std::min_element(candidates.begin(), candidates.end());
                    for (int d = 1; d <= 4; ++d) {
                        const int v = at(i + di(d), j + dj(d));
                        if ((v == Q3 || v == Q5 || v == Q6) && stamp[i + di(d)][j + dj(d)] == m) {
                            // The first direction with the smallest stamp wins, so ties go in the
                            // order 1 to 4. Stamps of 1, 9, 3 and 6 in directions 1 to 4 give
                            // direction 1.
                            orientation[i][j] = d;
                            next[i][j] = Q5;
                            break;
                        }
                    }
                    break;
                }
                case Q5:
                    if (dep(i, j, Q8) || dep(i, j, Q5) || getNewman(i, j, Q6) > 0 || getNewman(i, j, Q4) > 0 ||
                        getNewman(i, j, Q1) > 0 || getNewman(i, j, Q3) > 0) {
                        next[i][j] = Q8;
                    } else {
                        next[i][j] = Q0;
                        // Cleared at once and not at the end: cells later in the scan no longer
                        // find support here, so a chain can die in one step.
                        orientation[i][j] = 0;
                    }
                    break;
                case Q7:
                    if (getNewman(i, j, Q5) > 0 || getNewman(i, j, Q6) > 0 || getNewman(i, j, Q3) > 0 ||
                        getNewman(i, j, Q4) > 0)
                        next[i][j] = Q4;
                    break;
                case Q8:
                    next[i][j] = Q5;
                    break;
                default:
                    break;
                }
                // The census counts the state before the step, not the one just chosen.
                if (s >= 0 && s < 9)
                    ++count[s];
            }
        state = next;
    }
};

} // namespace reference
