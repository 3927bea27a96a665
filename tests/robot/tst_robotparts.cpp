/*
 * Tests the parts around the robot one at a time, without the main window: the ant marker, the
 * choice of cell for a mouse press, the sending of command bytes and the simulated robot that
 * obeys them. Markers are drawn into images and checked by pixel, and press placement is compared
 * with fixed rows and with a slow scan of the lattice. Commands go to a device that records each
 * write call, and finally through a socket pair into the robot, whose pose shows that they arrived
 * in order.
 */
#include "antplacement.h"
#include "commandlink.h"
#include "hormiga.h"
#include "simulatedrobot.h"

#include "messagelog.h"

#include <QBuffer>
#include <QGraphicsScene>
#include <QImage>
#include <QLocalSocket>
#include <QPainter>
#include <QPen>
#include <QtTest>

#include <cmath>
#include <limits>

#include <sys/socket.h>
#include <unistd.h>

using veltrane::SimulatedRobot;
using Pose = veltrane::SimulatedRobot::Pose;

// Lets Pose travel through QVariant, which the test data columns and QFETCH need. The macro has to
// stand at global scope, before the first use of Pose as a column type.
Q_DECLARE_METATYPE(Pose)

namespace {

// Keeps every write call apart, to see how the bytes were cut.
class RecordingDevice : public QIODevice
{
public:
    // One entry per writeData call, so two bytes sent together appear as one entry and not two.
    QList<QByteArray> writes;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // The bytes are copied because the pointer is only good during this call.
        writes << QByteArray(data, int(size));
        // Reporting the full size tells QIODevice that nothing is left to write.
        return size;
    }
};

// The press test as the main window's scan would run it, cell by cell in row order.
std::optional<veltrane::CellIndex> scanAllCells(double x, double y, int n, double s)
{
    // Truncation goes towards zero, so -0.5 becomes 0 and lands on the lattice's outer edge.
    const double X = std::trunc(x), Y = std::trunc(y);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // All four comparisons are strict, so a press on an edge belongs to no cell. With s =
            // 10, X = 20 fails X < 20 for column 1 and X > 20 for column 2.
            if (X > j * s && Y > i * s && X < (j + 1) * s && Y < (i + 1) * s)
                return veltrane::CellIndex{i, j};
        }
    }
    return std::nullopt;
}

// Draws the marker alone on black, with one image pixel per scene unit. The caller keeps ownership
// of the marker.
QImage render(Hormiga &ant, const QRectF &area)
{
    QGraphicsScene scene;
    scene.setBackgroundBrush(Qt::black);
    scene.addItem(&ant);
    QImage image(area.size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    scene.render(&painter, QRectF(QPointF(0, 0), area.size()), area);
    painter.end();
    // A scene deletes the items it still holds when it is destroyed, so the borrowed marker must
    // be taken out before the function returns.
    scene.removeItem(&ant);
    return image;
}

} // namespace

// Each test slot builds its own objects, so the tests do not depend on each other's order. A slot
// ending in _data supplies the rows for the slot of the same name.
class RobotPartsTest : public QObject
{
    Q_OBJECT

private slots:
    void markerOnCell_data();
    void markerOnCell();
    void markerIsAPlainItem();
    void markerDrawsAWhiteDisc();
    void markerSetsItsOwnPenAndBrush_data();
    void markerSetsItsOwnPenAndBrush();

    void pressPlacement_data();
    void pressPlacement();
    void pressPlacementMatchesTheCellScan();

    void commandsGoOneBytePerWrite();
    void commandsToAClosedOrMissingDeviceAreLost();

    void robotPose_data();
    void robotPose();
    void robotOverASocketPair();
};

void RobotPartsTest::markerOnCell_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<double>("cellSize");
    QTest::addColumn<QRectF>("rect");

    // The rectangle is x, y, width, height, so the column gives the first number: row 3, column 2
    // at size 10 starts at (20, 30).
    QTest::newRow("whole cell size") << 3 << 2 << 10.0 << QRectF(20, 30, 10, 10);
    QTest::newRow("origin") << 0 << 0 << 71.0 << QRectF(0, 0, 71, 71);
    // 2 * 7.5 = 15 stays, 3 * 7.5 = 22.5 becomes 22, and the side 7.5 becomes 7.
    QTest::newRow("fractional size truncates each value") << 3 << 2 << 7.5 << QRectF(15, 22, 7, 7);
    QTest::newRow("cell size 0") << 5 << 9 << 0.0 << QRectF(0, 0, 0, 0);
}

void RobotPartsTest::markerOnCell()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(double, cellSize);
    QFETCH(QRectF, rect);

    const auto ant = Hormiga::onCell(row, column, 3, cellSize);
    QCOMPARE(ant->getRow(), row);
    QCOMPARE(ant->getColumn(), column);
    QCOMPARE(ant->getDirection(), 3);
    QCOMPARE(ant->boundingRect(), rect);
}

void RobotPartsTest::markerIsAPlainItem()
{
    Hormiga ant;
    QCOMPARE(ant.parentItem(), nullptr);
    QCOMPARE(int(ant.flags()), 0);
    QCOMPARE(ant.zValue(), 0.0);
    QCOMPARE(ant.boundingRect(), QRectF());

    // Destroying a marker takes it out of its scene.
    QGraphicsScene scene;
    // Declared after the scene, so if a check fails and returns early the marker is destroyed
    // first and leaves the scene, which then has nothing to delete a second time.
    auto placed = Hormiga::onCell(1, 1, 1, 10);
    scene.addItem(placed.get());
    QCOMPARE(scene.items().size(), 1);
    placed.reset();
    QVERIFY(scene.items().isEmpty());
}

void RobotPartsTest::markerDrawsAWhiteDisc()
{
    const QRectF area(0, 0, 40, 40);
    QImage first;
    for (int heading = 1; heading <= 4; ++heading) {
        auto ant = Hormiga::onCell(1, 1, heading, 20);
        const QImage image = render(*ant, area);
        QCOMPARE(image.pixelColor(30, 30), QColor(Qt::white)); // centre of cell (1, 1)
        // Cell (1, 1) spans 20 to 40, so the disc has radius 10 around (30, 30). This pixel lies
        // about 12 units from the centre, outside the disc but inside the cell.
        QCOMPARE(image.pixelColor(21, 21), QColor(Qt::black)); // corner of the square, outside the disc
        QCOMPARE(image.pixelColor(10, 10), QColor(Qt::black)); // another cell
        if (heading == 1)
            first = image;
        else
            QCOMPARE(image, first); // the heading is not drawn
    }
}

void RobotPartsTest::markerSetsItsOwnPenAndBrush_data()
{
    QTest::addColumn<QPen>("pen");
    QTest::addColumn<QBrush>("brush");
    QTest::newRow("a fresh painter") << QPen() << QBrush();
    QTest::newRow("thick green pen, red brush") << QPen(Qt::green, 5) << QBrush(Qt::red);
    QTest::newRow("no pen, dense pattern") << QPen(Qt::NoPen) << QBrush(Qt::blue, Qt::Dense4Pattern);
}

// The marker draws the same disc whatever an item before it left in the painter, and leaves
// the painter's pen and brush as it found them for whatever is drawn next.
void RobotPartsTest::markerSetsItsOwnPenAndBrush()
{
    QFETCH(QPen, pen);
    QFETCH(QBrush, brush);
    const auto ant = Hormiga::onCell(1, 1, 1, 20);
    auto draw = [&](const QPen &before, const QBrush &brushBefore, QPen *penAfter, QBrush *brushAfter) {
        QImage image(40, 40, QImage::Format_RGB32);
        // Grey differs from both the black outline and the white fill, so untouched pixels cannot
        // pass for drawn ones.
        image.fill(Qt::gray);
        QPainter painter(&image);
        painter.setPen(before);
        painter.setBrush(brushBefore);
        // Calling paint() directly leaves the painter's state readable afterwards. The option and
        // widget are null, so paint() must not depend on either.
        ant->paint(&painter, nullptr, nullptr);
        *penAfter = painter.pen();
        *brushAfter = painter.brush();
        return image;
    };
    QPen penAfter;
    QBrush brushAfter;
    const QImage reference = draw(QPen(), QBrush(), &penAfter, &brushAfter);
    QCOMPARE(reference.pixelColor(30, 30), QColor(Qt::white));
    QCOMPARE(reference.pixelColor(30, 20), QColor(Qt::black)); // the outline at the top of the disc
    // This call overwrites penAfter and brushAfter, so the checks below concern the painter that
    // started with the row's own pen and brush.
    const QImage image = draw(pen, brush, &penAfter, &brushAfter);
    QCOMPARE(image, reference);
    QCOMPARE(penAfter, pen);
    QCOMPARE(brushAfter, brush);
}

void RobotPartsTest::pressPlacement_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("cellSize");
    QTest::addColumn<int>("row"); // -1: no cell
    QTest::addColumn<int>("column");

    // 25.7 truncates to 25, between 20 and 30, giving column 2; 34.2 truncates to 34, giving row
    // 3.
    QTest::newRow("inside a cell") << 25.7 << 34.2 << 5 << 10.0 << 3 << 2;
    QTest::newRow("x truncates onto a left edge") << 20.9 << 34.2 << 5 << 10.0 << -1 << -1;
    QTest::newRow("y truncates onto a top edge") << 25.0 << 30.99 << 5 << 10.0 << -1 << -1;
    QTest::newRow("just past the left edge") << 21.0 << 31.0 << 5 << 10.0 << 3 << 2;
    QTest::newRow("just before the right edge") << 29.99 << 39.99 << 5 << 10.0 << 3 << 2;
    QTest::newRow("first cell") << 1.5 << 1.5 << 5 << 10.0 << 0 << 0;
    QTest::newRow("last cell") << 49.5 << 49.5 << 5 << 10.0 << 4 << 4;
    // 50.5 truncates to 50, the outer right edge of five cells of size 10, which is no longer
    // inside the last one.
    QTest::newRow("past the last cell") << 50.5 << 5.0 << 5 << 10.0 << -1 << -1;
    QTest::newRow("negative, truncates to 0") << -0.5 << 5.0 << 5 << 10.0 << -1 << -1;
    QTest::newRow("negative y") << 5.0 << -3.7 << 5 << 10.0 << -1 << -1;
    // With size 2.5, x becomes 6, between 5 and 7.5, giving column 2; y becomes 3, between 2.5 and
    // 5, giving row 1.
    QTest::newRow("fractional cell size") << 6.3 << 3.9 << 4 << 2.5 << 1 << 2;
    // Every whole number is a multiple of 0.5, so a truncated press always falls on an edge.
    QTest::newRow("cell size below 1 hits nothing") << 3.7 << 3.7 << 10 << 0.5 << -1 << -1;
    QTest::newRow("cell size 0") << 0.5 << 0.5 << 600 << 0.0 << -1 << -1;
    QTest::newRow("empty lattice") << 5.0 << 5.0 << 0 << 10.0 << -1 << -1;
    QTest::newRow("NaN") << std::nan("") << 5.0 << 5 << 10.0 << -1 << -1;
    // This value does not fit in an int, so a cell index computed from it must be range-checked
    // before conversion.
    QTest::newRow("huge") << 1e300 << 5.0 << 5 << 10.0 << -1 << -1;
}

void RobotPartsTest::pressPlacement()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(int, n);
    QFETCH(double, cellSize);
    QFETCH(int, row);
    QFETCH(int, column);

    const auto hit = veltrane::antCellAt(x, y, n, cellSize);
    // A row of -1 in the data means that no cell is expected; the optional is read only when it
    // holds one.
    QCOMPARE(hit.has_value(), row >= 0);
    if (hit) {
        QCOMPARE(hit->row, row);
        QCOMPARE(hit->column, column);
    }
}

// The placement tests rows and columns apart; over a grid of presses that must agree
// with the cell-by-cell scan, edges, fractions and the outside included.
void RobotPartsTest::pressPlacementMatchesTheCellScan()
{
    // At size 1 every truncated press lies on an edge, so both methods must find nothing. 7.0 /
    // 3.0 has no exact binary form, which brings rounding into the edge comparisons.
    for (double s : {1.0, 2.0, 2.5, 7.0 / 3.0, 10.0}) {
        const int n = 6;
        // Steps of 0.75 are exact in binary, so the grid meets whole numbers such as 0 and 3
        // precisely, and it runs past the lattice on both sides.
        for (double y = -2.25; y < n * s + 2; y += 0.75) {
            for (double x = -2.25; x < n * s + 2; x += 0.75) {
                const auto fast = veltrane::antCellAt(x, y, n, s);
                const auto slow = scanAllCells(x, y, n, s);
                QCOMPARE(fast.has_value(), slow.has_value());
                if (fast) {
                    QCOMPARE(fast->row, slow->row);
                    QCOMPARE(fast->column, slow->column);
                }
            }
        }
    }
}

void RobotPartsTest::commandsGoOneBytePerWrite()
{
    RecordingDevice device;
    QVERIFY(device.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    veltrane::sendCommands(&device, "13");
    veltrane::sendCommands(&device, "");
    veltrane::sendCommands(&device, "2");
    // "13" gives two writes and the empty string none. The extra parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    QCOMPARE(device.writes, (QList<QByteArray>{"1", "3", "2"}));
}

// A link that is not open for writing loses the bytes without a write call, so Qt has
// nothing to complain about on the terminal.
void RobotPartsTest::commandsToAClosedOrMissingDeviceAreLost()
{
    // Has to exist before the first send: its constructor empties the shared warning list and
    // starts the recording.
    const MessageLog log;
    veltrane::sendCommands(nullptr, "13");

    RecordingDevice closed;
    veltrane::sendCommands(&closed, "13");
    RecordingDevice readOnly;
    QVERIFY(readOnly.open(QIODevice::ReadOnly));
    veltrane::sendCommands(&readOnly, "2");
    QVERIFY(closed.writes.isEmpty());
    QVERIFY(readOnly.writes.isEmpty());

    // The same device is reopened for writing. Finding only "0" afterwards shows that the earlier
    // "2" was dropped and not held back for later delivery.
    readOnly.close();
    QVERIFY(readOnly.open(QIODevice::WriteOnly));
    veltrane::sendCommands(&readOnly, "0");
    QCOMPARE(readOnly.writes, QList<QByteArray>{"0"});
    QCOMPARE(MessageLog::warnings(), QStringList());
}

void RobotPartsTest::robotPose_data()
{
    QTest::addColumn<Pose>("start");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Pose>("end");
    QTest::addColumn<int>("rejected");
    QTest::addColumn<bool>("stopped");

    // A pose is row, column, heading, with headings 1 east, 2 north, 3 west and 4 south. Rows grow
    // downwards, so a step north lowers the row.
    const Pose origin{5, 5, 1};
    QTest::newRow("nothing") << origin << QByteArray() << origin << 0 << false;
    QTest::newRow("forward east") << origin << QByteArray("3") << Pose{5, 6, 1} << 0 << false;
    QTest::newRow("forward north") << Pose{5, 5, 2} << QByteArray("3") << Pose{4, 5, 2} << 0 << false;
    QTest::newRow("forward west") << Pose{5, 5, 3} << QByteArray("3") << Pose{5, 4, 3} << 0 << false;
    QTest::newRow("forward south") << Pose{5, 5, 4} << QByteArray("3") << Pose{6, 5, 4} << 0 << false;
    QTest::newRow("left then forward") << origin << QByteArray("13") << Pose{4, 5, 2} << 0 << false;
    // A left turn raises the heading by one and a right turn lowers it, wrapping between 4 and 1.
    QTest::newRow("left wraps south to east") << Pose{5, 5, 4} << QByteArray("1") << Pose{5, 5, 1} << 0 << false;
    QTest::newRow("right wraps east to south") << origin << QByteArray("2") << Pose{5, 5, 4} << 0 << false;
    QTest::newRow("four lefts") << origin << QByteArray("1111") << origin << 0 << false;
    QTest::newRow("a square to the right") << origin << QByteArray("32323232") << origin << 0 << false;
    // The robot knows no lattice bounds, so its row may become negative.
    QTest::newRow("walk off the grid") << Pose{0, 0, 2} << QByteArray("33") << Pose{-2, 0, 2} << 0 << false;
    QTest::newRow("stop") << origin << QByteArray("0") << origin << 0 << true;
    QTest::newRow("move then stop") << origin << QByteArray("30") << Pose{5, 6, 1} << 0 << true;
    // A later move clears the stopped state, though the stop is still counted.
    QTest::newRow("stop then move") << origin << QByteArray("03") << Pose{5, 6, 1} << 0 << false;
    // The literal is split so that the 3 is not read as part of the octal escape, and the length 5
    // is given because the bytes contain a NUL. The first four are rejected, including '4', which
    // is a heading but no command; the final 3 still moves the robot.
    QTest::newRow("bytes that are no command")
        << origin << QByteArray("x4\n\0" "3", 5) << Pose{5, 6, 1} << 4 << false;
}

void RobotPartsTest::robotPose()
{
    QFETCH(Pose, start);
    QFETCH(QByteArray, bytes);
    QFETCH(int, rejected);

    SimulatedRobot robot(start);
    // The robot is new, so the number rejected by this one call must equal its running total
    // below.
    QCOMPARE(robot.consume(bytes), rejected);
    QTEST(robot.pose(), "end");
    QTEST(robot.isStopped(), "stopped");
    QCOMPARE(robot.rejectedCount(), rejected);
    QCOMPARE(robot.stopCount(), bytes.count('0'));
    // Rejected bytes are kept in the record as well.
    QCOMPARE(robot.received(), bytes);
}

// The commands cross a real byte stream and arrive whole and in order.
void RobotPartsTest::robotOverASocketPair()
{
    int fds[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    QLocalSocket app, robotEnd;
    // Each QLocalSocket takes over its descriptor and closes it, so the test must not close them
    // itself.
    QVERIFY(app.setSocketDescriptor(fds[0]));
    QVERIFY(robotEnd.setSocketDescriptor(fds[1]));

    const QByteArray stream = "3132133202";
    for (int k = 0; k < stream.size(); ++k) {
        const char one[2] = {stream[k], '\0'};
        veltrane::sendCommands(&app, one);
    }
    // waitForBytesWritten() returns false when nothing is pending, so an already empty buffer has
    // to count as success too.
    QVERIFY(app.waitForBytesWritten(5000) || app.bytesToWrite() == 0);

    SimulatedRobot robot(Pose{2, 2, 1});
    // A stream may deliver the bytes in pieces of any size, so reading goes on until all have
    // arrived or nothing comes for five seconds. The comparison below then reports a short
    // delivery.
    while (robot.received().size() < stream.size() && robotEnd.waitForReadyRead(5000))
        robot.consumeAvailable(robotEnd);
    QCOMPARE(robot.received(), stream);
    // 3: (2,3) E; 1: N; 3: (1,3); 2: E; 1: N; 3: (0,3); 3: (-1,3); 2: E; 0: stop; 2: S.
    QCOMPARE(robot.pose(), (Pose{-1, 3, 4}));
    QCOMPARE(robot.stopCount(), 1);
}

QTEST_MAIN(RobotPartsTest)
#include "tst_robotparts.moc"
