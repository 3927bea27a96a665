#include "frameclock.h"
#include "hormiga.h"
#include "latticelayer.h"
#include "mainwindow.h"
#include "rectangulo.h"

#include <QComboBox>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The colour of each state, as the cells are to be drawn; codes outside 0..8 draw nothing.
const QColor *stateColour(int code)
{
    static const QColor colours[9] = {{0, 0, 0},     {0, 0, 204},     {255, 0, 0},     {255, 205, 0},  {255, 255, 0},
                                      {0, 153, 0},   {255, 255, 153}, {128, 128, 128}, {64, 185, 64}};
    return code >= 0 && code < 9 ? &colours[code] : nullptr;
}

// Pixels of the viewport that other widgets of the window cover are set to one colour.
QImage visiblePart(QWidget *viewport, QImage image)
{
    const QRegion hidden = QRegion(viewport->rect()) - viewport->visibleRegion();
    QPainter painter(&image);
    for (const QRect &r : hidden)
        painter.fillRect(r, Qt::magenta);
    return image;
}

// What the screen shows of the view's viewport: the window's pixels, not a fresh rendering.
QImage shown(QGraphicsView &view)
{
    QWidget *viewport = view.viewport();
    const QPoint at = viewport->mapTo(viewport->window(), QPoint(0, 0));
    return visiblePart(viewport, view.screen()
                                     ->grabWindow(viewport->window()->winId(), at.x(), at.y(), viewport->width(),
                                                  viewport->height())
                                     .toImage()
                                     .convertToFormat(QImage::Format_RGB32));
}

// What the viewport must show, painted independently of the view: its black background, then
// every cell in row order with its state's brush, no pen and drawRect of its square, then the
// items given (markers above the cells) with their own paint, all through the view's transform
// in the window's device pixels.
QImage reference(QGraphicsView &view, int n, int side, const std::function<int(int, int)> &stateOf,
                 const QList<QGraphicsItem *> &above = {})
{
    QWidget *viewport = view.viewport();
    QWidget *window = viewport->window();
    const QPoint at = viewport->mapTo(window, QPoint(0, 0));
    QImage image(window->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setClipRect(QRect(at, viewport->size()));
    const QTransform toDevice = view.viewportTransform() * QTransform::fromTranslate(at.x(), at.y());
    painter.setTransform(toDevice);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (const QColor *colour = stateColour(stateOf(i, j))) {
                painter.setBrush(*colour);
                painter.drawRect(QRectF(j * side, i * side, side, side));
            }
        }
    }
    for (QGraphicsItem *item : above) {
        // A view begins its painter with the viewport's foreground pen and no brush.
        painter.setTransform(item->sceneTransform() * toDevice);
        painter.setPen(QPen(viewport->palette().color(viewport->foregroundRole())));
        painter.setBrush(Qt::NoBrush);
        QStyleOptionGraphicsItem option;
        item->paint(&painter, &option, viewport);
    }
    painter.end();
    return visiblePart(viewport, image.copy(QRect(at, viewport->size())));
}

// Lets the event loop run until the screen shows expected (true), or for five seconds (false).
bool screenBecomes(QGraphicsView &view, const QImage &expected)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QTest::qWait(20);
        if (shown(view) == expected)
            return true;
    } while (clock.elapsed() < 5000);
    return false;
}

// Counts the paint events of the objects it filters.
struct PaintCounter : QObject
{
    explicit PaintCounter(int *count) : count(count) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        *count += e->type() == QEvent::Paint;
        return false;
    }
    int *count;
};

// Describes where two images differ, for a failure message.
QString difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QString("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    int count = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                first = QPoint(x, y);
    if (count == 0)
        return "no difference";
    return QString("%1 pixels differ, the first at (%2, %3): %4 shown, %5 expected")
        .arg(count).arg(first.x()).arg(first.y())
        .arg(QColor(a.pixel(first)).name(), QColor(b.pixel(first)).name());
}

// A lattice of cell items on a layer in a view like the main window's, with its own clock.
struct Lattice
{
    explicit Lattice(int n)
        : n(n)
        , states(n)
        , clock(16)
    {
        view.setFixedSize(660, 660);
        view.setStyleSheet("background-color: rgb(0, 0, 0);");
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setOptimizationFlags(QGraphicsView::DontSavePainterState | QGraphicsView::DontAdjustForAntialiasing);
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        view.setScene(&scene);
        side = 660 / n;
        cells.resize(n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                auto *cell = new Rectangulo;
                cell->setRect(j * side, i * side, side);
                cell->setState((i + 2 * j) % 9);
                cells[i] << cell;
            }
        }
        layer = addCellsToScene(&scene, cells, side, states, &clock);
        view.fitInView(scene.sceneRect(), Qt::KeepAspectRatio);
    }

    // Changes count cells of the lattice at random, in runs of up to four along a row, and tells
    // the layer, as a commit does.
    void change(QRandomGenerator &random, int count)
    {
        for (int k = 0; k < count; ++k) {
            const int start = int(random.bounded(n * n));
            const int run = int(random.bounded(1, 5));
            for (int c = start; c < std::min(start + run, (start / n + 1) * n); ++c)
                states.setState(c / n, c % n, (states.state(c / n, c % n) + 1 + int(random.bounded(8))) % 9);
        }
        layer->latticeChanged();
    }

    QImage expected(const QList<QGraphicsItem *> &above = {})
    {
        return reference(view, n, side, [this](int i, int j) { return cells[i][j]->getState(); }, above);
    }

    int n;
    int side = 0;
    veltrane::Lattice states;
    FrameClock clock;
    QGraphicsScene scene;
    QGraphicsView view;
    QVector<QVector<Rectangulo *>> cells;
    LatticeLayer *layer = nullptr;
};

// The main window's cell items by row and column, and its ant marker if there is one.
struct WindowCells
{
    explicit WindowCells(MainWindow &w)
    {
        auto *view = w.findChild<QGraphicsView *>("graphicsView");
        n = w.engine().lattice.dimension();
        side = 660 / n;
        cells.resize(n * n);
        for (QGraphicsItem *item : view->scene()->items()) {
            if (auto *cell = dynamic_cast<Rectangulo *>(item)) {
                const QRectF r = cell->boundingRect();
                cells[int(r.y()) / side * n + int(r.x()) / side] = cell;
            } else if (dynamic_cast<Hormiga *>(item)) {
                ant = item;
            }
        }
    }

    int n = 0;
    int side = 0;
    QVector<Rectangulo *> cells;
    QGraphicsItem *ant = nullptr;
};

QImage expectedOf(MainWindow &w)
{
    auto *view = w.findChild<QGraphicsView *>("graphicsView");
    const WindowCells c(w);
    QList<QGraphicsItem *> above;
    if (c.ant)
        above << c.ant;
    return reference(*view, c.n, c.side, [&](int i, int j) { return c.cells[i * c.n + j]->getState(); }, above);
}

// Every state, sources and initial points scattered in free space so that the automaton keeps
// changing cells everywhere, the repellent ring, and a few codes outside 0..8.
std::vector<int> busyLattice(int n, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<int> s(std::size_t(n) * std::size_t(n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            int &c = s[std::size_t(i) * std::size_t(n) + std::size_t(j)];
            const int r = int(random.bounded(100));
            c = i == 0 || j == 0 || i == n - 1 || j == n - 1 ? 2 : r < 55 ? 0 : r < 60 ? 3 : r < 99 ? r % 9 : 12;
        }
    }
    return s;
}

} // namespace

class CellViewTest : public QObject
{
    Q_OBJECT

private slots:
    void layerShowsWhatTheCellsHold_data();
    void layerShowsWhatTheCellsHold();
    void cellsHoldTheLatticeStates();
    void anItemAboveTheCellsStaysOnTop();
    void aPressRepaintsThroughTheLayer();
    void settingAStateAloneRepaintsNothing();
    void hiddenViewCatchesUpWhenShown();
    void windowShowsTheSpecifiedDrawing_data();
    void windowShowsTheSpecifiedDrawing();
    void stepsBetweenFramesAreHeldNotDrawn();
    void clockTicksAtMostOncePerInterval();
    void statusTextHeldBackIsDrawnLater();
};

void CellViewTest::layerShowsWhatTheCellsHold_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("perStep");
    // Sizes whose cells fall on fractional pixels, a lattice smaller than one block, a zoom
    // that pushes cells out of the viewport, and steps large enough to touch many blocks.
    QTest::newRow("7") << 7 << 1.0 << 5;
    QTest::newRow("37") << 37 << 1.0 << 40;
    QTest::newRow("200") << 200 << 1.0 << 3000;
    QTest::newRow("200 zoomed in") << 200 << 1.5 << 3000;
    QTest::newRow("200 zoomed out") << 200 << 0.6666666666666666 << 500;
    // Zooms compound without limit: sixty clicks put most cells beyond any int pixel coordinate.
    QTest::newRow("200 zoomed in sixty times") << 200 << std::pow(1.5, 60) << 3000;
    QTest::newRow("660") << 660 << 1.0 << 20000;
}

void CellViewTest::layerShowsWhatTheCellsHold()
{
    QFETCH(int, n);
    QFETCH(double, zoom);
    QFETCH(int, perStep);
    Lattice lattice(n);
    lattice.view.scale(zoom, zoom);
    lattice.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lattice.view));
    QVERIFY2(screenBecomes(lattice.view, lattice.expected()), "first paint");

    QRandomGenerator random(quint32(n * 1000 + perStep));
    for (int step = 0; step < 4; ++step) {
        lattice.change(random, perStep);
        const QImage expected = lattice.expected();
        QVERIFY2(screenBecomes(lattice.view, expected), qPrintable(difference(shown(lattice.view), expected)));
    }
}

void CellViewTest::cellsHoldTheLatticeStates()
{
    Lattice lattice(20);
    Rectangulo *cell = lattice.cells[4][7];
    // A commit writes only the lattice: every item reports its new state at once.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            lattice.states.setState(i, j, (i * 20 + j) % 9);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            QCOMPARE(lattice.cells[i][j]->getState(), (i * 20 + j) % 9);
    // A code outside 0..8 is inert to the lattice; the item keeps the code it was given while
    // the lattice holds inert, and a regular code set afterwards is the lattice's again.
    cell->setState(12);
    QCOMPARE(lattice.states.state(4, 7), veltrane::kInert);
    QCOMPARE(cell->getState(), 12);
    lattice.states.setState(4, 7, 5);
    QCOMPARE(cell->getState(), 5);
    cell->setState(-3);
    QCOMPARE(cell->getState(), -3);
    cell->setState(veltrane::kInert);
    QCOMPARE(cell->getState(), veltrane::kInert);
    cell->setState(2);
    QCOMPARE(lattice.states.state(4, 7), 2);
    lattice.states.setState(4, 7, veltrane::kInert);
    QCOMPARE(cell->getState(), veltrane::kInert);
}

void CellViewTest::anItemAboveTheCellsStaysOnTop()
{
    Lattice lattice(40);
    auto *marker = lattice.scene.addEllipse(QRectF(10 * lattice.side, 10 * lattice.side, lattice.side, lattice.side),
                                            QPen(Qt::NoPen), QBrush(Qt::white));
    lattice.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lattice.view));
    // The cell under the marker and its neighbours change: the marker must still be drawn over them.
    for (int i = 9; i <= 11; ++i)
        for (int j = 9; j <= 11; ++j)
            lattice.states.setState(i, j, (lattice.cells[i][j]->getState() + 3) % 9);
    lattice.layer->latticeChanged();
    const QImage expected = lattice.expected({marker});
    QVERIFY2(screenBecomes(lattice.view, expected), qPrintable(difference(shown(lattice.view), expected)));
    QCOMPARE(shown(lattice.view).pixelColor(lattice.view.mapFromScene(marker->rect().center())), QColor(Qt::white));
}

void CellViewTest::aPressRepaintsThroughTheLayer()
{
    Lattice lattice(30);
    lattice.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lattice.view));
    Rectangulo *cell = lattice.cells[12][17];
    // From a state the layer draws and from one it does not: the press paints either.
    for (int from : {4, 11}) {
        cell->setState(from);
        cell->setPaintState(from == 4 ? 1 : 2);
        const QPoint at = lattice.view.mapFromScene(cell->boundingRect().center());
        QTest::mouseClick(lattice.view.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(cell->getState(), cell->getPaintState());
        const QImage expected = lattice.expected();
        QCOMPARE(expected.pixelColor(at), *stateColour(cell->getPaintState()));
        QVERIFY2(screenBecomes(lattice.view, expected), qPrintable(difference(shown(lattice.view), expected)));
    }
}

void CellViewTest::settingAStateAloneRepaintsNothing()
{
    Lattice lattice(20);
    lattice.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lattice.view));
    QVERIFY(screenBecomes(lattice.view, lattice.expected()));
    const QImage before = shown(lattice.view);
    Rectangulo *cell = lattice.cells[5][6];
    cell->setState((cell->getState() + 4) % 9);
    QTest::qWait(80);
    QCOMPARE(shown(lattice.view), before);
    // The next repaint that covers the cell shows its new state, as it would any item's.
    lattice.view.viewport()->update();
    QVERIFY(screenBecomes(lattice.view, lattice.expected()));
}

void CellViewTest::hiddenViewCatchesUpWhenShown()
{
    Lattice lattice(50);
    QRandomGenerator random(5);
    lattice.change(random, 300); // nothing to paint on: only the states change
    lattice.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lattice.view));
    QVERIFY(screenBecomes(lattice.view, lattice.expected()));
    // Hidden, it paints nothing; shown again, it shows what the cells hold by then.
    int paints = 0;
    PaintCounter counter(&paints);
    lattice.view.viewport()->installEventFilter(&counter);
    lattice.view.hide();
    for (int k = 0; k < 5; ++k) {
        lattice.change(random, 300);
        QTest::qWait(20);
    }
    QCOMPARE(paints, 0);
    lattice.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lattice.view));
    QVERIFY(screenBecomes(lattice.view, lattice.expected()));
}

void CellViewTest::windowShowsTheSpecifiedDrawing_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("script");
    // s: one step; r: a run on the step timer at slider 0, then stop; + and -: zoom in, out;
    // p: a press painting a cell; i: a press on a cell in a code outside 0..8; a: place the ant
    // on a cell; m: the ant's tracking step; u: an update of part of the viewport pending when a
    // step runs; c: the screen must show the lattice as the cells hold it.
    QTest::newRow("7 fitted") << 7 << "sc pc rc";
    QTest::newRow("37 fitted, painting and the ant") << 37 << "rc ppic ac mc sc";
    QTest::newRow("37 zoomed in") << 37 << "+ rc pc";
    QTest::newRow("200 fitted") << 200 << "rc ppu c";
    QTest::newRow("200 zoomed in, then out twice") << 200 << "+ rc - - rc";
    QTest::newRow("200 zoomed out") << 200 << "- rc pic";
    QTest::newRow("200 zoomed in ten times") << 200 << "++++++++++ rc pc";
    QTest::newRow("660 fitted") << 660 << "rc uc pic";
    QTest::newRow("660 zoomed in") << 660 << "+ rc";
    QTest::newRow("200 zooms mixed with steps and the ant") << 200 << "+ s - ac s - mc rc";
    QTest::newRow("660 zooms mixed with steps") << 660 << "+ s - s - pc rc";
}

void CellViewTest::windowShowsTheSpecifiedDrawing()
{
    QFETCH(int, n);
    QFETCH(QString, script);
    MainWindow w;
    w.seedRandom(7);
    w.loadStates(n, busyLattice(n, quint32(n)));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *view = w.findChild<QGraphicsView *>("graphicsView");
    auto button = [&](const char *name) { return w.findChild<QAbstractButton *>(name); };
    w.findChild<QComboBox *>("stateBox")->setCurrentIndex(1);
    QTest::mouseClick(button("colorButton"), Qt::LeftButton);

    QRandomGenerator random(quint32(n) * 31u);
    const int side = 660 / n;
    auto pointOf = [&](int i, int j) { return view->mapFromScene(QPointF((j + 0.5) * side, (i + 0.5) * side)); };
    // A cell whose centre is in the viewport, so that a press reaches it.
    auto visibleCell = [&](auto accept) {
        for (int tries = 0; tries < 100000; ++tries) {
            const int i = int(random.bounded(n)), j = int(random.bounded(n));
            if (view->viewport()->rect().contains(pointOf(i, j)) && accept(i, j))
                return QPoint(j, i);
        }
        return QPoint(-1, -1);
    };
    int checks = 0;
    for (const QChar op : script) {
        switch (op.toLatin1()) {
        case 's':
            QVERIFY(QMetaObject::invokeMethod(&w, "evaluar"));
            break;
        case 'r': {
            QTest::mouseClick(button("StartButton"), Qt::LeftButton);
            const int from = w.engine().generation;
            QTRY_VERIFY(w.engine().generation >= from + 20);
            QTest::mouseClick(button("StopButton"), Qt::LeftButton);
            break;
        }
        case '+':
            QTest::mouseClick(button("vola"), Qt::LeftButton);
            break;
        case '-':
            QTest::mouseClick(button("volb"), Qt::LeftButton);
            break;
        case 'p':
        case 'i': {
            const WindowCells cells(w);
            const QPoint c = visibleCell([&](int i, int j) {
                const int s = cells.cells[i * n + j]->getState();
                return op == 'i' ? (s < 0 || s > 8) : s != 1;
            });
            QVERIFY2(c.x() >= 0, "a cell to press");
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointOf(c.y(), c.x()));
            QCOMPARE(cells.cells[c.y() * n + c.x()]->getState(), 1);
            break;
        }
        case 'a': {
            const QPoint c = visibleCell([](int, int) { return true; });
            QTest::mouseClick(button("checkHormiga"), Qt::LeftButton);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointOf(c.y(), c.x()));
            QTest::mouseClick(button("checkHormiga"), Qt::LeftButton);
            QVERIFY(WindowCells(w).ant);
            break;
        }
        case 'm':
            QVERIFY(QMetaObject::invokeMethod(&w, "rastreo"));
            break;
        case 'u':
            view->viewport()->update(QRect(view->viewport()->width() / 3, 40, 200, 300));
            QVERIFY(QMetaObject::invokeMethod(&w, "evaluar"));
            break;
        case 'c': {
            ++checks;
            const QImage expected = expectedOf(w);
            QVERIFY2(screenBecomes(*view, expected), qPrintable(QString("check %1 at T = %2: %3")
                                                                     .arg(checks)
                                                                     .arg(w.engine().generation)
                                                                     .arg(difference(shown(*view), expected))));
            break;
        }
        default:
            break;
        }
    }
}

void CellViewTest::stepsBetweenFramesAreHeldNotDrawn()
{
    // Steps faster than frames: the items, the history and the status line follow every step,
    // the view paints far fewer times than there are steps, and shows the last one.
    MainWindow w;
    w.seedRandom(3);
    const int n = 120;
    w.loadStates(n, busyLattice(n, 9));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *view = w.findChild<QGraphicsView *>("graphicsView");
    QVERIFY(screenBecomes(*view, expectedOf(w)));
    int paints = 0;
    PaintCounter counter(&paints);
    view->viewport()->installEventFilter(&counter);
    auto *label = w.findChild<QLabel *>("generationLabel");
    int labelPaints = 0;
    PaintCounter labelCounter(&labelPaints);
    label->installEventFilter(&labelCounter);
    QElapsedTimer running;
    running.start();
    for (int g = 1; g <= 200; ++g) {
        QVERIFY(QMetaObject::invokeMethod(&w, "evaluar"));
        QCoreApplication::processEvents();
        const veltrane::Automaton &a = w.engine();
        QCOMPARE(int(a.historyT.size()), g);
        QCOMPARE(label->text(), QString("  T =  %1 - Q<sub>1</sub> = %2 - Q<sub>4</sub> = %3 - Q<sub>5</sub> = %4"
                                        " - Q<sub>7</sub> = %5 - Q<sub>8</sub> = %6")
                                    .arg(g).arg(a.countQ1).arg(a.countQ4).arg(a.countQ5).arg(a.countQ7).arg(a.countQ8));
        if (g % 40 == 0) {
            const WindowCells cells(w);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    if (a.lattice.state(i, j) != veltrane::kInert)
                        QCOMPARE(cells.cells[i * n + j]->getState(), a.lattice.state(i, j));
        }
    }
    // At most one paint per frame of at least 15 ms, whatever the number of steps; the status
    // line too is drawn with the frames, not once for each text it was given.
    const int frames = int(running.elapsed() / 15) + 3;
    QVERIFY2(paints <= frames,
             qPrintable(QString("%1 paints for 200 steps in %2 ms").arg(paints).arg(running.elapsed())));
    QVERIFY2(labelPaints <= frames,
             qPrintable(QString("the status line painted %1 times for 200 steps in %2 ms").arg(labelPaints).arg(running.elapsed())));
    QVERIFY(screenBecomes(*view, expectedOf(w)));
}

void CellViewTest::clockTicksAtMostOncePerInterval()
{
    FrameClock clock(40);
    int ticks = 0;
    connect(&clock, &FrameClock::tick, this, [&] { ++ticks; });
    clock.request();
    QTRY_COMPARE(ticks, 1); // the first request of a quiet clock ticks at once
    QElapsedTimer since;
    since.start();
    // Requests all through the next interval give one more tick, at its end, not before.
    while (since.elapsed() < 30) {
        clock.request();
        QCoreApplication::processEvents();
    }
    QCOMPARE(ticks, 1);
    QTRY_COMPARE(ticks, 2);
    QVERIFY(since.elapsed() >= 35);
    QTest::qWait(120);
    QCOMPARE(ticks, 2); // no request, no tick
}

void CellViewTest::statusTextHeldBackIsDrawnLater()
{
    // A text that comes right after a paint waits for the clock's next tick, and is drawn then
    // (once) though nothing else asks for a frame: the status line never stays behind when a run stops.
    QLabel label;
    label.resize(240, 30);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    FrameClock clock(20);
    FrameLabel text(&label, &clock);
    int paints = 0;
    PaintCounter counter(&paints);
    label.installEventFilter(&counter);
    text.setText(QStringLiteral("T = <b>1</b>"));
    QTRY_VERIFY(paints >= 1);
    const int drawn = paints;
    text.setText(QStringLiteral("T = <b>2</b>"));
    QCOMPARE(label.text(), QStringLiteral("T = <b>2</b>"));
    QTRY_VERIFY(paints > drawn);
    QTest::qWait(150);
    QCOMPARE(paints, drawn + 1);
}

QTEST_MAIN(CellViewTest)
#include "tst_cellview.moc"
