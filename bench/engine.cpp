// One generation of the engine (step and commit, history included) on a growing lattice, in
// nanoseconds per cell, beside a memcpy of the same state bytes.
#include "automaton.h"
#include "lattices.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

using veltrane::Automaton;

enum Phase { Early = 0, Later = 1 };

// Generations run before the measured ones: none, or about 1.2 n, when the expansion front is
// near its longest and the network near its largest.
int warmUp(int n, int phase) { return phase == Early ? 0 : n * 6 / 5; }

const Automaton &startingPoint(int n, int phase)
{
    static std::map<std::pair<int, int>, Automaton> cache;
    auto found = cache.find({n, phase});
    if (found != cache.end())
        return found->second;
    Automaton a;
    a.rebuild(n);
    const std::vector<int> states = benchlattices::growing(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a.lattice.setState(i, j, states[std::size_t(i) * std::size_t(n) + std::size_t(j)]);
    a.random.setSeed(20240601);
    for (int g = warmUp(n, phase); g > 0; --g)
        a.advance(0);
    return cache.emplace(std::pair{n, phase}, std::move(a)).first->second;
}

void Generation(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int phase = int(state.range(1));
    Automaton a = startingPoint(n, phase);
    const int first = a.generation;
    double changed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        a.step(0);
        changed += double(a.changedCells().size());
        a.commit();
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const double generations = double(state.iterations());
    state.counters["ns_per_cell"] = ns / generations / (double(n) * n);
    state.counters["changed_cells"] = changed / generations;
    state.SetLabel((phase == Early ? "early growth from T=" : "later growth from T=") + std::to_string(first));
}

void StateMemcpy(benchmark::State &state)
{
    const int n = int(state.range(0));
    Automaton a;
    a.rebuild(n);
    const std::size_t bytes = a.lattice.wordCount() * sizeof(std::uint16_t);
    std::vector<std::uint16_t> copy(a.lattice.wordCount());
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(copy.data(), a.lattice.words(), bytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["ns_per_cell"] = ns / double(state.iterations()) / (double(n) * n);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    state.SetLabel("memcpy of the state words");
}

} // namespace

// A fixed number of generations per run, so that each figure covers the same stretch of growth
// (from T = 0, or from T = 1.2 n); repeated, and the mean and spread reported.
constexpr int kGenerations = 100;
constexpr int kRepetitions = 5;

#define VELTRANE_GENERATION(n)                                                                                     \
    BENCHMARK(Generation)                                                                                          \
        ->Args({n, Early})                                                                                         \
        ->Args({n, Later})                                                                                         \
        ->Iterations(kGenerations)                                                                                 \
        ->Repetitions(kRepetitions)                                                                                \
        ->ReportAggregatesOnly(true)                                                                               \
        ->Unit(benchmark::kMicrosecond);                                                                           \
    BENCHMARK(StateMemcpy)->Arg(n)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)

VELTRANE_GENERATION(200);
VELTRANE_GENERATION(660);
VELTRANE_GENERATION(2000);

BENCHMARK_MAIN();
