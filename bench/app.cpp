// The whole application offscreen: the real MainWindow steps through its generation slot and its
// view paints every generation. Prints one line per case:
//   n=<n> history=<generations before> generations_per_second=<figure> lattice=... generations=<measured>
//   painted=<generations whose step painted the view> paint_events=<paint events of the view's viewport>
// and, as lines starting with #, the time a load takes at n = 200 and 660.
// Usage: veltrane-bench-app [--generations M] [--case K]   (M measured generations per case, K one case)
#include "lattices.h"
#include "mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsView>
#include <QWindow>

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

// Lets the event loop do what it does after a step (the label's and the plot's repaints, any
// queued view update) and returns once the view has painted since `before` paint events, or
// once the loop has had a few rounds without it. The view paints a step's cells during the step.
void paintGeneration(const PaintCounter &counter, int before)
{
    QCoreApplication::processEvents();
    for (int round = 0; round < 20 && counter.paints == before; ++round)
        QCoreApplication::processEvents();
}

void run(const Case &c)
{
    MainWindow w;
    w.seedRandom(20240601);
    const std::vector<int> states =
        std::strcmp(c.lattice, "rooms") == 0 ? benchlattices::rooms(c.n) : benchlattices::growing(c.n);
    w.loadStates(c.n, states);

    // The history is filled with the window hidden: the steps run in full, nothing is painted.
    for (int g = 1; g <= c.history; ++g) {
        step(w);
        if (g % 64 == 0)
            QCoreApplication::processEvents();
    }

    w.show();
    for (int k = 0; k < 1000 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++k)
        QCoreApplication::processEvents();
    auto *view = w.findChild<QGraphicsView *>(QStringLiteral("graphicsView"));
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    paintGeneration(counter, 0);

    counter.paints = 0;
    int generationsPainted = 0;
    QElapsedTimer clock;
    clock.start();
    for (int g = 0; g < c.generations; ++g) {
        const int before = counter.paints;
        step(w);
        paintGeneration(counter, before);
        generationsPainted += counter.paints > before;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("n=%d history=%d generations_per_second=%.1f lattice=%s generations=%d painted=%d paint_events=%d\n", c.n,
                c.history, c.generations / seconds, c.lattice, c.generations, generationsPainted, counter.paints);
    std::fflush(stdout);
}

// Time of a load at dimension n: the rebuild of scene and cells and the commit of the states.
void rebuild(int n)
{
    MainWindow w;
    w.show();
    for (int k = 0; k < 1000 && !(w.windowHandle() && w.windowHandle()->isExposed()); ++k)
        QCoreApplication::processEvents();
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
    for (int k = 1; k + 1 < argc; k += 2) {
        if (std::strcmp(argv[k], "--generations") == 0)
            generations = std::atoi(argv[k + 1]);
        else if (std::strcmp(argv[k], "--case") == 0)
            only = std::atoi(argv[k + 1]);
    }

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
