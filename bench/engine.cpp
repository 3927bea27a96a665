// One generation of the engine (step and commit, history included) on a growing lattice, in
// nanoseconds per cell, on 1, 2, 4, 8 threads and every core, beside a memcpy of the same state
// bytes. Every entry carries the counters n, threads, later (1: later growth, 0: early) and
// ns_per_cell, for the JSON output (--benchmark_format=json). Before them, in the run's context,
// the wall time of veltrane-run on examples/large-660.txt for 2100 generations beside the engine
// stepping the same lattice, seed and threads alone (five interleaved pairs: the median overhead).
#include "automaton.h"
#include "latticefile.h"
#include "lattices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using veltrane::Automaton;

enum Phase { Early = 0, Later = 1 };

// Generations run before the measured ones: none, or about 1.2 n, when the expansion front is
// near its longest and the network near its largest.
int warmUp(int n, int phase) { return phase == Early ? 0 : n * 6 / 5; }

void fillGrowing(Automaton &a, int n)
{
    a.rebuild(n);
    const std::vector<int> states = benchlattices::growing(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a.lattice.setState(i, j, states[std::size_t(i) * std::size_t(n) + std::size_t(j)]);
    a.random.setSeed(20240601);
}

const Automaton &startingPoint(int n, int phase)
{
    static std::map<std::pair<int, int>, Automaton> cache;
    auto found = cache.find({n, phase});
    if (found != cache.end())
        return found->second;
    Automaton a;
    fillGrowing(a, n);
    // Every thread count gives the same generations: the warm-up takes all cores.
    a.setThreads(0);
    for (int g = warmUp(n, phase); g > 0; --g)
        a.advance(0);
    return cache.emplace(std::pair{n, phase}, std::move(a)).first->second;
}

int threadsOf(const benchmark::State &state) { return state.range(2) == 0 ? Automaton::coreCount() : int(state.range(2)); }

void measure(benchmark::State &state, Automaton &a, int n, int phase)
{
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
    state.counters["n"] = n;
    state.counters["threads"] = a.threads();
    state.counters["later"] = phase;
    state.SetLabel((phase == Early ? "early growth from T=" : "later growth from T=") + std::to_string(first));
}

// Args: n, phase, threads (0: every core).
void Generation(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int phase = int(state.range(1));
    Automaton a = startingPoint(n, phase);
    a.setThreads(threadsOf(state));
    measure(state, a, n, phase);
}

// The largest lattice the runner takes, built in place (it needs a few GiB) for a few generations.
void LargestGeneration(benchmark::State &state)
{
    const int n = int(state.range(0));
    static std::unique_ptr<Automaton> a;
    if (!a) {
        a = std::make_unique<Automaton>();
        fillGrowing(*a, n);
    }
    a->setThreads(threadsOf(state));
    measure(state, *a, n, Early);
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
    state.counters["n"] = n;
    state.counters["threads"] = 1;
    state.counters["later"] = 0;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    state.SetLabel("memcpy of the state words");
}

} // namespace

// A fixed number of generations per run, so that each figure covers the same stretch of growth
// (from T = 0, or from T = 1.2 n); repeated, and the median and spread reported.
constexpr int kGenerations = 100;
constexpr int kRepetitions = 5;

#define VELTRANE_GENERATION(n, ...)                                                                                \
    BENCHMARK(Generation)                                                                                          \
        ->ArgsProduct({{n}, {Early, Later}, {__VA_ARGS__}})                                                        \
        ->Iterations(kGenerations)                                                                                 \
        ->Repetitions(kRepetitions)                                                                                \
        ->ReportAggregatesOnly(true)                                                                               \
        ->Unit(benchmark::kMicrosecond);                                                                           \
    BENCHMARK(StateMemcpy)->Arg(n)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond)

VELTRANE_GENERATION(200, 1, 2, 4, 8);
VELTRANE_GENERATION(400, 1, 2, 4, 8);
VELTRANE_GENERATION(660, 1, 2, 4, 8, 0);
VELTRANE_GENERATION(2000, 1, 2, 4, 8, 0);
VELTRANE_GENERATION(4096, 1, 2, 4, 8, 0);
BENCHMARK(LargestGeneration)
    ->ArgsProduct({{16384}, {Early}, {0, 8, 1}})
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

namespace {

// Seconds of the runner's whole process, and of the engine alone doing the same steps.
std::pair<double, double> runnerBesideEngine(const veltrane::LatticeStates &lattice, const std::string &file)
{
    constexpr int kRunGenerations = 2100;
    // Started directly, not through a shell, so that the time is the runner's own.
    std::vector<std::string> words = {VELTRANE_RUNNER, "--generations", std::to_string(kRunGenerations),
                                      "--seed", "1", "--output", "/dev/null", file};
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1, -1};
    const double runner = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    Automaton a;
    a.setThreads(0, Automaton::kThreadsPayFrom);
    const int n = lattice.dimension;
    a.rebuild(n);
    a.lattice.setStates(lattice.states.data());
    a.random.setSeed(1);
    const auto stepping = std::chrono::steady_clock::now();
    for (int g = 0; g < kRunGenerations; ++g)
        a.advance(0);
    return {runner, std::chrono::duration<double>(std::chrono::steady_clock::now() - stepping).count()};
}

void addRunnerContext()
{
    const std::string file = std::string(VELTRANE_EXAMPLES) + "/large-660.txt";
    const veltrane::ReadResult read = veltrane::LatticeFile::read(QString::fromStdString(file), 660);
    if (!read.ok()) {
        benchmark::AddCustomContext("runner_large_660", "not measured: " + read.error.toStdString());
        return;
    }
    // The machine's speed drifts between runs: each runner run is compared with the engine run right
    // after it, and the middle of those overheads is the figure.
    constexpr int kPairs = 5;
    std::vector<double> runner, engine, overhead;
    for (int k = 0; k < kPairs; ++k) {
        const auto [r, e] = runnerBesideEngine(read.lattice, file);
        if (r < 0) {
            benchmark::AddCustomContext("runner_large_660", "not measured: veltrane-run failed");
            return;
        }
        runner.push_back(r);
        engine.push_back(e);
        overhead.push_back((r / e - 1) * 100);
    }
    for (auto *figures : {&runner, &engine, &overhead})
        std::sort(figures->begin(), figures->end());
    char line[200];
    std::snprintf(line, sizeof line,
                  "generations=2100 runner_seconds=%.3f engine_seconds=%.3f overhead_percent=%.1f"
                  " (medians of %d pairs; overheads %.1f to %.1f)",
                  runner[kPairs / 2], engine[kPairs / 2], overhead[kPairs / 2], kPairs, overhead.front(), overhead.back());
    benchmark::AddCustomContext("runner_large_660", line);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    addRunnerContext();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
