/*
 * Checks two geometry routines: cellsAlong, which turns a segment into a chain of cells, and
 * connectedArea, which collects the cells reachable from a start. Points go in as x and y, column
 * first, while a Cell holds the row first, so the expectations swap the two. The walk is tested by
 * properties that a right chain must have, the clipping by exact lists, and the area by counts on
 * a small drawn map.
 */
#include "strokegeometry.h"

#include <QtTest>

#include <cmath>
#include <set>

using veltrane::Cell;

// A data column can hold only types known to Qt's meta-type system, so the vector has to be
// declared before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(std::vector<Cell>)

class StrokeGeometryTest : public QObject
{
    Q_OBJECT

private slots:
    void walksSideBySide_data();
    void walksSideBySide();
    void clipsToTheLattice_data();
    void clipsToTheLattice();
    void fillsOneConnectedArea();
};

void StrokeGeometryTest::walksSideBySide_data()
{
    QTest::addColumn<double>("ax");
    QTest::addColumn<double>("ay");
    QTest::addColumn<double>("bx");
    QTest::addColumn<double>("by");
    QTest::newRow("shallow") << 0.5 << 0.5 << 30.5 << 7.2;
    QTest::newRow("steep, backwards") << 20.9 << 39.1 << 3.3 << 0.2;
    QTest::newRow("exact diagonal through corners") << 1.0 << 1.0 << 25.0 << 25.0;
    QTest::newRow("along a grid line") << 4.0 << 2.5 << 4.0 << 19.5;
    // Both ends lie in cell (7, 7). As no cell may come twice, the chain must be that single cell.
    QTest::newRow("within one cell") << 7.1 << 7.2 << 7.9 << 7.8;
    QTest::newRow("long, nearly flat") << 0.01 << 10.49 << 39.99 << 10.51;
}

// Every cell shares a side with the one before, the walk ends in the end cell, each cell comes
// once, and every cell lies on the segment (its square is within reach of the line).
void StrokeGeometryTest::walksSideBySide()
{
    QFETCH(double, ax);
    QFETCH(double, ay);
    QFETCH(double, bx);
    QFETCH(double, by);
    const int n = 40;
    const std::vector<Cell> cells = veltrane::cellsAlong(ax, ay, bx, by, n);
    QVERIFY(!cells.empty());
    QCOMPARE(cells.front(), (Cell{int(std::floor(ay)), int(std::floor(ax))}));
    QCOMPARE(cells.back(), (Cell{int(std::floor(by)), int(std::floor(bx))}));
    std::set<std::pair<int, int>> seen;
    const double len = std::hypot(bx - ax, by - ay);
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const Cell c = cells[k];
        QVERIFY(seen.insert({c.row, c.column}).second);
        if (k > 0)
            QCOMPARE(std::abs(c.row - cells[k - 1].row) + std::abs(c.column - cells[k - 1].column), 1);
        // The division below needs a segment of some length.
        if (len > 0) {
            // Distance from the cell's centre to the line: at most half a diagonal.
            const double d = std::abs((by - ay) * (c.column + 0.5 - ax) - (bx - ax) * (c.row + 0.5 - ay)) / len;
            // The small margin is for rounding where the bound is met exactly. On the diagonal
            // from (1, 1) to (25, 25), cell (1, 2) gives 24 / 33.94 = 0.7071, just half a
            // diagonal.
            QVERIFY2(d <= std::sqrt(0.5) + 1e-9, qPrintable(QString("cell %1,%2 off the line").arg(c.row).arg(c.column)));
        }
    }
}

void StrokeGeometryTest::clipsToTheLattice_data()
{
    QTest::addColumn<double>("ax");
    QTest::addColumn<double>("ay");
    QTest::addColumn<double>("bx");
    QTest::addColumn<double>("by");
    QTest::addColumn<std::vector<Cell>>("expected");
    QTest::newRow("entirely outside") << -5.0 << -5.0 << -1.0 << 3.0 << std::vector<Cell>{};
    // The segment is a thousand million cells long, yet only the two cells inside the lattice of 4
    // may come back, in the order of the walk.
    QTest::newRow("from far left into row 2") << -1e9 << 2.5 << 1.5 << 2.5 << std::vector<Cell>{{2, 0}, {2, 1}};
    QTest::newRow("across, out both sides") << 1.5 << -3.0 << 1.5 << 9.0
                                            << std::vector<Cell>{{0, 1}, {1, 1}, {2, 1}, {3, 1}};
    QTest::newRow("not a number") << qQNaN() << 1.0 << 2.0 << 2.0 << std::vector<Cell>{};
}

void StrokeGeometryTest::clipsToTheLattice()
{
    QFETCH(double, ax);
    QFETCH(double, ay);
    QFETCH(double, bx);
    QFETCH(double, by);
    QFETCH(std::vector<Cell>, expected);
    QVERIFY(veltrane::cellsAlong(ax, ay, bx, by, 4) == expected);
}

void StrokeGeometryTest::fillsOneConnectedArea()
{
    // '#' walls, '.' open; the cell at (2, 3) touches the open cells below it only at corners.
    const char *rows[] = {
        "..#...",
        "..###.",
        "###.#.",
        "...#..",
        "......",
        "......",
    };
    // The function does not check its range, so connectedArea must test a cell against the
    // dimension before it asks. The start (6, 0) below depends on that.
    auto open = [&](int i, int j) { return rows[i][j] == '.'; };
    QCOMPARE(int(veltrane::connectedArea({0, 0}, 6, open).size()), 4);
    const auto rest = veltrane::connectedArea({5, 5}, 6, open);
    // Rows 5 and 4 give 12 cells, row 3 gives 5, and the right-hand column leads up through rows 2
    // and 1 to the three cells of row 0: 22.
    QCOMPARE(int(rest.size()), 22);
    for (const Cell &c : rest)
        QVERIFY(open(c.row, c.column) && !(c == Cell{2, 3}));
    QCOMPARE(int(veltrane::connectedArea({2, 3}, 6, open).size()), 1);
    QVERIFY(veltrane::connectedArea({0, 2}, 6, open).empty()); // a wall is not fillable
    QVERIFY(veltrane::connectedArea({6, 0}, 6, open).empty()); // outside
}

QTEST_APPLESS_MAIN(StrokeGeometryTest)
#include "tst_strokegeometry.moc"
