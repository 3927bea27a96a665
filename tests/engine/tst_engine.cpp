/*
 * Tests the lattice, its random generator and the automaton that steps it. Small lattices written
 * as digits pin down single rules, and larger ones run in lockstep with reference::Model. Automata
 * with different thread counts are compared through Snapshot after each step. Beside the cells,
 * the stamps, counts and random draws must agree too, because one extra draw can change every
 * generation that follows. Further tests cover how threads are chosen, held and released, how
 * large arrays are placed, and the range of stamps.
 */
#include "automaton.h"
#include "memory.h"
#include "referencestep.h"

#include <QtGlobal>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <chrono>
#include <random>
#include <thread>

using namespace veltrane;

namespace {

// Lattice rows written as digits, rows separated by '/'.
void fill(Lattice &lattice, const QString &rows)
{
    // The number of rows sets the dimension, so the text must be square. The rebuild resets
    // orientations and stamps, which is why the tests set those only after calling fill. The
    // digits then replace the border that the rebuild has drawn.
    const QStringList lines = rows.split('/');
    lattice.rebuild(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        for (int j = 0; j < lines[i].size(); ++j)
            lattice.setState(i, j, lines[i][j].digitValue());
}

// Gives back the notation that fill() reads, so expected lattices can be written in the same form
// as the initial ones. A lattice of dimension 0 gives an empty text.
QString statesOf(const Lattice &lattice)
{
    QStringList lines;
    for (int i = 0; i < lattice.dimension(); ++i) {
        QString line;
        for (int j = 0; j < lattice.dimension(); ++j)
            line += QString::number(lattice.state(i, j));
        lines << line;
    }
    return lines.join('/');
}

// The same layout as statesOf, with 0 for no orientation and 1 to 4 for east, north, west and
// south.
QString orientationsOf(const Lattice &lattice)
{
    QStringList lines;
    for (int i = 0; i < lattice.dimension(); ++i) {
        QString line;
        for (int j = 0; j < lattice.dimension(); ++j)
            line += QString::number(lattice.orientation(i, j));
        lines << line;
    }
    return lines.join('/');
}

// Everything a step leaves behind, to compare two automata after each step.
struct Snapshot
{
    // Cells are stored row by row, so index k stands for row k / n and column k % n of a lattice
    // of dimension n.
    std::vector<int> states, orientations;
    std::vector<std::int64_t> stamps;
    std::vector<std::int32_t> changed;
    std::vector<std::int64_t> counts;
    std::int64_t stampCounter = 0;
    std::vector<double> history;
    std::uint32_t nextDraw = 0;

    explicit Snapshot(const Automaton &a)
        : changed(a.changedCells()),
          counts{a.generation, a.countQ0, a.countQ1, a.countQ4, a.countQ5, a.countQ7, a.countQ8, a.peakCount},
          stampCounter(a.stampCounter)
    {
        const Lattice &l = a.lattice;
        for (int i = 0; i < l.dimension(); ++i)
            for (int j = 0; j < l.dimension(); ++j) {
                states.push_back(l.state(i, j));
                orientations.push_back(l.orientation(i, j));
                stamps.push_back(l.stamp(i, j));
            }
        // The seven series are put end to end in a fixed order, so a single comparison covers them
        // all.
        for (const auto *h : {&a.historyT, &a.historyQ0, &a.historyQ1, &a.historyQ4, &a.historyQ5, &a.historyQ7,
                              &a.historyQ8})
            history.insert(history.end(), h->begin(), h->end());
        // The draw is made on a copy. Taking it from the automaton itself would move its generator
        // on and change the steps still to come.
        QtRandom generator = a.random;
        nextDraw = generator.next();
    }

    // The first difference from other, or an empty text.
    QString differenceFrom(const Snapshot &other) const
    {
        // Both snapshots must come from lattices of the same dimension, as other is indexed by the
        // size of this one. The cells are compared first, because a message that names a cell says
        // more than a difference in the totals.
        for (std::size_t k = 0; k < states.size(); ++k) {
            if (states[k] != other.states[k] || orientations[k] != other.orientations[k] ||
                stamps[k] != other.stamps[k])
                return QString("cell %1: state %2/%3 orientation %4/%5 stamp %6/%7")
                    .arg(k).arg(states[k]).arg(other.states[k]).arg(orientations[k]).arg(other.orientations[k])
                    .arg(stamps[k]).arg(other.stamps[k]);
        }
        if (changed != other.changed)
            return "changed cells";
        if (counts != other.counts)
            return "generation, census or peak";
        if (stampCounter != other.stampCounter)
            return QString("stamp counter %1/%2").arg(stampCounter).arg(other.stampCounter);
        if (history != other.history)
            return "history";
        if (nextDraw != other.nextDraw)
            return "generator";
        // Callers test the result with isEmpty(), so an empty text means that everything agreed.
        return {};
    }
};

} // namespace

// The tests work on automata and lattices of their own and share no members, so each can run
// alone.
class EngineTest : public QObject
{
    Q_OBJECT

private slots:
    void generatorFollowsQrand_data();
    void generatorFollowsQrand();
    void rebuild_data();
    void rebuild();
    void queries_data();
    void queries();
    void rule_data();
    void rule();
    void matchesLiteralRule_data();
    void matchesLiteralRule();
    void northAndWestSupportIsGoneWithinThePass();
    void orientedFreeSpaceDrawsNothing();
    void censusDescribesTheGenerationBefore();
    void stampsAcrossRebuilds();
    void nextStatesSetByHandAreCommittedOnlyByCommit();
    void anyThreadCountGivesTheSameSteps_data();
    void anyThreadCountGivesTheSameSteps();
    void threadsFollowTheDimension();
    void heldThreadsGiveWay();
    void workersStayFreeToMove();
    void statesInBulkAsCellByCell();
    void largeArraysInWholePages();
    void stampsBeyondThirtyTwoBits_data();
    void stampsBeyondThirtyTwoBits();
};

void EngineTest::generatorFollowsQrand_data()
{
    QTest::addColumn<uint>("seed");
    // The number of draws that discard() has to jump over between the two compared runs.
    QTest::addColumn<int>("skip");
    QTest::newRow("seed 0 acts as 1") << 0u << 0;
    QTest::newRow("seed 1") << 1u << 3;
    QTest::newRow("seed 42") << 42u << 1000;
    QTest::newRow("seed of a date") << 1797000000u << 77777;
    QTest::newRow("seed = modulus") << 2147483647u << 5;
    QTest::newRow("largest seed") << 4294967295u << 123456;
}

// Qt's own qrand is the measure: both generators start from the same seed and must give equal
// numbers one by one. qrand is deprecated, hence the warnings switched off around it.
void EngineTest::generatorFollowsQrand()
{
    QFETCH(uint, seed);
    QFETCH(int, skip);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(seed);
    QtRandom random(seed);
    for (int k = 0; k < 200; ++k)
        QCOMPARE(random.next(), uint(qrand()));
    // qrand can only be called again and again, while discard() is given the whole distance at
    // once. The 50 draws after it show that both stand at the same place in the sequence.
    for (int k = 0; k < skip; ++k)
        qrand();
    random.discard(std::uint64_t(skip));
    for (int k = 0; k < 50; ++k)
        QCOMPARE(random.next(), uint(qrand()));
    QT_WARNING_POP
}

void EngineTest::rebuild_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("states");
    // A rebuilt lattice has a border of Q2 around free cells. For 1 and 2 the border is all there
    // is, and 3 is the first dimension with a cell inside.
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("1") << 1 << "2";
    QTest::newRow("2") << 2 << "22/22";
    QTest::newRow("3") << 3 << "222/202/222";
    QTest::newRow("4") << 4 << "2222/2002/2002/2222";
}

void EngineTest::rebuild()
{
    QFETCH(int, n);
    QFETCH(QString, states);
    // The lattice starts larger and with a cell that has a state, an orientation and a stamp, so
    // anything the rebuild leaves over can show. For n = 4 the same cell (3, 3) exists again, now
    // as a corner of the border.
    Lattice lattice(7);
    lattice.setState(3, 3, Q5);
    lattice.setOrientation(3, 3, North);
    lattice.setStamp(3, 3, 9);
    lattice.rebuild(n);
    QCOMPARE(lattice.dimension(), n);
    QCOMPARE(statesOf(lattice), states);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            QCOMPARE(lattice.orientation(i, j), 0);
            QCOMPARE(lattice.stamp(i, j), std::int64_t(0));
            // The next states must follow the rebuild too, or a commit without a step would bring
            // back old values.
            QCOMPARE(lattice.nextState(i, j), lattice.state(i, j));
        }
}

void EngineTest::queries_data()
{
    QTest::addColumn<QString>("states");
    QTest::addColumn<QString>("orientations");
    // The query picks the method: count for countNeighbours, offset for neighbourIs, and dep for
    // dependsOn. Only offset uses the direction; the other rows carry 0 there.
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("i");
    QTest::addColumn<int>("j");
    QTest::addColumn<int>("crit");
    QTest::addColumn<int>("dir");
    QTest::addColumn<int>("expected");

    const QString fresh6 = "222222/200002/200002/200002/200002/222222";
    const QString flat6 = "000000/000000/000000/000000/000000/000000";
    QTest::newRow("count: interior, two from the border") << fresh6 << flat6 << "count" << 2 << 2 << 0 << 0 << 4;
    QTest::newRow("count: next to one side") << fresh6 << flat6 << "count" << 1 << 2 << 0 << 0 << 3;
    QTest::newRow("count: interior corner") << fresh6 << flat6 << "count" << 1 << 1 << 0 << 0 << 2;
    QTest::newRow("count: 4x4 interior") << "2222/2002/2002/2222" << "0000/0000/0000/0000" << "count" << 2 << 1 << 0
                                         << 0 << 2;
    QTest::newRow("count: corner, outside matches nothing") << "00/00" << "00/00" << "count" << 0 << 0 << 0 << 0 << 2;
    QTest::newRow("count: outside is not free space") << "0" << "0" << "count" << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("count: off the lattice") << "000/000/000" << "000/000/000" << "count" << 5 << 5 << 0 << 0 << 0;
    QTest::newRow("count: code outside 0..8") << "000/000/000" << "000/000/000" << "count" << 1 << 1 << 49 << 0 << 0;

    // Around the middle cell lie Q4 to the east, Q5 to the north, Q1 to the west and Q3 to the
    // south. All four differ, so a direction mixed up with another cannot pass.
    const QString cross = "050/104/030";
    const QString none = "000/000/000";
    QTest::newRow("offset east") << cross << none << "offset" << 1 << 1 << 4 << 1 << 1;
    QTest::newRow("offset north") << cross << none << "offset" << 1 << 1 << 5 << 2 << 1;
    QTest::newRow("offset west") << cross << none << "offset" << 1 << 1 << 1 << 3 << 1;
    QTest::newRow("offset south") << cross << none << "offset" << 1 << 1 << 3 << 4 << 1;
    QTest::newRow("offset wrong state") << cross << none << "offset" << 1 << 1 << 5 << 1 << 0;
    QTest::newRow("offset direction 0") << cross << none << "offset" << 1 << 1 << 4 << 0 << 0;
    QTest::newRow("offset direction 5") << cross << none << "offset" << 1 << 1 << 4 << 5 << 0;
    QTest::newRow("offset outside the lattice") << cross << none << "offset" << 0 << 0 << 0 << 2 << 0;

    // Each neighbour's code must point back at (1, 1).
    QTest::newRow("dep east points west") << "000/005/000" << "000/003/000" << "dep" << 1 << 1 << 5 << 0 << 1;
    QTest::newRow("dep north points south") << "050/000/000" << "040/000/000" << "dep" << 1 << 1 << 5 << 0 << 1;
    QTest::newRow("dep west points east") << "000/800/000" << "000/100/000" << "dep" << 1 << 1 << 8 << 0 << 1;
    QTest::newRow("dep south points north") << "000/000/080" << "000/000/020" << "dep" << 1 << 1 << 8 << 0 << 1;
    QTest::newRow("dep orientation 0") << "000/005/000" << "000/000/000" << "dep" << 1 << 1 << 5 << 0 << 0;
    QTest::newRow("dep points elsewhere") << "000/005/000" << "000/001/000" << "dep" << 1 << 1 << 5 << 0 << 0;
    QTest::newRow("dep other state") << "000/008/000" << "000/003/000" << "dep" << 1 << 1 << 5 << 0 << 0;
}

void EngineTest::queries()
{
    QFETCH(QString, states);
    QFETCH(QString, orientations);
    QFETCH(QString, query);
    QFETCH(int, i);
    QFETCH(int, j);
    QFETCH(int, crit);
    QFETCH(int, dir);
    QFETCH(int, expected);
    Lattice lattice;
    // The states must come first, since fill() rebuilds the lattice and would wipe orientations
    // set earlier.
    fill(lattice, states);
    const QStringList rows = orientations.split('/');
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            lattice.setOrientation(r, c, rows[r][c].digitValue());
    if (query == "count")
        QCOMPARE(lattice.countNeighbours(i, j, crit), expected);
    else if (query == "offset")
        QCOMPARE(int(lattice.neighbourIs(i, j, crit, dir)), expected);
    else
        QCOMPARE(int(lattice.dependsOn(i, j, crit)), expected);
}

void EngineTest::rule_data()
{
    QTest::addColumn<QString>("before");
    // An empty text leaves all stamps at 0.
    QTest::addColumn<QString>("stamps");
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("orientations");

    // No Q0 cell touches Q3, Q4 or Q6 here, so no draw decides anything.
    QTest::newRow("only Q0 and Q2 never change") << "2222/2002/2002/2222" << "" << 0 << "2222/2002/2002/2222"
                                                 << "0000/0000/0000/0000";
    // The Q8 cell has no neighbour that could support it and still turns into Q5, because its
    // change asks for nothing.
    QTest::newRow("Q8 always becomes Q5") << "222/282/222" << "" << 0 << "222/252/222" << "000/000/000";
    QTest::newRow("lone Q5 becomes Q0") << "2222/2502/2002/2222" << "" << 0 << "2222/2002/2002/2222"
                                        << "0000/0000/0000/0000";
    // Both cells change from what they saw before the step: the Q1 cell touches Q5 and becomes Q6,
    // and the Q5 cell touches Q1 and becomes Q8.
    QTest::newRow("Q1 next to Q5 is reached") << "2222/2152/2222/2222" << "" << 0 << "2222/2682/2222/2222"
                                              << "0000/0000/0000/0000";
    QTest::newRow("Q1 next to Q8 is not") << "2222/2182/2222/2222" << "" << 0 << "2222/2152/2222/2222"
                                          << "0000/0000/0000/0000";
    QTest::newRow("Q4 joins Q3 to the north") << "232/242/222" << "" << 0 << "232/252/222" << "000/020/000";
    QTest::newRow("Q4 blocked by Q0 while the switch is off") << "232/240/222" << "" << 0 << "232/240/222"
                                                               << "000/000/000";
    QTest::newRow("Q4 next to Q0 joins while the switch is on") << "232/240/222" << "" << 1 << "232/250/222"
                                                                << "000/020/000";
    // Both cells are judged by the old states. The Q4 cell stays because its neighbour is still
    // Q7, while that neighbour touches Q4 and becomes Q4 itself.
    QTest::newRow("Q4 blocked by Q7, switch off") << "232/247/222" << "" << 0 << "232/244/222" << "000/000/000";
    QTest::newRow("Q4 blocked by Q7, switch on") << "232/247/222" << "" << 1 << "232/244/222" << "000/000/000";
    QTest::newRow("equal stamps: east before west") << "222/545/222" << "000/707/000" << 0 << "222/858/222"
                                                    << "000/010/000";
    QTest::newRow("equal stamps: north before south") << "252/242/252" << "070/000/070" << 0 << "282/252/282"
                                                      << "000/020/000";
    // The middle cell sees stamps 9 to the north, 3 to the west, 1 to the east and 6 to the south,
    // so it takes the east, code 1.
    QTest::newRow("smallest stamp wins") << "252/545/252" << "090/301/060" << 0 << "282/858/282" << "000/010/000";
    // A Q3 cell carries the generation plus one, so it has stamp 2 in the first step. The Q6 cell
    // to the east still has 0 and wins, although nothing favours its state as such.
    QTest::newRow("Q6 with stamp 0 beats Q3") << "222/346/222" << "" << 0 << "222/356/222" << "000/010/000";
    QTest::newRow("Q4 without candidates stays") << "222/242/222" << "" << 0 << "222/242/222" << "000/000/000";
    QTest::newRow("Q7 next to Q4 becomes Q4") << "222/274/222" << "" << 0 << "222/244/222" << "000/000/000";
    QTest::newRow("Q7 next to Q3 becomes Q4") << "222/273/222" << "" << 0 << "222/243/222" << "000/000/000";
    QTest::newRow("Q7 alone stays") << "222/272/222" << "" << 0 << "222/272/222" << "000/000/000";
    // The Q1 cell counts as support whatever the orientations are, and it becomes Q6 in the same
    // step.
    QTest::newRow("Q5 touching Q1 survives as Q8") << "222/251/222" << "" << 0 << "222/286/222" << "000/000/000";
    QTest::newRow("Q2, Q3, Q6 never change") << "236/666/333" << "" << 0 << "236/666/333" << "000/000/000";
}

void EngineTest::rule()
{
    QFETCH(QString, before);
    QFETCH(QString, stamps);
    QFETCH(int, flag);
    QFETCH(QString, after);
    QFETCH(QString, orientations);
    Automaton a;
    a.rebuild(0);
    // Stamps and the flag are applied after the lattice is filled, and then a single step runs, so
    // each row shows one application of the rule.
    fill(a.lattice, before);
    const QStringList stampRows = stamps.split('/', Qt::SkipEmptyParts);
    for (int i = 0; i < stampRows.size(); ++i)
        for (int j = 0; j < stampRows[i].size(); ++j)
            a.lattice.setStamp(i, j, stampRows[i][j].digitValue());
    a.advance(flag);
    QCOMPARE(statesOf(a.lattice), after);
    QCOMPARE(orientationsOf(a.lattice), orientations);
}

void EngineTest::matchesLiteralRule_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("steps");
    QTest::addColumn<uint>("seed");
    QTest::addColumn<bool>("randomCells");
    QTest::addColumn<int>("paintEvery"); // steps between two cells painted by hand; 0: none
    QTest::addColumn<bool>("loneChain");
    // Rows are scanned 64 cells at a time: widths on either side of those edges too.
    for (const int n : {1, 2, 3, 5, 9, 17, 40, 63, 64, 65, 129}) {
        // The seed depends on the dimension, so the sizes do not all start from the same sequence,
        // and a failing size can be repeated exactly.
        QTest::addRow("random cells, n=%d", n) << n << 25 << uint(n * 7919) << true << 0 << false;
    }
    QTest::newRow("growth from one point, n=64") << 64 << 400 << 20261220u << false << 0 << false;
    QTest::newRow("growth from one point, n=101") << 101 << 300 << 7u << false << 0 << false;
    // A painted cell is seen by the next step although the step before left its 64 cells alone.
    QTest::newRow("random cells painted between steps, n=65") << 65 << 40 << 11u << true << 1 << false;
    QTest::newRow("growth painted between steps, n=130") << 130 << 200 << 12u << false << 3 << false;
    // Gel across the edge of two 64-cell words, alone in the lattice: it dies, and those words
    // are quiet from then on while the generation before still held the gel.
    for (const int n : {66, 131})
        QTest::addRow("a lone gel chain over a word edge, n=%d", n) << n << 6 << 13u << false << 0 << true;
}

// Runs the engine and the plain model side by side from equal cells and equal seeds, and stops at
// the first cell that differs. Comparing after each step, and not only at the end, names the step
// in which the two part.
void EngineTest::matchesLiteralRule()
{
    QFETCH(int, n);
    QFETCH(int, steps);
    QFETCH(uint, seed);
    QFETCH(bool, randomCells);
    QFETCH(int, paintEvery);
    QFETCH(bool, loneChain);

    Automaton fast;
    fast.rebuild(n);
    fast.random.setSeed(seed);
    reference::Model slow(n);
    slow.random.setSeed(seed);

    std::mt19937 pick(seed);
    // Every value is passed in once and written to both sides, so the two lattices start equal
    // whatever order the random arguments are drawn in.
    auto set = [&](int i, int j, int s, int o, int st) {
        fast.lattice.setState(i, j, s);
        fast.lattice.setOrientation(i, j, o);
        fast.lattice.setStamp(i, j, st);
        slow.state[i][j] = s;
        slow.orientation[i][j] = o;
        slow.stamp[i][j] = st;
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // States, orientations and stamps are independent here, so there are combinations that
            // growth alone might not reach. Only six different stamps occur, which makes ties
            // between neighbours frequent.
            if (randomCells)
                set(i, j, int(pick() % 9), int(pick() % 5), int(pick() % 6));
            else
                set(i, j, fast.lattice.state(i, j), 0, 0);
        }
    // For n = 66 the chain covers columns 60 to 64, for 131 columns 60 to 67. In a scan from left
    // to right, cell 60 has no neighbour pointing at it, so it dies and clears its orientation
    // before 61 is judged, and so on to the end.
    if (loneChain) {
        // Each cell grew from its west neighbour; the first has no support, so the chain dies at once.
        for (int j = 60; j < std::min(n - 1, 68); ++j)
            set(n / 2, j, Q5, East, 1);
    } else if (!randomCells) {
        set(n / 2, n / 2, Q3, 0, 0);
        set(n / 5, n / 4, Q1, 0, 0);
        set(n - n / 5, n / 3, Q1, 0, 0);
        set(n / 3, n - n / 6, Q1, 0, 0);
        for (int k = 0; k < n / 3; ++k)
            set(n / 2 + 4, n / 4 + k, Q2, 0, 0);
    }

    for (int t = 1; t <= steps; ++t) {
        // Random lattices switch the behaviour at every step. Growth runs with 0 for the first
        // half and with 1 after it, so 400 steps change over at step 201.
        const int flag = randomCells ? t % 2 : (t > steps / 2);
        // Only the state is painted, on both sides alike. The cell keeps its orientation and
        // stamp, so a cell painted Q0 may still carry an orientation and then draws no number.
        if (paintEvery > 0 && t % paintEvery == 0) {
            const int i = int(pick() % uint(n)), j = int(pick() % uint(n)), s = int(pick() % 9);
            fast.lattice.setState(i, j, s);
            slow.state[i][j] = s;
        }
        fast.advance(flag);
        slow.step(flag);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                if (fast.lattice.state(i, j) != slow.state[i][j] ||
                    fast.lattice.orientation(i, j) != slow.orientation[i][j] ||
                    fast.lattice.stamp(i, j) != slow.stamp[i][j])
                    QFAIL(qPrintable(QString("step %1, cell (%2, %3): state %4/%5 orientation %6/%7 stamp %8/%9")
                                         .arg(t).arg(i).arg(j)
                                         .arg(fast.lattice.state(i, j)).arg(slow.state[i][j])
                                         .arg(fast.lattice.orientation(i, j)).arg(slow.orientation[i][j])
                                         .arg(fast.lattice.stamp(i, j)).arg(slow.stamp[i][j])));
            }
        // The totals are compared as well as the cells. A stamp counter that ran ahead, for
        // example, might show in no cell until much later.
        QCOMPARE(fast.stampCounter, slow.stampCounter);
        QCOMPARE(fast.countQ0, slow.count[0]);
        QCOMPARE(fast.countQ1, slow.count[1]);
        QCOMPARE(fast.countQ4, slow.count[4]);
        QCOMPARE(fast.countQ5, slow.count[5]);
        QCOMPARE(fast.countQ7, slow.count[7]);
        QCOMPARE(fast.countQ8, slow.count[8]);
        // Each side gives up one number for this check, so the two generators remain in step for
        // the next generation.
        QCOMPARE(fast.random.next(), slow.random.next()); // same number of draws so far
    }
    QCOMPARE(int(fast.historyT.size()), steps);
    // One entry is added to the history for each step, and the last one holds the number of that
    // step.
    QCOMPARE(fast.historyT.back(), double(steps));
    if (loneChain)
        QVERIFY2(fast.countQ0 == (n - 2) * (n - 2), "the chain has died");
    else if (!randomCells)
        QVERIFY2(fast.countQ5 + fast.countQ8 > 0, "the growth fixture grows a network");
}

void EngineTest::northAndWestSupportIsGoneWithinThePass()
{
    // Two gel cells oriented at each other support each other.
    Automaton pair;
    // Pins down that the scan order is part of the rule: support from the north or west counts
    // only if that cell has survived this same pass, while support from the east or south counts
    // as it was before. A step that judged all cells at once would give other results.
    fill(pair.lattice, "2222/2552/2222/2222");
    pair.lattice.setOrientation(1, 1, East);
    pair.lattice.setOrientation(1, 2, West);
    pair.advance(0);
    QCOMPARE(statesOf(pair.lattice), QString("2222/2882/2222/2222"));

    // (1,1) grew from nothing around it and supports (1,2). It is judged first, dies, and
    // its code is gone before (1,2) looks: both die in the same step.
    Automaton west;
    fill(west.lattice, "2222/2552/2222/2222");
    west.lattice.setOrientation(1, 1, East);
    west.lattice.setOrientation(1, 2, North);
    west.advance(0);
    // Cell (1, 1) finds no neighbour pointing at it, because (1, 2) points north. Once it has lost
    // its own orientation, (1, 2) has none either.
    QCOMPARE(statesOf(west.lattice), QString("2222/2002/2222/2222"));
    QCOMPARE(orientationsOf(west.lattice), QString("0000/0000/0000/0000"));

    // The mirror image: the dying supporter lies east, is judged later and still counts.
    Automaton east;
    fill(east.lattice, "2222/2552/2222/2222");
    east.lattice.setOrientation(1, 1, North);
    east.lattice.setOrientation(1, 2, West);
    east.advance(0);
    // Cell (1, 1) still sees (1, 2) pointing west at it and becomes Q8. Then (1, 2) is judged,
    // finds no support and becomes free.
    QCOMPARE(statesOf(east.lattice), QString("2222/2802/2222/2222"));
    QCOMPARE(orientationsOf(east.lattice), QString("0000/0200/0000/0000"));
}

void EngineTest::orientedFreeSpaceDrawsNothing()
{
    // The only free cell touches the initial point but keeps the code of a repainted
    // network cell: it never expands and never draws.
    Automaton oriented;
    fill(oriented.lattice, "2222/2032/2222/2222");
    // The code points south; which direction it is does not matter, as any orientation but 0 keeps
    // a Q0 cell from drawing.
    oriented.lattice.setOrientation(1, 1, South);
    oriented.random.setSeed(99);
    for (int t = 0; t < 20; ++t) {
        oriented.advance(0);
        QCOMPARE(oriented.lattice.state(1, 1), int(Q0));
    }
    // After 20 steps the generator still gives its very first number, so nothing was drawn.
    QCOMPARE(oriented.random.next(), QtRandom(99).next());

    // Without the code it draws once per step and expands with the first value below 2 (mod 4).
    Automaton plain;
    fill(plain.lattice, "2222/2032/2222/2222");
    plain.random.setSeed(99);
    QtRandom expected(99);
    int steps = 0;
    // The second generator repeats the single draw of each step. The loop ends with the first draw
    // that allows the expansion, so steps is the number of generations the cell needed: draws of
    // 3, 2 and 5 would make it three.
    do {
        plain.advance(0);
        ++steps;
    } while (expected.next() % 4 >= 2);
    QCOMPARE(plain.lattice.state(1, 1), int(Q7));
    QCOMPARE(plain.generation, steps);
}

void EngineTest::censusDescribesTheGenerationBefore()
{
    Automaton a;
    fill(a.lattice, "22222/21302/20002/22222/22222");
    a.random.setSeed(5);
    int peak = 0;
    for (int t = 1; t <= 40; ++t) {
        // The states are counted by hand before the step, because the census of a step describes
        // the lattice it started from and not the one it leaves.
        int before[9] = {};
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                ++before[a.lattice.state(i, j)];
        a.advance(0);
        QCOMPARE(a.countQ0, before[0]);
        QCOMPARE(a.countQ1, before[1]);
        QCOMPARE(a.countQ4, before[4]);
        QCOMPARE(a.countQ5, before[5]);
        QCOMPARE(a.countQ7, before[7]);
        QCOMPARE(a.countQ8, before[8]);
        // The peak is the largest count so far of Q1, Q4, Q5 or Q8 alone. Q0 and Q7 are left out,
        // and the value never goes down within a run.
        peak = std::max({peak, before[1], before[4], before[5], before[8]});
        QCOMPARE(a.peakCount, peak);
        QCOMPARE(a.historyQ7.back(), double(before[7]));
        QCOMPARE(a.historyT.back(), double(t));
    }
    // Q7 outnumbering the peak leaves it alone.
    Automaton onlyExpansion;
    // Four Q7 cells and no other counted state: the census shows 4 while the peak stays at 0.
    fill(onlyExpansion.lattice, "2222/2772/2772/2222");
    onlyExpansion.advance(0);
    QCOMPARE(onlyExpansion.countQ7, 4);
    QCOMPARE(onlyExpansion.peakCount, 0);
}

void EngineTest::stampsAcrossRebuilds()
{
    Automaton a;
    a.random.setSeed(3);
    fill(a.lattice, "22222/20002/20302/20002/22222");
    for (int t = 0; t < 10; ++t)
        a.advance(0);
    QVERIFY(a.stampCounter > 0);
    // A rebuild starts the generations and the history over but lets the stamp counter run on.
    const std::int64_t counted = a.stampCounter;
    a.rebuild(5);
    QCOMPARE(a.stampCounter, counted);
    QCOMPARE(a.generation, 0);
    QVERIFY(a.historyT.empty());
    a.lattice.setState(2, 2, Q3);
    a.advance(0);
    // The generation is 1 again in this step, so the Q3 cell gets 1 + 1 = 2, whatever the counter
    // holds.
    QCOMPARE(a.lattice.stamp(2, 2), std::int64_t(2));
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            if (a.lattice.state(i, j) == Q7)
                QVERIFY(a.lattice.stamp(i, j) > counted);
}

void EngineTest::nextStatesSetByHandAreCommittedOnlyByCommit()
{
    Automaton a;
    a.rebuild(4);
    // A next state set by hand stays pending: state() shows it only after commit().
    a.lattice.setNextState(1, 1, Q1);
    QCOMPARE(a.lattice.state(1, 1), int(Q0));
    // The result tells whether the list of changed cells can be relied on. It is false after
    // changes by hand and true after a step, as checked further down.
    QVERIFY(!a.commit()); // any cell may have changed
    QCOMPARE(a.lattice.state(1, 1), int(Q1));

    a.lattice.markExpansion(1, 2, West); // west of (1,2) is Q1: not a trigger
    a.lattice.setState(2, 1, Q3);
    a.lattice.markExpansion(1, 1, South);
    // South of (1, 1) now lies Q3, which does trigger an expansion, so Q7 is pending there, while
    // the Q1 west of (1, 2) has changed nothing.
    QCOMPARE(a.lattice.nextState(1, 1), int(Q7));
    QCOMPARE(a.lattice.nextState(1, 2), int(Q0));
    // The pending Q7 is overwritten by the step. Cell (1, 1) is still Q1 and touches neither Q5
    // nor Q6, so it stays Q1 after the commit.
    a.step(0); // the step starts from the current states
    QVERIFY(a.commit());
    QCOMPARE(a.lattice.state(1, 1), int(Q1));
}

void EngineTest::anyThreadCountGivesTheSameSteps_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("lattice");
    QTest::addColumn<int>("behaviour");
    // Bands split the rows and rows are read 64 cells at a time: sizes on either side of both
    // edges, and lattices with fewer rows than threads.
    for (const int n : {1, 2, 3, 7, 8, 9, 17, 63, 64, 65, 130}) {
        for (const int behaviour : {0, 1})
            QTest::addRow("random cells, n=%d, behaviour %d", n, behaviour) << n << 12 << "random" << behaviour;
    }
    // Gel cells each grown from the one below or to the left: when the top of a column dies, the
    // whole column dies within one step, across every band edge.
    for (const int n : {16, 40, 67})
        QTest::addRow("collapsing gel chains, n=%d", n) << n << 4 << "chains" << 0;
    QTest::newRow("growth from one point, n=96") << 96 << 260 << "growth" << 0;
    QTest::newRow("growth from one point, n=61, behaviour 1") << 61 << 160 << "growth" << 1;
    // A cell painted before each step: what the last step counted about its generation no longer holds.
    QTest::newRow("growth painted between steps, n=90") << 90 << 160 << "painted growth" << 0;
}

void EngineTest::anyThreadCountGivesTheSameSteps()
{
    // All automata are copies of one start, so cells, seed and counters agree before the first
    // step. After that only the number of threads can make them differ.
    QFETCH(int, n);
    QFETCH(int, steps);
    QFETCH(QString, lattice);
    QFETCH(int, behaviour);

    Automaton start;
    start.rebuild(n);
    start.random.setSeed(uint(n) * 104729u + uint(behaviour));
    // The counter starts above every stamp set by hand, so new stamps do not mix with those from 0
    // to 6.
    start.stampCounter = 1000;
    std::mt19937 pick(uint(n) * 31u + uint(behaviour));
    Lattice &l = start.lattice;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (lattice == "random") {
                // Mostly free cells and gel, so that draws, stamps and pruning all happen.
                const int s = std::array<int, 12>{0, 0, 0, 1, 3, 4, 4, 5, 5, 5, 7, 8}[pick() % 12];
                l.setState(i, j, s);
                l.setOrientation(i, j, int(pick() % 5));
                l.setStamp(i, j, int(pick() % 7));
            } else if (lattice == "chains" && i > 0 && i < n - 1 && j > 0 && j < n - 1) {
                // Every third column is gel pointing south, and beside it every second cell is gel
                // pointing west at that column. The orientations run across rows, so support has
                // to be followed from one band of rows into the next.
                const bool column = j % 3 == 1, stair = j % 3 == 2 && (i + j) % 2 == 0;
                l.setState(i, j, column || stair ? Q5 : Q0);
                l.setOrientation(i, j, column ? South : stair ? West : 0);
            }
        }
    // This matches both kinds of growth, the plain one and the one painted between steps.
    if (lattice.endsWith("growth")) {
        l.setState(n / 2, n / 2, Q3);
        l.setState(n / 5, n / 4, Q1);
        l.setState(n - n / 5, n / 3, Q1);
        l.setState(n / 3, n - n / 6, Q1);
        for (int k = 0; k < n / 3; ++k)
            l.setState(n / 2 + 4, n / 4 + k, Q2);
    }

    Automaton single = start;
    std::vector<Automaton> many;
    // The counts include odd ones and more threads than the smallest lattices have rows, where the
    // automaton has to use fewer.
    for (const int threads : {2, 3, 8, 17}) {
        many.push_back(start);
        many.back().setThreads(threads);
    }
    QCOMPARE(single.threads(), 1);
    for (int t = 1; t <= steps; ++t) {
        if (lattice == "painted growth") {
            // The cell is chosen once and painted in every automaton. Drawing a new one for each
            // of them would make them differ by the test's own doing.
            const int i = int(pick() % uint(n)), j = int(pick() % uint(n)), s = int(pick() % 9);
            single.lattice.setState(i, j, s);
            for (Automaton &a : many)
                a.lattice.setState(i, j, s);
        }
        single.advance(behaviour);
        // The single-threaded automaton steps first and sets the expected result. A difference is
        // reported with the thread count really in use, which may be lower than the one asked for.
        const Snapshot expected(single);
        for (Automaton &a : many) {
            a.advance(behaviour);
            const QString difference = Snapshot(a).differenceFrom(expected);
            if (!difference.isEmpty())
                QFAIL(qPrintable(QString("%1 threads, step %2: %3").arg(a.threads()).arg(t).arg(difference)));
        }
    }
    if (lattice == "chains") {
        const Snapshot after(single);
        QVERIFY2(std::count(after.states.begin(), after.states.end(), int(Q0)) > (n - 2) * (n - 2) / 2,
                 "the chains collapse");
    }
    if (lattice.endsWith("growth"))
        QVERIFY2(single.countQ5 + single.countQ8 > 0, "the growth fixture grows a network");
}

void EngineTest::threadsFollowTheDimension()
{
    Automaton a;
    a.rebuild(50);
    QCOMPARE(a.threads(), 1);
    // The second argument is the dimension from which threads are used: 50 stays with one, 100
    // gets all four. The choice is made again at each rebuild.
    a.setThreads(4, 100);
    QCOMPARE(a.threads(), 1);
    a.rebuild(100);
    QCOMPARE(a.threads(), 4);
    a.rebuild(3);
    a.setThreads(8);
    QCOMPARE(a.threads(), 3); // never more bands than rows
    // 0 asks for as many threads as there are cores, still limited by the three rows.
    a.setThreads(0);
    QCOMPARE(a.threads(), std::min(Automaton::coreCount(), 3));
}

void EngineTest::heldThreadsGiveWay()
{
    // Each wait below would last ten seconds if it did not end when released or when a step needs
    // the threads it holds: a step on those threads would wait behind them.
    using Clock = std::chrono::steady_clock;
    // The deadline lies well beyond the five seconds allowed below, so a wait that ran to its end
    // cannot be taken for one that ended early.
    const auto far = [] { return Clock::now() + std::chrono::seconds(10); };
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> released{false};
    std::thread holder([&] { Automaton::holdThreads(4, [&] { return released.load(); }, far()); });
    // The pause gives the other thread time to begin its wait before the flag is set.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    released = true;
    // The thread must be joined before holder is assigned again, since assigning to a running
    // std::thread ends the program.
    holder.join();
    QVERIFY2(clock.elapsed() < 5000, "the wait did not end when released");

    Automaton a;
    a.rebuild(64);
    a.lattice.setState(32, 32, Q3);
    a.setThreads(4);
    QCOMPARE(a.threads(), 4);
    clock.restart();
    // The condition is never true this time, so apart from the deadline only the steps below can
    // end the wait.
    holder = std::thread([&] { Automaton::holdThreads(4, [] { return false; }, far()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int g = 0; g < 3; ++g)
        a.advance(0);
    holder.join();
    QVERIFY2(clock.elapsed() < 5000, "a step waited for held threads, or they were held after it");
    QCOMPARE(a.generation, qint64(3));

    clock.restart();
    // Nothing releases this wait and no step needs the threads, so it must last until its
    // deadline. elapsed() counts whole milliseconds, hence 29 and not 30.
    Automaton::holdThreads(1, [] { return false; }, Clock::now() + std::chrono::milliseconds(30));
    QVERIFY(clock.elapsed() >= 29);
}

void EngineTest::workersStayFreeToMove()
{
#if defined(Q_OS_LINUX)
    // Workers are moved to cores of their own as they first join a step; none may stay bound there,
    // or a busy core would hold its share of every later step.
    auto allowedCores = [](const QString &status) {
        // A file that cannot be opened gives an empty result, which the loop over the threads
        // takes as a thread that has ended.
        QFile file(status);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.startsWith("Cpus_allowed_list:"))
                return line.mid(int(qstrlen("Cpus_allowed_list:"))).trimmed();
        return QByteArray();
    };
    // Runs with different thread counts come first, so that workers have been started and have
    // joined steps before their cores are read. 0 stands for one thread per core.
    for (const int threads : {2, 3, 5, 0}) {
        Automaton a;
        a.setThreads(threads);
        a.rebuild(96);
        a.lattice.setState(48, 48, Q3);
        for (int g = 0; g < 20; ++g)
            a.advance(0);
    }
    const QByteArray process = allowedCores(QStringLiteral("/proc/self/status"));
    QVERIFY(!process.isEmpty());
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // More than one task shows that there are workers left to look at. Without them the loop would
    // compare only the main thread.
    QVERIFY(tasks.size() > 1);
    for (const QString &task : tasks) {
        const QByteArray cores = allowedCores(QStringLiteral("/proc/self/task/%1/status").arg(task));
        // Every thread must be allowed the same cores as the process, so none is left tied to a
        // single one.
        if (!cores.isEmpty()) // a thread that has just ended has no status
            QCOMPARE(cores, process);
    }
#else
    QSKIP("thread affinity is read from /proc here");
#endif
}

void EngineTest::statesInBulkAsCellByCell()
{
    // Codes beyond 8 (stored as inert), orientations that must stay, and next states pending.
    constexpr int n = 67;
    std::mt19937 random(7);
    std::vector<std::uint8_t> codes(std::size_t(n) * n);
    for (std::uint8_t &code : codes)
        code = std::uint8_t(random() % 12);
    Lattice bulk(n), each(n);
    // Both lattices get the same orientations and the same pending state before the states are
    // written, so each way of writing can be seen to keep or replace them alike.
    for (Lattice *l : {&bulk, &each}) {
        l->setOrientation(3, 4, 2);
        l->setOrientation(n - 1, n - 1, 4);
        l->setNextState(10, 10, Q7);
    }
    bulk.setStates(codes.data());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            each.setState(i, j, codes[std::size_t(i) * n + std::size_t(j)]);
    // Comparing the stored words covers everything they hold for a cell, not only the state that
    // was written.
    QVERIFY(std::equal(bulk.words(), bulk.words() + bulk.wordCount(), each.words()));
    QCOMPARE(bulk.nextState(10, 10), each.nextState(10, 10));
    std::vector<std::uint8_t> back(codes.size());
    bulk.copyStates(back.data());
    // The states are compared with those of the other lattice and not with codes, because codes
    // from 9 to 11 do not come back as they went in.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            QCOMPARE(int(back[std::size_t(i) * n + std::size_t(j)]), each.state(i, j));
}

void EngineTest::largeArraysInWholePages()
{
    // From 1 MiB on, an array starts on a 2 MiB boundary (where huge pages can back it) and may use
    // every byte up to the next one.
    const auto onBoundary = [](const void *p) { return reinterpret_cast<std::uintptr_t>(p) % kArraySlack == 0; };
    // The sizes are half a block, one byte more than a block, and three bytes less than five
    // blocks.
    for (const std::size_t bytes : {kArraySlack / 2, kArraySlack + 1, 5 * kArraySlack - 3}) {
        auto *memory = static_cast<unsigned char *>(allocateArray(bytes));
        QVERIFY(onBoundary(memory));
        // The size is rounded up to whole blocks and all of it is written: one byte more than a
        // block means two full blocks.
        std::memset(memory, 0xa5, (bytes + kArraySlack - 1) / kArraySlack * kArraySlack);
        releaseArray(memory);
    }
    // An array of no bytes must still be something that can be released.
    releaseArray(allocateArray(0));
    QVERIFY(onBoundary(Lattice(800).words()));
    // The automaton's estimate covers the rounding of its arrays.
    QVERIFY(Automaton::bytesFor(800, 1) >= 3 * ((802u * 802u * 4 + kArraySlack - 1) / kArraySlack * kArraySlack));
}

void EngineTest::stampsBeyondThirtyTwoBits_data()
{
    // Stamps are kept in 32 bits above a base while they fit: these start the stamps, the counter
    // and the generation (whose successor every Q3 cell carries) at and across that range's edges.
    QTest::addColumn<qint64>("generation");
    QTest::addColumn<qint64>("counter");
    QTest::addColumn<qint64>("stampLow");
    QTest::addColumn<qint64>("stampHigh");
    // Tells whether the stamps have left the 32-bit form after the first step, and the next column
    // whether they have by the last.
    QTest::addColumn<bool>("wideAfterFirst");
    QTest::addColumn<bool>("wideAtEnd");

    constexpr int n = 70;
    constexpr qint64 top = qint64(std::numeric_limits<std::uint32_t>::max()); // largest offset above the base
    constexpr qint64 half = qint64(1) << 31;
    // The first step may give a stamp to every cell: the room above the counter it needs.
    QTest::newRow("counter ends its first step exactly at the edge") << qint64(0) << top - n * n << qint64(0)
                                                                     << qint64(5) << false << true;
    // One more than above, so the room is missing before the first step, even if that step would
    // not give every cell a stamp.
    QTest::newRow("counter one past the edge") << qint64(0) << top - n * n + 1 << qint64(0) << qint64(5) << true
                                               << true;
    QTest::newRow("every value high: the base moves up")
        << half << top - 40 << half - 6 << half << false << false;
    QTest::newRow("negative stamps: the base moves down") << qint64(0) << qint64(0) << qint64(-7) << qint64(-1)
                                                          << false << false;
    QTest::newRow("stamps set 2^32 apart") << qint64(0) << qint64(0) << qint64(0) << top + 1 << true << true;
    // The ends of the range are farther apart than a signed 64-bit number can express, so no base
    // can serve both.
    QTest::newRow("the whole 64-bit range") << qint64(0) << qint64(0) << std::numeric_limits<qint64>::min()
                                            << std::numeric_limits<qint64>::max() << true << true;
}

void EngineTest::stampsBeyondThirtyTwoBits()
{
    QFETCH(qint64, generation);
    QFETCH(qint64, counter);
    QFETCH(qint64, stampLow);
    QFETCH(qint64, stampHigh);
    QFETCH(bool, wideAfterFirst);
    QFETCH(bool, wideAtEnd);
    constexpr int n = 70;

    Automaton fast;
    fast.rebuild(n);
    fast.random.setSeed(20261221u);
    // Generation and counter are set on both sides, because stamps come from both: Q3 cells follow
    // the generation, and expanding cells follow the counter.
    fast.generation = generation;
    fast.stampCounter = counter;
    reference::Model slow(n);
    slow.random.setSeed(20261221u);
    slow.generation = generation;
    slow.stampCounter = counter;

    std::mt19937 pick(7);
    std::uniform_int_distribution<qint64> stampOf(stampLow, stampHigh);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Mostly free cells and gel, so that draws, new stamps and candidates' stamps all count.
            const int s = std::array<int, 12>{0, 0, 0, 1, 3, 4, 4, 5, 5, 5, 7, 8}[pick() % 12];
            const int o = int(pick() % 5);
            // A quarter of the stamps take either end of the range, so both ends are held.
            const std::uint32_t end = pick() % 8;
            // Of the eight values of end, 0 takes the lowest stamp and 1 the highest, and the
            // other six draw one from the whole range.
            const std::int64_t st = end == 0 ? stampLow : end == 1 ? stampHigh : stampOf(pick);
            fast.lattice.setState(i, j, s);
            fast.lattice.setOrientation(i, j, o);
            fast.lattice.setStamp(i, j, st);
            slow.state[i][j] = s;
            slow.orientation[i][j] = o;
            slow.stamp[i][j] = st;
        }
    // The stamps are read back before any step. Storing a later one may have moved the base or
    // widened the storage, and the earlier ones must still read the same.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            QCOMPARE(fast.lattice.stamp(i, j), slow.stamp[i][j]);

    // The copy is made after the cells are set, so it takes over the stamps in whatever form they
    // are then held.
    Automaton threaded = fast;
    threaded.setThreads(8);
    for (int t = 1; t <= 12; ++t) {
        const int flag = t % 2;
        fast.advance(flag);
        threaded.advance(flag);
        slow.step(flag);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                if (fast.lattice.state(i, j) != slow.state[i][j] || fast.lattice.stamp(i, j) != slow.stamp[i][j])
                    QFAIL(qPrintable(QString("step %1, cell (%2, %3): state %4/%5 stamp %6/%7")
                                         .arg(t).arg(i).arg(j)
                                         .arg(fast.lattice.state(i, j)).arg(slow.state[i][j])
                                         .arg(fast.lattice.stamp(i, j)).arg(slow.stamp[i][j])));
            }
        QCOMPARE(fast.stampCounter, slow.stampCounter);
        // The threaded automaton is compared with the single-threaded one, which has just been
        // checked against the model, so all three agree at this point.
        const QString difference = Snapshot(threaded).differenceFrom(Snapshot(fast));
        if (!difference.isEmpty())
            QFAIL(qPrintable(QString("8 threads, step %1: %2").arg(t).arg(difference)));
        if (t == 1)
            QCOMPARE(fast.lattice.wideStamps(), wideAfterFirst);
    }
    // More than 70 new stamps must have been given in the twelve steps, or the edge would hardly
    // have been tested.
    QVERIFY2(fast.stampCounter > counter + n, "the steps give stamps");
    QCOMPARE(fast.lattice.wideStamps(), wideAtEnd);
    QCOMPARE(threaded.lattice.wideStamps(), wideAtEnd);
}

// These tests need no event loop and no window, so the program runs them without creating an
// application object.
QTEST_APPLESS_MAIN(EngineTest)
#include "tst_engine.moc"
