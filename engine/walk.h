#pragma once

#include "lattice.h"

namespace veltrane {

// One-byte robot commands.
namespace command {
constexpr char Stop = '0';
constexpr char Left = '1';
constexpr char Right = '2';
constexpr char Forward = '3';
} // namespace command

// What one tick of the left-hand walk does.
enum class WalkOutcome {
    None,           // heading is not 1..4: nothing changes, nothing is sent
    LeftAndAdvance, // the left neighbour is on the network: turn left into it
    Advance,        // the neighbour ahead is on the network: step into it
    TurnRight,      // neither: quarter turn right on the spot
};

struct WalkStep
{
    WalkOutcome outcome = WalkOutcome::None;
    // The ant's cell and heading after the tick.
    int row = 0;
    int column = 0;
    int heading = NoDirection;
    // The bytes for the robot, in order: "13", "3", "2" or "" (a string literal).
    const char *commands = "";
};

// Whether (i, j) is on the grown network; a position outside the lattice is not.
inline bool onNetwork(const Lattice &lattice, int i, int j) { return isNetworkState(lattice.state(i, j)); }

// One tick of the left-hand rule for an ant at (row, column) heading `heading`: reads the
// left neighbour (direction turnLeft(heading)), and the one ahead only when the left one is
// off the network. The ant may stand anywhere, even outside the lattice; only those two
// neighbours are read.
WalkStep walkStep(const Lattice &lattice, int row, int column, int heading);

} // namespace veltrane
