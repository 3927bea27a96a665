/*
 * Decides one tick of a left-hand walk from at most two lattice reads and returns it as a value,
 * changing neither lattice nor ant.
 */
#include "walk.h"

namespace veltrane {

WalkStep walkStep(const Lattice &lattice, int row, int column, int heading)
{
    WalkStep step;
    step.row = row;
    step.column = column;
    step.heading = heading;
    if (!isDirection(heading))
        return step;

    // Heading East (1) makes left North (2), so the cell tested is (row - 1, column).
    const int left = turnLeft(heading);
    const int li = row + rowStep(left);
    const int lj = column + columnStep(left);
    if (onNetwork(lattice, li, lj)) {
        step.outcome = WalkOutcome::LeftAndAdvance;
        step.row = li;
        step.column = lj;
        step.heading = left;
        step.commands = "13";
        return step;
    }

    const int fi = row + rowStep(heading);
    const int fj = column + columnStep(heading);
    if (onNetwork(lattice, fi, fj)) {
        step.outcome = WalkOutcome::Advance;
        step.row = fi;
        step.column = fj;
        step.commands = "3";
        return step;
    }

    // The cell stays the same; after this turn, left is the old heading, just found off the
    // network.
    step.outcome = WalkOutcome::TurnRight;
    step.heading = turnRight(heading);
    step.commands = "2";
    return step;
}

} // namespace veltrane
