// The whole application offscreen. Two kinds of line.
//
// The real MainWindow stepping through its step timer at slider 0 with the event loop running, beside
// the engine alone (Automaton::advance in a loop, as veltrane-run steps) on the same lattice, seed and
// generations (both on every core from n = 400); frames_per_second counts the window's repaints that
// drew the lattice or the status line (each update request of the top-level widget is one repaint),
// lattice_paints_per_second the paint events of the view's viewport alone (a frame in which no cell
// looks different leaves the lattice as it is):
//   n=<n> case=<case> engine_gps=<x> window_gps=<y> ratio=<y/x> frames_per_second=<f> from=<T> generations=<measured>
//   lattice_paints_per_second=<p> rounds=7 ratios=<least>/<middle>/<largest>
// (seven rounds of the window, each between two of the engine alone; the figures are medians, and
// ratios those of the rounds, each against the faster engine run beside it). The two rooms cases take
// their rounds in turn, and a line gives what a step of the window costs with the long history
// against the short (the short history's window figure over the long one's, round by round):
//   n=200 case=rooms history_cost=<median> rounds=7 costs=<least>/<middle>/<largest>
// Then each generation called directly through the generation slot, followed by one round of the
// event loop (the view paints at most once per frame, whatever the number of steps):
//   n=<n> history=<generations before> generations_per_second=<figure> lattice=... generations=<measured>
//   painted=<generations after which the view had painted> paint_events=<paint events of the view's viewport>
// and, as lines starting with #, the time a load takes at n = 200 and 660.
// Usage: veltrane-bench-app [--generations M] [--case K] [--timed-only | --direct-only] [--large FILE]
//   (M measured generations per direct case, K one case of each kind, FILE the 660 x 660 example)
#include "automaton.h"
#include "latticefile.h"
#include "lattices.h"
#include "mainwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsView>
#include <QLabel>
#include <QSlider>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Counts the paint events of the lattice view's viewport.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Counts the window's repaints (its update requests) in which one of the watched widgets painted.
class FrameCounter : public QObject
{
public:
    FrameCounter(QWidget *window, const QList<QWidget *> &watched)
    {
        window->installEventFilter(this);
        for (QWidget *widget : watched)
            widget->installEventFilter(this);
    }
    int frames = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest) {
            open = true;
        } else if (event->type() == QEvent::Paint && open) {
            open = false;
            ++frames;
        }
        return false;
    }

private:
    bool open = false;
};

struct Case
{
    int n;
    const char *lattice; // "growing" or "rooms"
    int history;         // generations run before the measured ones
    int generations;     // measured generations
};

void step(MainWindow &w)
{
    QMetaObject::invokeMethod(&w, "evaluar", Qt::DirectConnection);
}

// Lets the event loop do what it does after a step: the label's and the plot's repaints and, once
// a frame, the view's.
void paintGeneration()
{
    QCoreApplication::processEvents();
}

void showAndWait(MainWindow &w)
{
    w.show();
    for (int k = 0; k < 1000 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++k)
        QCoreApplication::processEvents();
}

// Loads states into w and runs the given generations with the window hidden (the steps run in
// full, nothing is painted), then shows it.
void loadAndRun(MainWindow &w, int n, const std::vector<int> &states, int generations)
{
    w.loadStates(n, states);
    for (int g = 1; g <= generations; ++g) {
        step(w);
        if (g % 64 == 0)
            QCoreApplication::processEvents();
    }
    showAndWait(w);
}

void run(const Case &c)
{
    MainWindow w;
    w.seedRandom(20240601);
    const std::vector<int> states =
        std::strcmp(c.lattice, "rooms") == 0 ? benchlattices::rooms(c.n) : benchlattices::growing(c.n);
    loadAndRun(w, c.n, states, c.history);
    auto *view = w.findChild<QGraphicsView *>(QStringLiteral("graphicsView"));
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    paintGeneration();

    counter.paints = 0;
    int generationsPainted = 0;
    QElapsedTimer clock;
    clock.start();
    for (int g = 0; g < c.generations; ++g) {
        const int before = counter.paints;
        step(w);
        paintGeneration();
        generationsPainted += counter.paints > before;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("n=%d history=%d generations_per_second=%.1f lattice=%s generations=%d painted=%d paint_events=%d\n", c.n,
                c.history, c.generations / seconds, c.lattice, c.generations, generationsPainted, counter.paints);
    std::fflush(stdout);
}

struct TimedCase
{
    const char *name;
    int n;
    std::vector<int> states;
    int from;        // generations run before the measured ones
    int generations; // measured generations
};

// Generations per second of the engine alone from generation c.from on.
double engineRate(const TimedCase &c)
{
    veltrane::Automaton a;
    // Threads as veltrane-run and the window use them by default.
    a.setThreads(0, veltrane::Automaton::kThreadsPayFrom);
    a.random.setSeed(20240601);
    a.rebuild(c.n);
    for (int i = 0; i < c.n; ++i)
        for (int j = 0; j < c.n; ++j)
            a.lattice.setNextState(i, j, c.states[std::size_t(i) * std::size_t(c.n) + std::size_t(j)]);
    a.commit();
    for (int g = 0; g < c.from; ++g)
        a.advance(0);
    QElapsedTimer clock;
    clock.start();
    for (int g = 0; g < c.generations; ++g)
        a.advance(0);
    return c.generations / (clock.nsecsElapsed() / 1e9);
}

struct WindowRound
{
    double generationsPerSecond, framesPerSecond, latticePaintsPerSecond;
    int start, done;
};

// The window from generation c.from on: started with its start button at slider 0, the event
// loop running until c.generations more steps are done, then stopped.
WindowRound windowRound(const TimedCase &c)
{
    MainWindow w;
    w.seedRandom(20240601);
    loadAndRun(w, c.n, c.states, c.from);
    auto *view = w.findChild<QGraphicsView *>(QStringLiteral("graphicsView"));
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    FrameCounter frameCounter(&w, {view->viewport(), w.findChild<QWidget *>(QStringLiteral("generationLabel"))});
    // The window's first paints (its background, every control, the lattice's image) are done
    // before the clock starts.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const int start = int(w.engine().generation);
    const int target = start + c.generations;
    // The generation the window shows, from its status line: asking the automaton would finish a
    // step that runs ahead.
    auto *label = w.findChild<QLabel *>(QStringLiteral("generationLabel"));
    const auto shown = [label] { return label->text().section(QLatin1Char('='), 1, 1).section(QLatin1Char('-'), 0, 0).trimmed().toInt(); };
    // The slider reports 0 only after a move: until then the timer keeps its first interval, 1 ms.
    auto *slider = w.findChild<QSlider *>(QStringLiteral("SliderTime"));
    slider->setValue(1);
    slider->setValue(0);
    counter.paints = 0;
    frameCounter.frames = 0;
    QElapsedTimer clock;
    clock.start();
    w.findChild<QAbstractButton *>(QStringLiteral("StartButton"))->click();
    while (shown() < target)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const int done = shown() - start;
    w.findChild<QAbstractButton *>(QStringLiteral("StopButton"))->click();
    return {done / seconds, frameCounter.frames / seconds, counter.paints / seconds, start, done};
}

double median(std::vector<double> figures)
{
    std::sort(figures.begin(), figures.end());
    const std::size_t k = figures.size() / 2;
    return figures.size() % 2 ? figures[k] : (figures[k - 1] + figures[k]) / 2;
}

// Rounds of the window, each between two runs of the engine alone: the host's speed drifts by half
// within seconds here, and a case's 300 generations take tens of milliseconds, so one round says
// little. Cases timed together take their rounds in turn, so that a drift reaches all of them.
// Each case's line gives the medians of the engine's runs and of the window's rounds, and the
// rounds' own ratios (each round against the faster of the engine runs beside it), least, middle
// and largest. Returns each case's window figure of every round.
std::vector<std::vector<double>> timed(const std::vector<const TimedCase *> &together)
{
    constexpr int kRounds = 7;
    const std::size_t count = together.size();
    std::vector<std::vector<double>> engine(count), window(count), frames(count), paints(count);
    std::vector<WindowRound> first(count);
    for (std::size_t k = 0; k < count; ++k)
        engine[k].push_back(engineRate(*together[k]));
    for (int r = 0; r < kRounds; ++r) {
        for (std::size_t k = 0; k < count; ++k) {
            const WindowRound round = windowRound(*together[k]);
            if (r == 0)
                first[k] = round;
            window[k].push_back(round.generationsPerSecond);
            frames[k].push_back(round.framesPerSecond);
            paints[k].push_back(round.latticePaintsPerSecond);
            engine[k].push_back(engineRate(*together[k]));
        }
    }
    for (std::size_t k = 0; k < count; ++k) {
        const TimedCase &c = *together[k];
        std::vector<double> ratios;
        for (int r = 0; r < kRounds; ++r)
            ratios.push_back(window[k][std::size_t(r)] /
                             std::max(engine[k][std::size_t(r)], engine[k][std::size_t(r) + 1]));
        std::sort(ratios.begin(), ratios.end());
        const double engineFigure = median(engine[k]), windowFigure = median(window[k]);
        std::printf("n=%d case=%s engine_gps=%.1f window_gps=%.1f ratio=%.3f frames_per_second=%.1f from=%d generations=%d"
                    " lattice_paints_per_second=%.1f rounds=%d ratios=%.3f/%.3f/%.3f\n",
                    c.n, c.name, engineFigure, windowFigure, windowFigure / engineFigure, median(frames[k]), first[k].start,
                    first[k].done, median(paints[k]), kRounds, ratios.front(), ratios[ratios.size() / 2], ratios.back());
    }
    std::fflush(stdout);
    return window;
}

// Time of a load at dimension n: the rebuild of scene and cells and the commit of the states.
void rebuild(int n)
{
    MainWindow w;
    showAndWait(w);
    const std::vector<int> states = benchlattices::growing(n);
    QElapsedTimer clock;
    for (int k = 0; k < 3; ++k) {
        clock.start();
        w.loadStates(n, states);
        QCoreApplication::processEvents();
        std::printf("# rebuild n=%d milliseconds=%.0f\n", n, clock.nsecsElapsed() / 1e6);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int generations = 0;
    int only = -1;
    bool timedCases = true, directCases = true;
    QString large = QStringLiteral(VELTRANE_EXAMPLES_DIR "/large-660.txt");
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--timed-only") == 0)
            directCases = false;
        else if (std::strcmp(argv[k], "--direct-only") == 0)
            timedCases = false;
        else if (k + 1 < argc && std::strcmp(argv[k], "--generations") == 0)
            generations = std::atoi(argv[++k]);
        else if (k + 1 < argc && std::strcmp(argv[k], "--case") == 0)
            only = std::atoi(argv[++k]);
        else if (k + 1 < argc && std::strcmp(argv[k], "--large") == 0)
            large = QString::fromLocal8Bit(argv[++k]);
    }

    if (timedCases) {
        const veltrane::ReadResult file = veltrane::LatticeFile::read(large, veltrane::LatticeFile::kMaxAppDimension);
        if (!file.ok())
            std::fprintf(stderr, "%s\n", qPrintable(file.error));
        // Growing at n = 200 from T = 0; n = 660 around its largest front (T = 800 to 1100); the
        // 660 x 660 example from T = 0 to 2100; rooms with 100 and 100,000 generations of history.
        std::vector<TimedCase> cases = {
            {"growing", 200, benchlattices::growing(200), 0, 2000},
            {"front", 660, benchlattices::growing(660), 800, 300},
            {"large-660", 660, std::vector<int>(file.lattice.states.begin(), file.lattice.states.end()), 0, 2100},
            {"rooms-history-100", 200, benchlattices::rooms(200), 100, 2000},
            {"rooms-history-100000", 200, benchlattices::rooms(200), 100000, 2000},
        };
        auto wanted = [&](std::size_t k) {
            return (only < 0 || std::size_t(only) == k) &&
                   cases[k].states.size() == std::size_t(cases[k].n) * std::size_t(cases[k].n);
        };
        for (std::size_t k = 0; k < 3; ++k)
            if (wanted(k))
                timed({&cases[k]});
        // The two histories in turn: their ratio is the aim, and a drift of the host between
        // them would be read as a cost of the history.
        std::vector<const TimedCase *> rooms;
        for (std::size_t k = 3; k < cases.size(); ++k)
            if (wanted(k))
                rooms.push_back(&cases[k]);
        if (!rooms.empty()) {
            const std::vector<std::vector<double>> window = timed(rooms);
            if (window.size() == 2) {
                std::vector<double> costs;
                for (std::size_t r = 0; r < window[0].size(); ++r)
                    costs.push_back(window[0][r] / window[1][r]);
                std::sort(costs.begin(), costs.end());
                std::printf("n=200 case=rooms history_cost=%.3f rounds=%zu costs=%.3f/%.3f/%.3f\n", median(costs),
                            costs.size(), costs.front(), costs[costs.size() / 2], costs.back());
                std::fflush(stdout);
            }
        }
    }
    if (!directCases)
        return 0;

    // Growing from one point: early growth and, at about 1.2 n, the longest front and largest
    // network. Rooms: networks that no longer change their shape after about 80 generations,
    // so the two history lengths meet the same work per step.
    const std::vector<Case> cases = {
        {200, "growing", 100, 300},   {200, "growing", 240, 300}, {660, "growing", 100, 100},
        {660, "growing", 800, 100},   {200, "rooms", 100, 300},   {200, "rooms", 100000, 300},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        if (only >= 0 && std::size_t(only) != k)
            continue;
        Case c = cases[k];
        if (generations > 0)
            c.generations = generations;
        run(c);
    }
    if (only < 0) {
        rebuild(200);
        rebuild(660);
    }
    return 0;
}
