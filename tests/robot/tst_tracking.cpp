// End to end: the main window's placement, tracking and link slots with a simulated
// robot on the far side of the command device.
#include "mainwindow.h"

#include "hormiga.h"
#include "rectangulo.h"
#include "simulatedrobot.h"

#include "messagelog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBuffer>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QListWidget>
#include <QRegularExpression>
#include <QStatusBar>
#include <QtTest>

#include <memory>
#include <optional>

using veltrane::SimulatedRobot;
using Pose = SimulatedRobot::Pose;

namespace {

const char *const kFree = "Free Space";
const char *const kRepellent = "Repellent";
const char *const kInitialPoint = "Initial point";

std::vector<int> codesOf(const QStringList &rows)
{
    std::vector<int> codes;
    for (const QString &row : rows)
        for (const QChar c : row)
            codes.push_back(c.digitValue());
    return codes;
}

// The walk as its rule table reads, kept apart from the program's own code:
// for each heading the left and forward offsets and the headings after a turn.
struct Rule
{
    int leftRow, leftColumn, aheadRow, aheadColumn, afterLeft, afterRight;
};
const Rule kRules[5] = {
    {0, 0, 0, 0, 0, 0},
    {-1, 0, 0, 1, 2, 4},  // east
    {0, -1, -1, 0, 3, 1}, // north
    {1, 0, 0, -1, 4, 2},  // west
    {0, 1, 1, 0, 1, 3},   // south
};

bool referenceOnNetwork(const veltrane::Lattice &lattice, int i, int j)
{
    if (i < 0 || j < 0 || i >= lattice.dimension() || j >= lattice.dimension())
        return false;
    const int s = lattice.state(i, j);
    return s == 3 || s == 5 || s == 6 || s == 8;
}

// One tick of the reference walk: moves pose and returns the bytes for the robot.
QByteArray referenceTick(const veltrane::Lattice &lattice, Pose &pose)
{
    const Rule &r = kRules[pose.heading];
    if (referenceOnNetwork(lattice, pose.row + r.leftRow, pose.column + r.leftColumn)) {
        pose = Pose{pose.row + r.leftRow, pose.column + r.leftColumn, r.afterLeft};
        return "13";
    }
    if (referenceOnNetwork(lattice, pose.row + r.aheadRow, pose.column + r.aheadColumn)) {
        pose = Pose{pose.row + r.aheadRow, pose.column + r.aheadColumn, pose.heading};
        return "3";
    }
    pose.heading = r.afterRight;
    return "2";
}

// A shown main window whose commands go to a buffer read by a simulated robot.
class Rig
{
public:
    Rig()
    {
        commands.open(QIODevice::ReadWrite);
        w.setCommandDevice(&commands);
        w.show();
        ok = QTest::qWaitForWindowExposed(&w);
        view = w.findChild<QGraphicsView *>(QStringLiteral("graphicsView"));
        antButton = w.findChild<QAbstractButton *>(QStringLiteral("checkHormiga"));
    }

    void load(const QStringList &rows) { w.loadStates(rows.size(), codesOf(rows)); }
    QGraphicsScene *scene() const { return view->scene(); }
    const veltrane::Lattice &lattice() const { return w.engine().lattice; }

    double cellSide() const
    {
        for (QGraphicsItem *item : scene()->items())
            if (auto *cell = dynamic_cast<Rectangulo *>(item))
                return cell->boundingRect().width();
        return 0;
    }
    QList<Hormiga *> markers() const
    {
        QList<Hormiga *> found;
        for (QGraphicsItem *item : scene()->items())
            if (auto *ant = dynamic_cast<Hormiga *>(item))
                found << ant;
        return found;
    }
    std::optional<Pose> markerPose() const
    {
        const auto all = markers();
        if (all.size() != 1)
            return std::nullopt;
        return Pose{all[0]->getRow(), all[0]->getColumn(), all[0]->getDirection()};
    }

    // The cell item that covers the centre of cell (i, j).
    Rectangulo *cellAt(int i, int j) const
    {
        const double s = cellSide();
        for (QGraphicsItem *item : scene()->items(QPointF((j + 0.5) * s, (i + 0.5) * s)))
            if (auto *cell = dynamic_cast<Rectangulo *>(item))
                return cell;
        return nullptr;
    }

    void setAntMode(bool on)
    {
        if (antButton->isChecked() != on)
            antButton->click();
    }
    void setPaintState(const char *name)
    {
        auto *box = w.findChild<QComboBox *>(QStringLiteral("stateBox"));
        box->setCurrentIndex(box->findText(QString::fromLatin1(name)));
        button("colorButton")->click();
    }
    QAbstractButton *button(const char *name) const { return w.findChild<QAbstractButton *>(QString::fromLatin1(name)); }

    // A real mouse click on the centre of cell (i, j).
    void clickCell(int i, int j, Qt::MouseButton mouseButton = Qt::LeftButton)
    {
        const double s = cellSide();
        QTest::mouseClick(view->viewport(), mouseButton, {}, view->mapFromScene(QPointF((j + 0.5) * s, (i + 0.5) * s)));
    }
    // Places the ant on (i, j) as the user does, and puts the robot down on the same pose.
    bool placeAnt(int i, int j)
    {
        setAntMode(true);
        clickCell(i, j);
        const auto pose = markerPose();
        if (!pose || *pose != (Pose{i, j, veltrane::East}))
            return false;
        robot.place(*pose);
        return true;
    }
    // A press at an exact scene position, straight to the scene.
    void pressAt(QPointF at, Qt::MouseButton mouseButton = Qt::LeftButton)
    {
        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setScenePos(at);
        press.setButton(mouseButton);
        press.setButtons(mouseButton);
        QApplication::sendEvent(scene(), &press);
        QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
        release.setScenePos(at);
        release.setButton(mouseButton);
        QApplication::sendEvent(scene(), &release);
    }

    // The bytes written since the last call, handed on to the robot.
    QByteArray takeBytes()
    {
        const QByteArray fresh = commands.data().mid(int(consumed));
        consumed = commands.data().size();
        robot.consume(fresh);
        return fresh;
    }
    // One tracking step through the real slot.
    QByteArray tick()
    {
        QMetaObject::invokeMethod(&w, "rastreo");
        return takeBytes();
    }

    MainWindow w;
    QBuffer commands;
    SimulatedRobot robot;
    QGraphicsView *view = nullptr;
    QAbstractButton *antButton = nullptr;
    bool ok = false;
    qint64 consumed = 0;
};

// Ticks and checks the robot against the marker after every tick.
#define TICK_AND_FOLLOW(rig, expectedBytes)                                                   \
    do {                                                                                       \
        const QByteArray sent_ = (rig).tick();                                                 \
        QCOMPARE(sent_, QByteArray(expectedBytes));                                            \
        const auto pose_ = (rig).markerPose();                                                 \
        QVERIFY2(pose_.has_value(), "exactly one marker in the scene");                        \
        QCOMPARE((rig).robot.pose(), *pose_);                                                  \
    } while (false)

QStringList grid(int n)
{
    QStringList rows;
    for (int i = 0; i < n; ++i) {
        QString row(n, QLatin1Char('0'));
        if (i == 0 || i == n - 1)
            row.fill(QLatin1Char('2'));
        row[0] = row[n - 1] = QLatin1Char('2');
        rows << row;
    }
    return rows;
}

} // namespace

class TrackingTest : public QObject
{
    Q_OBJECT

private slots:
    // Placement
    void placementHitTest_data();
    void placementHitTest();
    void everyMouseButtonPlaces_data();
    void everyMouseButtonPlaces();
    void pressWithoutAntModePaints();
    void antModeClicksToggleEveryLock();
    void placementDoesNotConsumeThePress();

    // Tracking on painted and grown networks
    void walks_data();
    void walks();
    void loopPaintedWithTheMouse();
    void grownNetwork();
    void noMarkerNoBytes();
    void markerSurvivesARebuildToASmallerLattice();
    void markerOutsideWalksBackIn();

    // The link
    void commandsAreSingleBytes();
    void trackingButtons();
    void offButtonSendsStopEachTime();
    void discoveryFailsQuietly();
    void discoveredDevicesAreListed();
    void listClicksConnectAndRepeatTheEntry();
    void destroyedCommandDeviceFallsBackToTheSocket();
    void placementSaysWhereTheAntStands_data();
    void placementSaysWhereTheAntStands();
};

// Positions are given in cells (scene units / cell side) plus an offset in scene units.
void TrackingTest::placementHitTest_data()
{
    QTest::addColumn<double>("cellsX");
    QTest::addColumn<double>("offsetX");
    QTest::addColumn<double>("cellsY");
    QTest::addColumn<double>("offsetY");
    QTest::addColumn<int>("row"); // -1: no marker
    QTest::addColumn<int>("column");

    QTest::newRow("inside") << 2.0 << 5.7 << 3.0 << 4.2 << 3 << 2;
    QTest::newRow("x truncates onto the left edge") << 2.0 << 0.9 << 3.0 << 4.2 << -1 << -1;
    QTest::newRow("y truncates onto the top edge") << 2.0 << 5.7 << 3.0 << 0.3 << -1 << -1;
    QTest::newRow("one unit past the edges") << 2.0 << 1.0 << 3.0 << 1.0 << 3 << 2;
    QTest::newRow("border cell") << 0.0 << 1.5 << 9.0 << 1.5 << 9 << 0;
    QTest::newRow("negative, truncates to 0") << 0.0 << -0.6 << 1.0 << 4.0 << -1 << -1;
    QTest::newRow("left of the lattice") << 0.0 << -5.0 << 1.0 << 4.0 << -1 << -1;
    QTest::newRow("below the lattice") << 4.0 << 4.0 << 10.0 << 4.0 << -1 << -1;
}

void TrackingTest::placementHitTest()
{
    QFETCH(double, cellsX);
    QFETCH(double, offsetX);
    QFETCH(double, cellsY);
    QFETCH(double, offsetY);
    QFETCH(int, row);
    QFETCH(int, column);

    Rig rig;
    QVERIFY(rig.ok);
    rig.load(grid(10));
    const double s = rig.cellSide();
    QVERIFY(s >= 10);
    QVERIFY(rig.placeAnt(5, 5));

    // A placement press always takes the old marker away first.
    rig.pressAt(QPointF(cellsX * s + offsetX, cellsY * s + offsetY));
    const auto markers = rig.markers();
    if (row < 0) {
        QVERIFY(markers.isEmpty());
        QCOMPARE(rig.tick(), QByteArray()); // and the ant is gone for the walk too
        return;
    }
    QCOMPARE(markers.size(), 1);
    const Hormiga *ant = markers[0];
    QCOMPARE(ant->getRow(), row);
    QCOMPARE(ant->getColumn(), column);
    QCOMPARE(ant->getDirection(), int(veltrane::East));
    QCOMPARE(ant->boundingRect(), rig.cellAt(row, column)->boundingRect());
}

void TrackingTest::everyMouseButtonPlaces_data()
{
    QTest::addColumn<int>("mouseButton");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TrackingTest::everyMouseButtonPlaces()
{
    QFETCH(int, mouseButton);
    Rig rig;
    QVERIFY(rig.ok);
    rig.load(grid(8));
    rig.setAntMode(true);
    rig.clickCell(2, 6, Qt::MouseButton(mouseButton));
    QCOMPARE(rig.markerPose(), (std::optional<Pose>(Pose{2, 6, 1})));
    rig.clickCell(4, 1, Qt::MouseButton(mouseButton));
    QCOMPARE(rig.markerPose(), (std::optional<Pose>(Pose{4, 1, 1})));
}

void TrackingTest::pressWithoutAntModePaints()
{
    Rig rig;
    QVERIFY(rig.ok);
    rig.load(grid(8));
    QVERIFY(rig.placeAnt(3, 3));
    rig.setAntMode(false);
    rig.setPaintState(kRepellent);

    rig.clickCell(5, 4);
    QCOMPARE(rig.lattice().state(5, 4), int(veltrane::Q2));
    QCOMPARE(rig.markerPose(), (std::optional<Pose>(Pose{3, 3, 1})));
}

void TrackingTest::antModeClicksToggleEveryLock()
{
    Rig rig;
    QVERIFY(rig.ok);
    rig.load(grid(6));
    rig.setPaintState(kRepellent);
    auto lockedCells = [&] {
        int locked = 0;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                locked += rig.cellAt(i, j)->isLocked() ? 1 : 0;
        return locked;
    };
    QCOMPARE(lockedCells(), 0);

    rig.antButton->click();
    QVERIFY(rig.antButton->isChecked());
    QCOMPARE(lockedCells(), 36);
    rig.clickCell(2, 3);
    QCOMPARE(rig.markerPose(), (std::optional<Pose>(Pose{2, 3, 1})));
    QCOMPARE(rig.lattice().state(2, 3), int(veltrane::Q0)); // locked: not painted

    rig.antButton->click();
    QCOMPARE(lockedCells(), 0);

    // A rebuild unchecks the button without a click and makes new, unlocked cells.
    rig.antButton->click();
    QCOMPARE(lockedCells(), 36);
    rig.load(grid(6));
    QVERIFY(!rig.antButton->isChecked());
    QCOMPARE(lockedCells(), 0);
}

// Checked without a click, the cells stay unlocked: the same press places the ant and paints.
void TrackingTest::placementDoesNotConsumeThePress()
{
    Rig rig;
    QVERIFY(rig.ok);
    rig.load(grid(8));
    rig.setPaintState(kRepellent);
    rig.antButton->setChecked(true);
    QVERIFY(!rig.cellAt(3, 4)->isLocked());

    rig.clickCell(3, 4);
    QCOMPARE(rig.markerPose(), (std::optional<Pose>(Pose{3, 4, 1})));
    QCOMPARE(rig.lattice().state(3, 4), int(veltrane::Q2));
    QCOMPARE(rig.cellAt(3, 4)->getState(), int(veltrane::Q2));
}

void TrackingTest::walks_data()
{
    QTest::addColumn<QStringList>("picture");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QByteArrayList>("cycle"); // the bytes of each tick, repeating
    QTest::addColumn<int>("ticks");

    QTest::newRow("isolated cell turns on the spot")
        << QStringList{"2222222", "2000002", "2000002", "2005002", "2000002", "2000002", "2222222"} << 3 << 3
        << QByteArrayList{"2"} << 24;

    // A branch one cell wide from (3,1) to (3,5); the ant starts at the east tip.
    QTest::newRow("dead-end branch")
        << QStringList{"2222222", "2000002", "2000002", "2888882", "2000002", "2000002", "2222222"} << 3 << 5
        << QByteArrayList{"2", "2", "3", "3", "3", "3", "2", "2", "3", "3", "3", "3"} << 36;

    // Along row 1, down column 4 (a right bend), along row 4 (a left bend), and back.
    QTest::newRow("corridor with a right and a left bend")
        << QStringList{"222222222", "255550002", "200050002", "200050002", "200055552",
                       "200000002", "200000002", "200000002", "222222222"}
        << 1 << 1 << QByteArrayList{"3", "3", "3", "2", "3", "3", "3", "13", "3", "3", "2", "2"} << 48;

    // A ring one cell wide: the ant keeps the outside on its left and goes clockwise.
    QTest::newRow("closed loop")
        << QStringList{"22222222", "20000002", "20666662", "20600062", "20600062", "20333362", "20000002",
                       "22222222"}
        << 2 << 2
        << QByteArrayList{"3", "3", "3", "3", "2", "3", "3", "3", "2", "3", "3", "3", "3", "2", "3", "3", "3", "2"}
        << 54;
}

void TrackingTest::walks()
{
    QFETCH(QStringList, picture);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QByteArrayList, cycle);
    QFETCH(int, ticks);

    Rig rig;
    QVERIFY(rig.ok);
    rig.load(picture);
    QVERIFY(rig.placeAnt(row, column));
    QByteArray all;
    for (int t = 0; t < ticks; ++t) {
        const QByteArray expected = cycle[t % cycle.size()];
        TICK_AND_FOLLOW(rig, expected);
        all += expected;
    }
    QCOMPARE(rig.robot.received(), all);
    // Whole cycles bring the ant back to where it was placed.
    QCOMPARE(ticks % cycle.size(), 0);
    QCOMPARE(rig.robot.pose(), (Pose{row, column, veltrane::East}));
}

// A ring painted with the mouse in initial-point cells; the ant starts inside it, off the
// network, and circles the other way round with left turns at the corners.
void TrackingTest::loopPaintedWithTheMouse()
{
    Rig rig;
    QVERIFY(rig.ok);
    rig.load(grid(8));
    rig.setPaintState(kInitialPoint);
    for (int k = 2; k <= 5; ++k) {
        rig.clickCell(2, k);
        rig.clickCell(5, k);
        rig.clickCell(k, 2);
        rig.clickCell(k, 5);
    }
    QCOMPARE(rig.lattice().state(2, 2), int(veltrane::Q3));
    QCOMPARE(rig.lattice().state(3, 3), int(veltrane::Q0));
    rig.setPaintState(kFree);

    QVERIFY(rig.placeAnt(3, 3));
    // Into the ring through a left turn, then round it anticlockwise.
    const QByteArrayList expected{"13", "13", "13", "3", "3", "13", "3", "3", "13", "3", "3", "13"};
    for (const QByteArray &bytes : expected)
        TICK_AND_FOLLOW(rig, bytes);
    Pose reference = *rig.markerPose();
    for (int t = 0; t < 40; ++t) {
        const QByteArray bytes = referenceTick(rig.lattice(), reference);
        TICK_AND_FOLLOW(rig, bytes);
        QCOMPARE(*rig.markerPose(), reference);
    }
}

// A network grown by the automaton from an initial point towards two sources.
void TrackingTest::grownNetwork()
{
    Rig rig;
    QVERIFY(rig.ok);
    QStringList picture = grid(15);
    picture[7][3] = QLatin1Char('3');
    picture[3][11] = QLatin1Char('1');
    picture[11][10] = QLatin1Char('1');
    rig.load(picture);
    rig.w.seedRandom(7);
    for (int g = 0; g < 150; ++g)
        QMetaObject::invokeMethod(&rig.w, "evaluar");

    int network = 0;
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 15; ++j)
            network += veltrane::isNetworkState(rig.lattice().state(i, j)) ? 1 : 0;
    if (network < 8)
        QSKIP("the automaton grew no network from this lattice");

    QVERIFY(rig.placeAnt(7, 3));
    Pose reference{7, 3, veltrane::East};
    int moves = 0;
    for (int t = 0; t < 60; ++t) {
        const QByteArray bytes = referenceTick(rig.lattice(), reference);
        moves += bytes.endsWith('3') ? 1 : 0;
        TICK_AND_FOLLOW(rig, bytes);
        QCOMPARE(*rig.markerPose(), reference);
    }
    QVERIFY2(moves > 20, "the ant should travel along the grown network");
}

void TrackingTest::noMarkerNoBytes()
{
    Rig rig;
    QVERIFY(rig.ok);
    rig.load(grid(6));
    QCOMPARE(rig.tick(), QByteArray());
    // A placement click off the lattice leaves no marker either.
    QVERIFY(rig.placeAnt(2, 2));
    rig.pressAt(QPointF(-20, -20));
    QVERIFY(rig.markers().isEmpty());
    QCOMPARE(rig.tick(), QByteArray());
    QCOMPARE(rig.tick(), QByteArray());
}

// The marker placed on row 15 of 20 x 20 outlives the scene it was in: after the rebuild to
// 10 x 10 it lies outside the lattice, sees no network around it and turns on the spot,
// out of view, until a placement replaces it.
void TrackingTest::markerSurvivesARebuildToASmallerLattice()
{
    Rig rig;
    QVERIFY(rig.ok);
    rig.load(grid(20));
    QVERIFY(rig.placeAnt(15, 6));
    QCOMPARE(rig.tick(), QByteArray("2"));

    QStringList small = grid(10);
    for (QString &row : small)
        row.replace(QLatin1Char('0'), QLatin1Char('5')); // every inner cell on the network
    rig.load(small);
    QVERIFY(rig.markers().isEmpty());
    for (int t = 0; t < 12; ++t) {
        QCOMPARE(rig.tick(), QByteArray("2"));
        QVERIFY(rig.markers().isEmpty());
    }
    // The robot turned on the spot with the ant: 13 quarter turns right from east.
    QCOMPARE(rig.robot.pose(), (Pose{15, 6, veltrane::South}));

    QVERIFY(rig.placeAnt(4, 4));
    TICK_AND_FOLLOW(rig, "13");
    QCOMPARE(rig.markerPose(), (std::optional<Pose>(Pose{3, 4, 2})));
}

// Left on the row just below a smaller lattice, the ant steps back in as soon as a
// neighbour inside is on the network; the marker then reappears in the new scene.
void TrackingTest::markerOutsideWalksBackIn()
{
    Rig rig;
    QVERIFY(rig.ok);
    rig.load(grid(20));
    QVERIFY(rig.placeAnt(10, 4));

    QStringList small = grid(10);
    for (int j = 1; j < 9; ++j)
        small[8][j] = QLatin1Char('8');
    small[9][4] = QLatin1Char('8'); // a gap in the bottom border under the ant
    rig.load(small);

    // East from (10, 4): its left neighbour (9, 4) is inside and on the network.
    TICK_AND_FOLLOW(rig, "13");
    QCOMPARE(*rig.markerPose(), (Pose{9, 4, veltrane::North}));
    Pose reference{9, 4, veltrane::North};
    for (int t = 0; t < 30; ++t) {
        const QByteArray bytes = referenceTick(rig.lattice(), reference);
        TICK_AND_FOLLOW(rig, bytes);
        QCOMPARE(*rig.markerPose(), reference);
    }
}

// Each command byte reaches the device through a write call of its own.
void TrackingTest::commandsAreSingleBytes()
{
    class Recorder : public QIODevice
    {
    public:
        QByteArrayList writes;

    protected:
        qint64 readData(char *, qint64) override { return -1; }
        qint64 writeData(const char *data, qint64 size) override
        {
            writes << QByteArray(data, int(size));
            return size;
        }
    };

    Rig rig;
    QVERIFY(rig.ok);
    rig.load({"22222", "25502", "20502", "20002", "22222"});
    QVERIFY(rig.placeAnt(2, 2));
    Recorder recorder;
    QVERIFY(recorder.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    rig.w.setCommandDevice(&recorder);
    QMetaObject::invokeMethod(&rig.w, "rastreo"); // left into (1, 2)
    QMetaObject::invokeMethod(&rig.w, "rastreo"); // left into (1, 1)
    QMetaObject::invokeMethod(&rig.w, "rastreo"); // blocked: turn right
    QMetaObject::invokeMethod(&rig.w, "on_OffB_clicked");
    QCOMPARE(recorder.writes, (QByteArrayList{"1", "3", "1", "3", "2", "0"}));
}

// The start button drives the walk from the track timer; placing a new marker while it runs
// restarts the walk from there, heading east; the stop button ends it and tells the robot.
void TrackingTest::trackingButtons()
{
    Rig rig;
    QVERIFY(rig.ok);
    rig.load(grid(9));
    QVERIFY(rig.placeAnt(4, 4));
    rig.button("pushButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(rig.commands.data(), QByteArray("2"), 5000);

    QVERIFY(rig.placeAnt(6, 2));
    rig.takeBytes();
    QTRY_VERIFY_WITH_TIMEOUT(rig.commands.data().size() > 1, 5000);
    QCOMPARE(rig.takeBytes(), QByteArray("2"));
    QCOMPARE(rig.markerPose(), (std::optional<Pose>(Pose{6, 2, veltrane::South})));

    rig.button("OffB")->click();
    QCOMPARE(rig.takeBytes(), QByteArray("0"));
    QTest::qWait(1500);
    QCOMPARE(rig.takeBytes(), QByteArray()); // no tick after the stop
    QCOMPARE(rig.markerPose(), (std::optional<Pose>(Pose{6, 2, veltrane::South})));
}

void TrackingTest::offButtonSendsStopEachTime()
{
    Rig rig;
    QVERIFY(rig.ok);
    rig.button("OffB")->click();
    rig.button("OffB")->click();
    QCOMPARE(rig.commands.data(), QByteArray("00"));
    QCOMPARE(rig.robot.consume(rig.commands.data()), 0);
    QCOMPARE(rig.robot.stopCount(), 2);
}

// Without an adapter discovery fails inside the constructor: the list stays empty, the status
// bar says why, and the stop command is lost without a complaint on the terminal.
void TrackingTest::discoveryFailsQuietly()
{
    if (!QBluetoothLocalDevice::allDevices().isEmpty())
        QSKIP("this machine has a Bluetooth adapter");
    const MessageLog log;
    MainWindow w;
    auto *list = w.findChild<QListWidget *>(QStringLiteral("ListaV"));
    QCOMPARE(list->count(), 0);
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("No Bluetooth adapter found: the robot cannot be reached"));

    QMetaObject::invokeMethod(&w, "on_OffB_clicked");
    QMetaObject::invokeMethod(&w, "on_pushButton_clicked");
    QVERIFY2(w.statusBar()->currentMessage().contains("commands are not being sent"),
             qPrintable(w.statusBar()->currentMessage()));
    QMetaObject::invokeMethod(&w, "on_OffB_clicked");
    QCOMPARE(MessageLog::warnings(), QStringList());
}

void TrackingTest::discoveredDevicesAreListed()
{
    Rig rig;
    QVERIFY(rig.ok);
    auto *list = rig.w.findChild<QListWidget *>(QStringLiteral("ListaV"));
    const int before = list->count();
    const QBluetoothDeviceInfo robot(QBluetoothAddress(QStringLiteral("98:D3:31:F5:1A:2B")), QStringLiteral("HC-05"), 0);
    const QBluetoothDeviceInfo phone(QBluetoothAddress(QStringLiteral("00:1A:7D:DA:71:13")), QStringLiteral("phone"), 0);

    QTest::ignoreMessage(QtDebugMsg, "Found new device: HC-05 (98:D3:31:F5:1A:2B)");
    QTest::ignoreMessage(QtDebugMsg, "Found new device: phone (00:1A:7D:DA:71:13)");
    QTest::ignoreMessage(QtDebugMsg, "Found new device: HC-05 (98:D3:31:F5:1A:2B)");
    for (const QBluetoothDeviceInfo &device : {robot, phone, robot})
        QVERIFY(QMetaObject::invokeMethod(&rig.w, "deviceDiscovered", Q_ARG(QBluetoothDeviceInfo, device)));

    QCOMPARE(list->count(), before + 3);
    QCOMPARE(list->item(before)->text(), QStringLiteral("98:D3:31:F5:1A:2B"));
    QCOMPARE(list->item(before + 1)->text(), QStringLiteral("00:1A:7D:DA:71:13"));
    QCOMPARE(list->item(before + 2)->text(), QStringLiteral("98:D3:31:F5:1A:2B"));
}

// Each click on an entry appends it again and makes a connection request; here, with no
// adapter, the request fails at once and the walk's bytes to the socket are lost.
void TrackingTest::listClicksConnectAndRepeatTheEntry()
{
    Rig rig;
    QVERIFY(rig.ok);
    auto *list = rig.w.findChild<QListWidget *>(QStringLiteral("ListaV"));
    const QBluetoothDeviceInfo robot(QBluetoothAddress(QStringLiteral("98:D3:31:F5:1A:2B")), QStringLiteral("HC-05"), 0);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Found new device"));
    QMetaObject::invokeMethod(&rig.w, "deviceDiscovered", Q_ARG(QBluetoothDeviceInfo, robot));
    const int before = list->count();
    QListWidgetItem *entry = list->item(before - 1);

    for (int click = 0; click < 3; ++click) {
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^--> "));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(entry).center());
    }
    QCOMPARE(list->count(), before + 3);
    for (int k = before; k < before + 3; ++k)
        QCOMPARE(list->item(k)->text(), QStringLiteral("98:D3:31:F5:1A:2B"));

    if (!QBluetoothLocalDevice::allDevices().isEmpty())
        QSKIP("this machine has a Bluetooth adapter: the socket may really connect");
    QTRY_VERIFY2(rig.w.statusBar()->currentMessage().startsWith("No connection to HC-05 (98:D3:31:F5:1A:2B)"),
                 qPrintable(rig.w.statusBar()->currentMessage()));
    rig.w.setCommandDevice(nullptr); // back to the Bluetooth socket
    rig.load(grid(6));
    QVERIFY(rig.placeAnt(2, 2));
    const MessageLog log;
    QMetaObject::invokeMethod(&rig.w, "rastreo");
    QCOMPARE(rig.takeBytes(), QByteArray());
    QCOMPARE(rig.markerPose(), (std::optional<Pose>(Pose{2, 2, veltrane::South})));
    QCOMPARE(MessageLog::warnings(), QStringList());
}

// The window does not own the command device: once it is destroyed the commands go to the
// socket again, which here is not connected.
void TrackingTest::destroyedCommandDeviceFallsBackToTheSocket()
{
    if (!QBluetoothLocalDevice::allDevices().isEmpty())
        QSKIP("this machine has a Bluetooth adapter: the socket may really connect");
    Rig rig;
    QVERIFY(rig.ok);
    rig.load(grid(6));
    QVERIFY(rig.placeAnt(2, 2));
    auto device = std::make_unique<QBuffer>();
    QVERIFY(device->open(QIODevice::WriteOnly));
    rig.w.setCommandDevice(device.get());
    QMetaObject::invokeMethod(&rig.w, "on_pushButton_clicked");
    QVERIFY(!rig.w.statusBar()->currentMessage().contains("not being sent"));
    QMetaObject::invokeMethod(&rig.w, "rastreo");
    QCOMPARE(device->data(), QByteArray("2"));

    device.reset();
    const MessageLog log;
    QMetaObject::invokeMethod(&rig.w, "rastreo");
    QMetaObject::invokeMethod(&rig.w, "on_OffB_clicked");
    QMetaObject::invokeMethod(&rig.w, "on_pushButton_clicked");
    QVERIFY2(rig.w.statusBar()->currentMessage().contains("commands are not being sent"),
             qPrintable(rig.w.statusBar()->currentMessage()));
    QCOMPARE(rig.markerPose(), (std::optional<Pose>(Pose{2, 2, veltrane::West})));
    QCOMPARE(MessageLog::warnings(), QStringList());
}

void TrackingTest::placementSaysWhereTheAntStands_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("message");
    QTest::newRow("network cell") << 2 << 2 << "Ant at row 2, column 2, heading east: on the network.";
    QTest::newRow("free space") << 3 << 3 << "Ant at row 3, column 3, heading east: not on the network (state Q0)";
    QTest::newRow("wall") << 0 << 4 << "Ant at row 0, column 4, heading east: not on the network (state Q2)";
    QTest::newRow("source") << 3 << 1 << "Ant at row 3, column 1, heading east: not on the network (state Q1)";
}

void TrackingTest::placementSaysWhereTheAntStands()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, message);
    Rig rig;
    QVERIFY(rig.ok);
    rig.load({"22222", "25502", "20502", "21002", "22222"});
    rig.setAntMode(true);
    rig.clickCell(row, column);
    QCOMPARE(rig.markerPose(), (std::optional<Pose>(Pose{row, column, veltrane::East})));
    const QString shown = rig.w.statusBar()->currentMessage();
    QVERIFY2(shown.startsWith(message), qPrintable(shown));

    rig.pressAt(QPointF(-50, 10)); // outside: the marker goes, and the status bar says none was placed
    QVERIFY(rig.markers().isEmpty());
    QVERIFY2(rig.w.statusBar()->currentMessage().startsWith("No ant placed"),
             qPrintable(rig.w.statusBar()->currentMessage()));
}

QTEST_MAIN(TrackingTest)
#include "tst_tracking.moc"
