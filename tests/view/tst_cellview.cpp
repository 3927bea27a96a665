#include "mainwindow.h"
#include "rectangulo.h"

#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QRandomGenerator>
#include <QScreen>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

// What the screen shows of the view's viewport: the window's pixels, not a fresh rendering.
QImage shown(QGraphicsView &view)
{
    QWidget *viewport = view.viewport();
    const QPoint at = viewport->mapTo(viewport->window(), QPoint(0, 0));
    return view.screen()
        ->grabWindow(viewport->window()->winId(), at.x(), at.y(), viewport->width(), viewport->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The same viewport painted afresh, every item drawing itself.
QImage repaintedWhole(QGraphicsView &view)
{
    view.viewport()->repaint();
    return shown(view);
}

// A lattice of cell items in a view like the main window's.
struct Lattice
{
    explicit Lattice(int n)
        : n(n)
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
        addCellsToScene(&scene, cells, side);
        view.fitInView(scene.sceneRect(), Qt::KeepAspectRatio);
    }

    // Changes count cells at random, in runs of up to four along a row, and repaints them.
    void change(QRandomGenerator &random, int count)
    {
        std::vector<int> picked;
        while (int(picked.size()) < count) {
            const int start = int(random.bounded(n * n));
            const int run = int(random.bounded(1, 5));
            for (int k = start; k < std::min(start + run, (start / n + 1) * n); ++k)
                picked.push_back(k);
        }
        std::sort(picked.begin(), picked.end());
        picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
        std::vector<Rectangulo *> changed;
        for (int k : picked) {
            Rectangulo *cell = cells[k / n][k % n];
            cell->setState((cell->getState() + 1 + int(random.bounded(8))) % 9);
            changed.push_back(cell);
        }
        repaintCells(&view, changed);
    }

    int n;
    int side = 0;
    QGraphicsScene scene;
    QGraphicsView view;
    QVector<QVector<Rectangulo *>> cells;
};

} // namespace

class CellViewTest : public QObject
{
    Q_OBJECT

private slots:
    void repaintsShowWhatTheCellsHold_data();
    void repaintsShowWhatTheCellsHold();
    void anItemAboveTheCellsStaysOnTop();
    void aPressRepaintsThroughTheBlock();
    void hiddenViewCatchesUpWhenShown();
    void mainWindowShowsEveryGeneration();
};

void CellViewTest::repaintsShowWhatTheCellsHold_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("perStep");
    // Sizes whose cells fall on fractional pixels, a lattice smaller than one block, a zoom
    // that pushes cells out of the viewport, and steps large enough to be repainted in parts.
    QTest::newRow("7") << 7 << 1.0 << 5;
    QTest::newRow("37") << 37 << 1.0 << 40;
    QTest::newRow("200") << 200 << 1.0 << 3000;
    QTest::newRow("200 zoomed in") << 200 << 1.5 << 3000;
    QTest::newRow("200 zoomed out") << 200 << 0.6666666666666666 << 500;
    // Zooms compound without limit: sixty clicks put most cells beyond any int pixel coordinate.
    QTest::newRow("200 zoomed in sixty times") << 200 << std::pow(1.5, 60) << 3000;
    QTest::newRow("660") << 660 << 1.0 << 20000;
}

void CellViewTest::repaintsShowWhatTheCellsHold()
{
    QFETCH(int, n);
    QFETCH(double, zoom);
    QFETCH(int, perStep);
    Lattice lattice(n);
    lattice.view.scale(zoom, zoom);
    lattice.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lattice.view));
    QCoreApplication::processEvents();

    QRandomGenerator random(quint32(n * 1000 + perStep));
    for (int step = 0; step < 4; ++step) {
        lattice.change(random, perStep);
        const QImage partial = shown(lattice.view);
        QCOMPARE(partial, repaintedWhole(lattice.view));
    }
}

void CellViewTest::anItemAboveTheCellsStaysOnTop()
{
    Lattice lattice(40);
    auto *marker = lattice.scene.addEllipse(QRectF(10 * lattice.side, 10 * lattice.side, lattice.side, lattice.side),
                                            QPen(Qt::NoPen), QBrush(Qt::white));
    lattice.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lattice.view));
    // The cell under the marker and its neighbours change: the marker must still be drawn over them.
    std::vector<Rectangulo *> changed;
    for (int j = 9; j <= 11; ++j)
        for (int i = 9; i <= 11; ++i)
            lattice.cells[i][j]->setState((lattice.cells[i][j]->getState() + 3) % 9);
    for (int i = 9; i <= 11; ++i)
        for (int j = 9; j <= 11; ++j)
            changed.push_back(lattice.cells[i][j]);
    repaintCells(&lattice.view, changed);
    const QImage partial = shown(lattice.view);
    const QPoint centre = lattice.view.mapFromScene(marker->rect().center());
    QCOMPARE(partial.pixelColor(centre), QColor(Qt::white));
    QCOMPARE(partial, repaintedWhole(lattice.view));
}

void CellViewTest::aPressRepaintsThroughTheBlock()
{
    Lattice lattice(30);
    lattice.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lattice.view));
    Rectangulo *cell = lattice.cells[12][17];
    cell->setPaintState(cell->getState() == 1 ? 2 : 1);
    const QPoint at = lattice.view.mapFromScene(cell->boundingRect().center());
    QTest::mouseClick(lattice.view.viewport(), Qt::LeftButton, {}, at);
    QCoreApplication::processEvents();
    const QImage afterPress = shown(lattice.view);
    QCOMPARE(afterPress.pixelColor(at), Rectangulo::brushFor(cell->getPaintState())->color());
    QCOMPARE(afterPress, repaintedWhole(lattice.view));
}

void CellViewTest::hiddenViewCatchesUpWhenShown()
{
    Lattice lattice(50);
    QRandomGenerator random(5);
    lattice.change(random, 300); // nothing to paint on: only the states change
    lattice.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lattice.view));
    QCoreApplication::processEvents();
    const QImage first = shown(lattice.view);
    for (int i = 0; i < 50; i += 7)
        for (int j = 0; j < 50; j += 7) {
            const QPoint at = lattice.view.mapFromScene(lattice.cells[i][j]->boundingRect().center());
            QCOMPARE(first.pixelColor(at), Rectangulo::brushFor(lattice.cells[i][j]->getState())->color());
        }
}

void CellViewTest::mainWindowShowsEveryGeneration()
{
    // A growing lattice in the real window: after each step, the screen already shows it.
    MainWindow w;
    w.seedRandom(11);
    const int n = 120;
    std::vector<int> states(std::size_t(n * n), 0);
    for (int k = 0; k < n; ++k)
        states[std::size_t(k)] = states[std::size_t(n * (n - 1) + k)] = states[std::size_t(k * n)] =
            states[std::size_t(k * n + n - 1)] = 2;
    states[std::size_t(n / 2 * n + n / 2)] = 3;
    states[std::size_t(n / 5 * n + n / 4)] = 1;
    states[std::size_t(4 * n / 5 * n + 2 * n / 3)] = 1;
    w.loadStates(n, states);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    auto *view = w.findChild<QGraphicsView *>("graphicsView");
    for (int g = 1; g <= 60; ++g) {
        QVERIFY(QMetaObject::invokeMethod(&w, "evaluar"));
        if (g % 15)
            continue;
        const QImage partial = shown(*view);
        for (int i = 0; i < n; i += 3) {
            for (int j = 0; j < n; j += 3) {
                const QPoint at = view->mapFromScene(QPointF((j + 0.5) * (660 / n), (i + 0.5) * (660 / n)));
                const QColor expected = Rectangulo::brushFor(w.engine().lattice.state(i, j))->color();
                if (partial.pixelColor(at) != expected)
                    QFAIL(qPrintable(QString("generation %1, cell (%2, %3) shows %4, holds state %5")
                                         .arg(g).arg(i).arg(j).arg(partial.pixelColor(at).name())
                                         .arg(w.engine().lattice.state(i, j))));
            }
        }
        QCOMPARE(partial, repaintedWhole(*view));
    }
}

QTEST_MAIN(CellViewTest)
#include "tst_cellview.moc"
