/*
 * Checks walkStep() against tables of small hand-drawn lattices. Each data function fills rows
 * holding a starting place, a heading and the expected result, and Qt Test then runs the matching
 * test function once per row. The tables fix these rules: the left neighbour is tried first, then
 * the one ahead, and if neither is on the network the ant turns right on the spot. Headings run 1
 * east, 2 north, 3 west, 4 south, with row numbers growing southwards.
 */
#include "walk.h"

#include <QStringList>
#include <QtTest>

using veltrane::Lattice;
using veltrane::WalkOutcome;
using veltrane::walkStep;

// Lets a WalkOutcome travel through the QVariant-based test tables; addColumn<WalkOutcome>() needs
// it, and it has to stand outside any namespace.
Q_DECLARE_METATYPE(WalkOutcome)

namespace {

// A lattice drawn as rows of digits, one state code per cell.
Lattice latticeOf(const QStringList &rows)
{
    // The row count alone sets the size, so a picture must be square: a longer row would make the
    // loop below write past the last column.
    Lattice lattice(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        for (int j = 0; j < rows[i].size(); ++j)
            lattice.setState(i, j, rows[i][j].digitValue());
    }
    return lattice;
}

// 5 x 5, all free space, with the listed cells set to code.
QStringList open5(std::initializer_list<std::pair<int, int>> cells, char code = '5')
{
    QStringList rows;
    for (int i = 0; i < 5; ++i)
        rows << QStringLiteral("00000");
    // Pairs are row, then column, both 0 to 4: {1, 2} with the default code turns row 1 into
    // "00500".
    for (auto [i, j] : cells)
        rows[i][j] = QLatin1Char(code);
    return rows;
}

} // namespace

// Qt Test finds the slots through the meta-object, which is why the moc output is included at the
// end of this source file.
class WalkTest : public QObject
{
    Q_OBJECT

private slots:
    void step_data();
    void step();
    void neighboursBeyondTheLattice_data();
    void neighboursBeyondTheLattice();
};

void WalkTest::step_data()
{
    // The values streamed into every row below must follow this column order and match these types
    // exactly, hence the explicit QByteArray around the commands.
    QTest::addColumn<QStringList>("picture");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("heading");
    QTest::addColumn<WalkOutcome>("outcome");
    QTest::addColumn<int>("newRow");
    QTest::addColumn<int>("newColumn");
    QTest::addColumn<int>("newHeading");
    QTest::addColumn<QByteArray>("commands");

    const auto L = WalkOutcome::LeftAndAdvance;
    const auto A = WalkOutcome::Advance;
    const auto R = WalkOutcome::TurnRight;
    const auto N = WalkOutcome::None;

    // The ant stands on (2, 2) unless a row says otherwise.
    QTest::newRow("east, left open") << open5({{1, 2}}) << 2 << 2 << 1 << L << 1 << 2 << 2 << QByteArray("13");
    QTest::newRow("north, left open") << open5({{2, 1}}) << 2 << 2 << 2 << L << 2 << 1 << 3 << QByteArray("13");
    QTest::newRow("west, left open") << open5({{3, 2}}) << 2 << 2 << 3 << L << 3 << 2 << 4 << QByteArray("13");
    // A left turn adds one to the heading, and 4 wraps to 1. Facing south, left is east, so the
    // ant moves from (2, 2) to (2, 3).
    QTest::newRow("south, left open (wraps to east)")
        << open5({{2, 3}}) << 2 << 2 << 4 << L << 2 << 3 << 1 << QByteArray("13");

    QTest::newRow("east, ahead open") << open5({{2, 3}}) << 2 << 2 << 1 << A << 2 << 3 << 1 << QByteArray("3");
    QTest::newRow("north, ahead open") << open5({{1, 2}}) << 2 << 2 << 2 << A << 1 << 2 << 2 << QByteArray("3");
    QTest::newRow("west, ahead open") << open5({{2, 1}}) << 2 << 2 << 3 << A << 2 << 1 << 3 << QByteArray("3");
    QTest::newRow("south, ahead open") << open5({{3, 2}}) << 2 << 2 << 4 << A << 3 << 2 << 4 << QByteArray("3");

    // Behind and to the right lie network cells: the walk never looks there.
    QTest::newRow("east, blocked (wraps to south)")
        << open5({{2, 1}, {3, 2}}) << 2 << 2 << 1 << R << 2 << 2 << 4 << QByteArray("2");
    // A right turn takes one off the heading, here 2 to 1, and 1 wraps to 4 in the row above; the
    // place stays the same.
    QTest::newRow("north, blocked (wraps to east)")
        << open5({{3, 2}, {2, 3}}) << 2 << 2 << 2 << R << 2 << 2 << 1 << QByteArray("2");
    QTest::newRow("west, blocked") << open5({{2, 3}, {1, 2}}) << 2 << 2 << 3 << R << 2 << 2 << 2 << QByteArray("2");
    QTest::newRow("south, blocked") << open5({{1, 2}, {2, 1}}) << 2 << 2 << 4 << R << 2 << 2 << 3 << QByteArray("2");

    QTest::newRow("left beats ahead") << open5({{1, 2}, {2, 3}}) << 2 << 2 << 1 << L << 1 << 2 << 2 << QByteArray("13");
    // The cell under the ant has no say: only neighbours can make it advance.
    QTest::newRow("own cell on the network, no neighbour")
        << open5({{2, 2}}) << 2 << 2 << 1 << R << 2 << 2 << 4 << QByteArray("2");

    // Which codes count as network: Q3, Q5, Q6, Q8 and nothing else.
    QTest::newRow("left is Q3") << open5({{1, 2}}, '3') << 2 << 2 << 1 << L << 1 << 2 << 2 << QByteArray("13");
    QTest::newRow("left is Q6") << open5({{1, 2}}, '6') << 2 << 2 << 1 << L << 1 << 2 << 2 << QByteArray("13");
    QTest::newRow("ahead is Q8") << open5({{2, 3}}, '8') << 2 << 2 << 1 << A << 2 << 3 << 1 << QByteArray("3");
    for (char code : {'0', '1', '2', '4', '7', '9'}) {
        const QByteArray name = QByteArray("left and ahead are Q") + code;
        QTest::newRow(name.constData()) << open5({{1, 2}, {2, 3}}, code) << 2 << 2 << 1 << R << 2 << 2 << 4
                                        << QByteArray("2");
    }

    // The border: a neighbour beyond the edge is off the network, even where a row-major
    // array would wrap onto a network cell of the next or previous row.
    QTest::newRow("east edge, cells of the next row on")
        << QStringList{"00000", "00000", "00000", "55000", "00000"} << 2 << 4 << 1 << R << 2 << 4 << 4
        << QByteArray("2");
    // Ahead is (2, -1), which as a flat index would be 2 * 5 - 1 = 9, the network cell (1, 4).
    QTest::newRow("west edge, cells of the previous row on")
        << QStringList{"00000", "00005", "00005", "00000", "00000"} << 2 << 0 << 3 << R << 2 << 0 << 2
        << QByteArray("2");
    // Left is (-1, 0), beyond the top edge, so the choice must fall through to the cell ahead.
    QTest::newRow("top-left corner heading east, ahead open")
        << QStringList{"05000", "00000", "00000", "00000", "00000"} << 0 << 0 << 1 << A << 0 << 1 << 1
        << QByteArray("3");
    QTest::newRow("bottom edge heading south, left open")
        << QStringList{"00000", "00000", "00000", "00000", "00500"} << 4 << 1 << 4 << L << 4 << 2 << 1
        << QByteArray("13");

    // All four neighbours are on the network, so only the heading, just outside 1 to 4 or
    // negative, can stop the step; place and heading must come back unchanged.
    for (int bad : {0, 5, -1}) {
        const QByteArray name = "heading " + QByteArray::number(bad);
        QTest::newRow(name.constData()) << open5({{1, 2}, {2, 3}, {2, 1}, {3, 2}}) << 2 << 2 << bad << N << 2 << 2 << bad
                                        << QByteArray();
    }
}

void WalkTest::step()
{
    // Each fetch declares a local variable, whose name and type must match a column of the data
    // function.
    QFETCH(QStringList, picture);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, heading);

    const Lattice lattice = latticeOf(picture);
    const veltrane::WalkStep s = walkStep(lattice, row, column, heading);
    // QTEST compares with the named column of the current row and leaves the function at the first
    // mismatch, so later fields then go unchecked.
    QTEST(s.outcome, "outcome");
    QTEST(s.row, "newRow");
    QTEST(s.column, "newColumn");
    QTEST(s.heading, "newHeading");
    QTEST(QByteArray(s.commands), "commands");
}

// An ant left outside a smaller lattice (a rebuild shrank it under the marker).
void WalkTest::neighboursBeyondTheLattice_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("heading");
    QTest::addColumn<WalkOutcome>("outcome");
    QTest::addColumn<int>("newRow");
    QTest::addColumn<int>("newColumn");
    QTest::addColumn<int>("newHeading");

    QTest::newRow("far below, every neighbour outside")
        << 15 << 5 << 1 << WalkOutcome::TurnRight << 15 << 5 << 4;
    QTest::newRow("far right, every neighbour outside")
        << 3 << 40 << 2 << WalkOutcome::TurnRight << 3 << 40 << 1;
    // The ant's own row 10 is outside, yet its left neighbour (9, 5) is in the last row and must
    // still be found.
    QTest::newRow("just below, left neighbour inside")
        << 10 << 5 << 1 << WalkOutcome::LeftAndAdvance << 9 << 5 << 2;
    QTest::newRow("just below heading north, ahead inside")
        << 10 << 6 << 2 << WalkOutcome::Advance << 9 << 6 << 2;
    // Left of west is south, (5, 10), still outside; ahead is (4, 9), in the last column.
    QTest::newRow("just right heading west, ahead inside")
        << 4 << 10 << 3 << WalkOutcome::Advance << 4 << 9 << 3;
}

void WalkTest::neighboursBeyondTheLattice()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, heading);

    // 10 x 10 with the whole last row and last column on the network.
    Lattice lattice(10);
    // The corner (9, 9) is set twice and ends as Q8.
    for (int k = 0; k < 10; ++k) {
        lattice.setState(9, k, veltrane::Q5);
        lattice.setState(k, 9, veltrane::Q8);
    }
    const veltrane::WalkStep s = walkStep(lattice, row, column, heading);
    QTEST(s.outcome, "outcome");
    QTEST(s.row, "newRow");
    QTEST(s.column, "newColumn");
    QTEST(s.heading, "newHeading");
}

// The tests need no event loop, so this main creates no application object.
QTEST_APPLESS_MAIN(WalkTest)
#include "tst_walk.moc"
