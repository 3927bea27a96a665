/*
 * Measures the network grown on a lattice: its size and components, how directly it joins the
 * reached sources to the initial point, which cells it cannot lose, and when the run settled.
 * analyseNetwork sorts the cells into flat arrays indexed row * n + column; breadth-first spreads
 * over them give components and paths, and a depth-first walk of a graph made from them gives the
 * cut cells. A Timeline, fed in generation order, supplies the time markers. The text and JSON
 * writers both draw on metricsOf, which keeps keys and values in step.
 */
#include "network.h"

#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/depth_first_search.hpp>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <limits>
#include <utility>

namespace veltrane {

Census censusOf(const Lattice &lattice)
{
    Census c;
    const int n = lattice.dimension();
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            switch (lattice.state(i, j)) {
            case Q0: ++c.q0; break;
            case Q1: ++c.q1; break;
            case Q4: ++c.q4; break;
            case Q5:
            case Q8: ++c.gel; break;
            case Q7: ++c.q7; break;
            // Q2, Q3, Q6 and other codes have no counter, so the counts need not add up to n * n.
            default: break;
            }
        }
    }
    return c;
}

void Timeline::add(std::int64_t generation, const Census &census)
{
    // A changed census restarts the stretch of equal ones: q4 counts of 5, 7, 7, 7 at generations
    // 0 to 3, all else equal, leave sameSince_ at 1.
    if (!last_ || census != lastCensus_)
        sameSince_ = generation;
    // A Q1 cell that turns up again clears the marker, so it gives the start of the latest stretch
    // without Q1, not of an earlier one.
    if (census.q1 != 0)
        withoutQ1Since_.reset();
    else if (!withoutQ1Since_)
        withoutQ1Since_ = generation;
    // Stored last, because the comparison above needs the previous census.
    last_ = generation;
    lastCensus_ = census;
}

void Timeline::addHistory(const Automaton &a)
{
    // Rows are read up to the shortest series, so index k is valid in all seven.
    const std::size_t rows = std::min({a.historyT.size(), a.historyQ0.size(), a.historyQ1.size(), a.historyQ4.size(),
                                       a.historyQ5.size(), a.historyQ7.size(), a.historyQ8.size()});
    for (std::size_t k = 0; k < rows; ++k) {
        Census c;
        c.q0 = std::int64_t(a.historyQ0[k]);
        c.q1 = std::int64_t(a.historyQ1[k]);
        c.q4 = std::int64_t(a.historyQ4[k]);
        c.gel = std::int64_t(a.historyQ5[k]) + std::int64_t(a.historyQ8[k]);
        c.q7 = std::int64_t(a.historyQ7[k]);
        // historyT runs one ahead of the generation its row describes: an entry of 1 is added as
        // generation 0.
        add(std::int64_t(a.historyT[k]) - 1, c);
    }
}

std::optional<std::int64_t> Timeline::firstWithoutQ1() const { return withoutQ1Since_; }

std::optional<std::int64_t> Timeline::settled() const
{
    // One census alone settles nothing: with the last generation at 7, sameSince_ at 7 gives none,
    // while 5 gives 5.
    if (!last_ || sameSince_ >= *last_)
        return std::nullopt;
    return sameSince_;
}

namespace {

using Graph = boost::compressed_sparse_row_graph<boost::directedS>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;
using Edge = boost::graph_traits<Graph>::edge_descriptor;

// Also reaches SourcePath unchanged, where a negative step count means no path.
constexpr std::int32_t kUnseen = -1;

// Breadth-first spread over the cells where passable is set, from seeds (distance 0) in
// steps between 4-neighbours; dist holds kUnseen for cells not reached yet.
void spread(int n, const std::vector<std::uint8_t> &passable, const std::vector<std::int32_t> &seeds,
            std::vector<std::int32_t> &dist, std::vector<std::int32_t> &queue)
{
    // Only the queue is reset; dist keeps what earlier calls reached, and those cells are not
    // entered again. Afterwards the queue holds exactly the cells reached by this call, nearest
    // first.
    queue.clear();
    for (const std::int32_t s : seeds) {
        if (dist[std::size_t(s)] == kUnseen) {
            dist[std::size_t(s)] = 0;
            queue.push_back(s);
        }
    }
    // The queue grows while it is read, so its size is asked for anew on each turn.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::int32_t c = queue[head];
        const int i = c / n, j = c % n;
        const std::int32_t next = dist[std::size_t(c)] + 1;
        // The row and column checks stop a step from wrapping round the edge: with n = 4, cell 3
        // has no right neighbour, although cell 4 exists at the start of the next row.
        const std::int32_t around[4] = {j + 1 < n ? c + 1 : -1, i > 0 ? c - n : -1, j > 0 ? c - 1 : -1,
                                        i + 1 < n ? c + n : -1};
        for (const std::int32_t d : around) {
            if (d >= 0 && passable[std::size_t(d)] && dist[std::size_t(d)] == kUnseen) {
                dist[std::size_t(d)] = next;
                queue.push_back(d);
            }
        }
    }
}

// Depth-first walk from a root joined to every Q3 cell: low links find the cells whose loss
// cuts a subtree off from the root, and a cell counts when such a subtree holds a reached source.
// The initial point is where paths start, not a cell the network can lose: Q3 cells never count.
struct CutFinder : boost::default_dfs_visitor
{
    // Boost takes the visitor by value, so the results live in the caller's vectors behind
    // pointers, which must stay valid during the walk.
    Vertex root;
    std::vector<std::int32_t> *disc, *low;
    std::vector<Vertex> *parent;
    std::vector<std::uint8_t> *holdsSource, *initial, *cut;
    std::int32_t *clock;

    // Numbers follow the order of discovery, with 0 for the root. low starts at the vertex's own
    // number and can only drop from there.
    void discover_vertex(Vertex u, const Graph &) const
    {
        (*disc)[u] = (*low)[u] = (*clock)++;
    }
    // Called before the walk enters the target, so the parent is known by the time the target's
    // own edges are looked at.
    void tree_edge(Edge e, const Graph &g) const { (*parent)[boost::target(e, g)] = boost::source(e, g); }
    void back_edge(Edge e, const Graph &g) const
    {
        const Vertex u = boost::source(e, g), w = boost::target(e, g);
        // The grid has no parallel edges, so the way back to the parent is the tree edge itself.
        if (w != (*parent)[u])
            (*low)[u] = std::min((*low)[u], (*disc)[w]);
    }
    // Children finish before their parent, so low[u] and holdsSource[u] already cover the whole
    // subtree of u and can be handed up.
    void finish_vertex(Vertex u, const Graph &) const
    {
        if (u == root)
            return;
        const Vertex p = (*parent)[u];
        (*low)[p] = std::min((*low)[p], (*low)[u]);
        // On a path root, A (Q3), B, C (source) the numbers are 0 to 3. low[C] = 3 is not below
        // disc[B] = 2, so B is cut; low[B] = 2 is not below disc[A] = 1, but A is initial and
        // stays unmarked. A source is marked only when another one hangs below it.
        if ((*holdsSource)[u]) {
            if (p != root && !(*initial)[p] && (*low)[u] >= (*disc)[p])
                (*cut)[p] = 1;
            (*holdsSource)[p] = 1;
        }
    }
};

} // namespace

// Cell indexes are 32-bit, so n * n must fit in std::int32_t, which holds up to n = 46340.
NetworkFigures analyseNetwork(const Lattice &lattice, const Timeline *timeline)
{
    NetworkFigures f;
    const int n = lattice.dimension();
    const std::size_t cells = std::size_t(n) * std::size_t(n);

    std::vector<std::uint8_t> network(cells), open(cells);
    std::vector<std::int32_t> initial, reached;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int s = lattice.state(i, j);
            const std::int32_t c = i * n + j;
            // Q3 and Q6 must count as network states: component and vertexOf are later looked up
            // for those cells without a check for kUnseen.
            network[std::size_t(c)] = isNetworkState(s);
            open[std::size_t(c)] = s != Q2;
            f.networkCells += isNetworkState(s);
            if (s == Q3)
                initial.push_back(c);
            else if (s == Q6)
                reached.push_back(c);
            else if (s == Q1)
                ++f.sourcesUnreached;
        }
    }
    f.sourcesReached = std::int64_t(reached.size());
    f.sourcesTotal = f.sourcesReached + f.sourcesUnreached;

    std::vector<std::int32_t> queue;
    // A spread queues a cell at most once, so this capacity serves every call without
    // reallocating.
    queue.reserve(cells);

    // Components, and the one each cell is in.
    std::vector<std::int32_t> component(cells, kUnseen);
    {
        std::vector<std::int32_t> seed(1);
        std::vector<std::int32_t> dist(cells, kUnseen);
        // dist is shared by all the spreads of this loop, so a cell of an earlier component never
        // starts a new one. The distances themselves are not used, only whether a cell was
        // reached.
        for (std::size_t c = 0; c < cells; ++c) {
            if (!network[c] || dist[c] != kUnseen)
                continue;
            seed[0] = std::int32_t(c);
            spread(n, network, seed, dist, queue);
            for (const std::int32_t q : queue)
                component[std::size_t(q)] = std::int32_t(f.networkComponents);
            ++f.networkComponents;
        }
    }
    if (!initial.empty()) {
        const std::int32_t home = component[std::size_t(initial.front())];
        f.connected = true;
        for (const auto *group : {&initial, &reached})
            for (const std::int32_t c : *group)
                f.connected = f.connected && component[std::size_t(c)] == home;
    }

    // Paths from the initial point: along the network, and through everything but repellent.
    std::vector<std::int32_t> alongNetwork(cells, kUnseen), anyWay(cells, kUnseen);
    // Without a Q3 cell both spreads have no seeds, and every distance stays -1.
    spread(n, network, initial, alongNetwork, queue);
    spread(n, open, initial, anyWay, queue);
    double stretchSum = 0;
    int withStretch = 0;
    for (const std::int32_t c : reached) {
        SourcePath p;
        p.row = c / n;
        p.column = c % n;
        p.networkSteps = alongNetwork[std::size_t(c)];
        p.shortestSteps = anyWay[std::size_t(c)];
        // A missing path is -1 and must stay out of the ratio. A Q6 cell is never a seed, so a
        // path that exists has at least one step and the divisor is not 0. Six network steps
        // against four shortest steps give 1.5.
        if (p.networkSteps > 0 && p.shortestSteps > 0) {
            p.stretch = double(p.networkSteps) / double(p.shortestSteps);
            stretchSum += *p.stretch;
            ++withStretch;
            f.stretchMax = std::max(f.stretchMax.value_or(0.0), *p.stretch);
        }
        f.sources.push_back(p);
    }
    if (withStretch)
        f.stretchMean = stretchSum / withStretch;

    // Cut cells: the network graph plus one root joined to every Q3 cell.
    if (!reached.empty() && !initial.empty()) {
        std::vector<std::int32_t> vertexOf(cells, kUnseen);
        // cellOf lists the network cells in row order and vertexOf is its inverse, so vertices are
        // numbered from 0 without gaps.
        std::vector<std::int32_t> cellOf;
        cellOf.reserve(std::size_t(f.networkCells));
        for (std::size_t c = 0; c < cells; ++c) {
            if (network[c]) {
                vertexOf[c] = std::int32_t(cellOf.size());
                cellOf.push_back(std::int32_t(c));
            }
        }
        const Vertex root = cellOf.size();
        std::vector<std::pair<Vertex, Vertex>> arcs;
        // At most four neighbours per cell, plus one arc each way between a Q3 cell and the root.
        arcs.reserve(cellOf.size() * 4 + initial.size() * 2);
        // The graph constructor relies on arcs sorted by source: cells come in vertex order, and
        // the root, which has the highest number, follows last. The graph is directed, so each
        // link goes in both ways. A Q3 cell with a Q6 cell to its right gives (0,1), (0,2), (1,0),
        // (2,0), where 2 is the root.
        for (const std::int32_t c : cellOf) {
            const Vertex v = Vertex(vertexOf[std::size_t(c)]);
            const int i = c / n, j = c % n;
            const std::int32_t around[4] = {j + 1 < n ? c + 1 : -1, i > 0 ? c - n : -1, j > 0 ? c - 1 : -1,
                                            i + 1 < n ? c + n : -1};
            for (const std::int32_t d : around)
                if (d >= 0 && network[std::size_t(d)])
                    arcs.emplace_back(v, Vertex(vertexOf[std::size_t(d)]));
            if (lattice.state(i, j) == Q3)
                arcs.emplace_back(v, root);
        }
        for (const std::int32_t c : initial)
            arcs.emplace_back(root, Vertex(vertexOf[std::size_t(c)]));
        const Graph g(boost::edges_are_sorted, arcs.begin(), arcs.end(), cellOf.size() + 1);

        const std::size_t vertices = cellOf.size() + 1;
        std::vector<std::int32_t> disc(vertices), low(vertices);
        std::vector<Vertex> parent(vertices, root);
        std::vector<std::uint8_t> holdsSource(vertices), isInitial(vertices), cut(vertices);
        for (const std::int32_t c : reached)
            holdsSource[std::size_t(vertexOf[std::size_t(c)])] = 1;
        for (const std::int32_t c : initial)
            isInitial[std::size_t(vertexOf[std::size_t(c)])] = 1;
        std::int32_t clock = 0;
        CutFinder finder;
        finder.root = root;
        finder.disc = &disc;
        finder.low = &low;
        finder.parent = &parent;
        finder.holdsSource = &holdsSource;
        finder.initial = &isInitial;
        finder.cut = &cut;
        finder.clock = &clock;
        std::vector<boost::default_color_type> colour(vertices, boost::white_color);
        // Only what hangs on the root is visited. Components without a Q3 cell stay white, so
        // sources that are already cut off mark no cells.
        boost::depth_first_visit(g, root, finder,
                                 boost::make_iterator_property_map(colour.begin(), boost::get(boost::vertex_index, g)));
        f.cutCells = std::count(cut.begin(), cut.end(), std::uint8_t(1));
    }
    // 3 cut cells in a network of 12 give 0.25: a higher value means more cells whose loss does
    // harm.
    f.faultTolerance = f.networkCells ? double(f.cutCells) / double(f.networkCells) : 0.0;

    if (timeline) {
        // Works on a copy, so the caller's timeline does not gain the lattice as an extra
        // generation.
        Timeline t = *timeline;
        t.add(t.lastGeneration() ? *t.lastGeneration() + 1 : 0, censusOf(lattice));
        // A lattice without sources has no Q1 cell either, and the marker alone would report it as
        // all reached.
        if (f.sourcesTotal > 0)
            f.allReachedGeneration = t.firstWithoutQ1();
        f.settledGeneration = t.settled();
    }
    return f;
}

namespace {

struct Metric
{
    const char *key;
    // Picks the text form in metricValues: Count as a whole number, Share as the shortest decimal,
    // Flag as true or false.
    enum Kind { Count, Share, Flag } kind;
    // Counts pass through double as well, which is exact up to 2^53.
    std::optional<double> value;
};

// The one list that sets names, order and kinds. A scalar figure added here appears in the keys,
// the values, the text and the JSON together.
std::vector<Metric> metricsOf(const NetworkFigures &f)
{
    auto count = [](const std::optional<std::int64_t> &v) {
        return v ? std::optional<double>(double(*v)) : std::nullopt;
    };
    return {
        {"network_cells", Metric::Count, double(f.networkCells)},
        {"network_components", Metric::Count, double(f.networkComponents)},
        {"sources_total", Metric::Count, double(f.sourcesTotal)},
        {"sources_reached", Metric::Count, double(f.sourcesReached)},
        {"sources_unreached", Metric::Count, double(f.sourcesUnreached)},
        {"connected", Metric::Flag, f.connected ? 1.0 : 0.0},
        {"stretch_mean", Metric::Share, f.stretchMean},
        {"stretch_max", Metric::Share, f.stretchMax},
        {"cut_cells", Metric::Count, double(f.cutCells)},
        {"fault_tolerance", Metric::Share, f.faultTolerance},
        {"all_reached_generation", Metric::Count, count(f.allReachedGeneration)},
        {"settled_generation", Metric::Count, count(f.settledGeneration)},
    };
}

} // namespace

std::vector<std::string> metricKeys()
{
    std::vector<std::string> keys;
    // Default figures will do, because the list has the same entries whatever their values; a
    // missing figure is still an entry.
    for (const Metric &m : metricsOf(NetworkFigures()))
        keys.emplace_back(m.key);
    return keys;
}

std::string formatNumber(double value)
{
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the buffer cannot run out. to_chars writes no terminator; the end pointer gives the
    // length.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::vector<std::string> metricValues(const NetworkFigures &figures)
{
    std::vector<std::string> values;
    for (const Metric &m : metricsOf(figures)) {
        // Tested before the kind, since a missing value cannot be read. The writers turn the empty
        // string into "none" or null.
        if (!m.value)
            values.emplace_back();
        else if (m.kind == Metric::Flag)
            values.emplace_back(*m.value != 0 ? "true" : "false");
        else if (m.kind == Metric::Count)
            values.push_back(std::to_string(std::int64_t(*m.value)));
        else
            values.push_back(formatNumber(*m.value));
    }
    return values;
}

std::string figuresText(const NetworkFigures &figures)
{
    const std::vector<std::string> keys = metricKeys(), values = metricValues(figures);
    std::string text;
    for (std::size_t k = 0; k < keys.size(); ++k)
        text += keys[k] + ": " + (values[k].empty() ? "none" : values[k]) + "\n";
    return text;
}

std::string figuresJson(const NetworkFigures &figures)
{
    const std::vector<std::string> keys = metricKeys(), values = metricValues(figures);
    std::string json = "{";
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // The comma goes before each entry but the first, so none is left trailing.
        json += k ? ", \"" : "\"";
        // Values go in without quotes, being numbers, true, false or null.
        json += keys[k] + "\": " + (values[k].empty() ? "null" : values[k]);
    }
    json += ", \"sources\": [";
    for (std::size_t k = 0; k < figures.sources.size(); ++k) {
        const SourcePath &p = figures.sources[k];
        json += k ? ", {" : "{";
        json += "\"row\": " + std::to_string(p.row) + ", \"column\": " + std::to_string(p.column);
        // The -1 for no path is written as null, so a reader cannot take it for a distance.
        json += ", \"network_steps\": " + (p.networkSteps < 0 ? std::string("null") : std::to_string(p.networkSteps));
        json += ", \"shortest_steps\": " + (p.shortestSteps < 0 ? std::string("null") : std::to_string(p.shortestSteps));
        json += ", \"stretch\": " + (p.stretch ? formatNumber(*p.stretch) : std::string("null")) + "}";
    }
    json += "]}\n";
    return json;
}

} // namespace veltrane
