#pragma once

#include "automaton.h"
#include "lattice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrane {

// Cell counts of one generation, as the population history keeps them; Q5 and Q8 are
// kept together because a living network swaps them every step.
struct Census
{
    std::int64_t q0 = 0, q1 = 0, q4 = 0, gel = 0, q7 = 0;

    bool operator==(const Census &o) const
    {
        return q0 == o.q0 && q1 == o.q1 && q4 == o.q4 && gel == o.gel && q7 == o.q7;
    }
    bool operator!=(const Census &o) const { return !(*this == o); }
};

// The census of the lattice as it stands.
Census censusOf(const Lattice &lattice);

// The time markers of a run, built from its history one generation at a time, in order.
// Holds a fixed amount of memory however long the run.
class Timeline
{
public:
    // The census of generation g; generations must come in increasing order.
    void add(std::int64_t generation, const Census &census);
    // Adds the automaton's population history as it stands: each entry describes the generation
    // its step started from.
    void addHistory(const Automaton &automaton);

    bool empty() const { return !last_; }
    std::optional<std::int64_t> lastGeneration() const { return last_; }
    // First generation without a Q1 cell, when some census had a source (Q1) or the run had
    // reached ones; none while a Q1 cell is left at the last generation.
    std::optional<std::int64_t> firstWithoutQ1() const;
    // First generation from which every census up to the last one is the same, when at least
    // one step followed it; none otherwise.
    std::optional<std::int64_t> settled() const;

private:
    std::optional<std::int64_t> last_;
    Census lastCensus_;
    std::int64_t sameSince_ = 0;
    std::optional<std::int64_t> withoutQ1Since_;
};

// One reached source (Q6) and its paths from the initial point, in steps between 4-neighbours.
struct SourcePath
{
    int row = 0, column = 0;
    // Shortest path along the network from the nearest Q3 cell; -1 when there is none.
    std::int64_t networkSteps = -1;
    // Shortest path through every cell that is not a repellent (Q2); -1 when there is none.
    std::int64_t shortestSteps = -1;
    // networkSteps / shortestSteps, or none when either is missing.
    std::optional<double> stretch;
};

// Figures of the grown network: the cells in Q3, Q5, Q6 and Q8, 4-connected.
struct NetworkFigures
{
    std::int64_t networkCells = 0;
    std::int64_t networkComponents = 0;
    std::int64_t sourcesTotal = 0; // Q1 + Q6
    std::int64_t sourcesReached = 0; // Q6
    std::int64_t sourcesUnreached = 0; // Q1
    // Some Q3 cell exists, and every Q3 and every Q6 cell lie in one component.
    bool connected = false;
    // Reached sources in row order.
    std::vector<SourcePath> sources;
    // Over the reached sources that have a stretch; none when no source has one.
    std::optional<double> stretchMean, stretchMax;
    // Network cells other than Q3 whose loss would cut some reached source off from every
    // Q3 cell, and their share of the network (0 for an empty network).
    std::int64_t cutCells = 0;
    double faultTolerance = 0;
    // From the timeline, with the lattice as its last generation: the first generation with no
    // unreached source left (none without sources), and the first after which nothing changed.
    std::optional<std::int64_t> allReachedGeneration, settledGeneration;
};

// The figures of lattice. With a timeline (the run's history; may be empty), the lattice counts
// as the generation after its last entry and the time markers are filled in.
NetworkFigures analyseNetwork(const Lattice &lattice, const Timeline *timeline = nullptr);

// Names of the scalar figures, in a fixed order, and their values in that order as text:
// whole numbers in decimal, shares in the shortest form that reads back the same, true/false,
// and an empty string for a figure that is missing.
std::vector<std::string> metricKeys();
std::vector<std::string> metricValues(const NetworkFigures &figures);
// Shortest decimal text that reads back as the same double.
std::string formatNumber(double value);

// Plain text, one figure per line ("name: value"), the keys of the JSON form.
std::string figuresText(const NetworkFigures &figures);
// One JSON object with the figures under fixed keys; null for a figure that is missing.
std::string figuresJson(const NetworkFigures &figures);

} // namespace veltrane
