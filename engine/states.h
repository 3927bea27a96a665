#pragma once

// State and direction codes of the automaton, shared by every part of the program.
namespace veltrane {

// Cell states Q0..Q8. The numbers are the codes stored in lattice files.
enum State : int {
    Q0 = 0, // free space
    Q1 = 1, // nutrient source
    Q2 = 2, // repellent
    Q3 = 3, // initial point
    Q4 = 4, // gel in evaluation
    Q5 = 5, // gel with nutrients
    Q6 = 6, // reached source
    Q7 = 7, // physarum expansion
    Q8 = 8, // gel without nutrients
};
constexpr int kStateCount = 9;

// Colour of each state as the cells are drawn, 0xRRGGBB.
constexpr unsigned kStateRgb[kStateCount] = {
    0x000000, // Q0 black
    0x0000cc, // Q1 blue
    0xff0000, // Q2 red
    0xffcd00, // Q3 orange
    0xffff00, // Q4 yellow
    0x009900, // Q5 green
    0xffff99, // Q6 pale yellow
    0x808080, // Q7 grey
    0x40b940, // Q8 light green
};

// Stands for any code outside 0..8: it never changes, matches no rule and is counted nowhere.
constexpr int kInert = 9;

// Direction codes: orientation of a network cell, heading of the ant.
enum Direction : int { NoDirection = 0, East = 1, North = 2, West = 3, South = 4 };

constexpr bool isDirection(int d) { return d >= East && d <= South; }
// Row and column offsets of the neighbour in direction d (0 for NoDirection).
constexpr int rowStep(int d) { return d == North ? -1 : d == South ? 1 : 0; }
constexpr int columnStep(int d) { return d == East ? 1 : d == West ? -1 : 0; }
// Direction that points back: East <-> West, North <-> South.
constexpr int opposite(int d) { return isDirection(d) ? (d + 1) % 4 + 1 : NoDirection; }
// Quarter turns: left raises the code (4 wraps to 1), right lowers it (1 wraps to 4).
constexpr int turnLeft(int d) { return d % 4 + 1; }
constexpr int turnRight(int d) { return (d + 2) % 4 + 1; }

// Q3, Q5, Q6 and Q8 form the grown network that the ant follows.
constexpr bool isNetworkState(int s) { return s == Q3 || s == Q5 || s == Q6 || s == Q8; }

} // namespace veltrane
