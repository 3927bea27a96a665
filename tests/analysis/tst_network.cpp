/*
 * Checks the network figures, the per-source path lengths, the timeline markers and their JSON
 * form. Small lattices are written as strings of digits, turned into a Lattice by latticeOf and
 * given to analyseNetwork, whose result is compared with numbers worked out by hand. In the digits
 * 3 is an initial point, 5 network, 6 a reached source, 1 an unreached source, 2 a wall and 0 free
 * space. One test instead runs a whole Automaton and derives the expected markers from the
 * lattices it passes through.
 */
#include "automaton.h"
#include "network.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <optional>

using namespace veltrane;

namespace {

// Lattice rows written as digits, rows separated by '/'.
Lattice latticeOf(const QString &rows)
{
    // The number of rows sets the dimension, so each row must have as many digits as there are
    // rows. A character that is no digit would be stored as -1.
    const QStringList lines = rows.split('/');
    Lattice lattice(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        for (int j = 0; j < lines[i].size(); ++j)
            lattice.setState(i, j, lines[i][j].digitValue());
    return lattice;
}

// The states with Q8 written as Q5: a living network swaps the two every step.
QByteArray shape(const Lattice &lattice)
{
    // One character per cell needs no separator. Without folding Q8 into Q5, a settled network
    // would look different at every step.
    QByteArray s;
    for (int i = 0; i < lattice.dimension(); ++i)
        for (int j = 0; j < lattice.dimension(); ++j)
            s += char('0' + (lattice.state(i, j) == Q8 ? Q5 : lattice.state(i, j)));
    return s;
}

// Turns a missing value into -1 so that it fits a plain test column; real stretches and
// generations are not negative, so the two cannot be confused.
double orMinus(const std::optional<double> &v) { return v ? *v : -1.0; }
qint64 orMinus(const std::optional<std::int64_t> &v) { return v ? *v : -1; }

} // namespace

class NetworkTest : public QObject
{
    Q_OBJECT

private slots:
    void figures_data();
    void figures();
    void paths_data();
    void paths();
    void timeline_data();
    void timeline();
    void markersMatchTheRun_data();
    void markersMatchTheRun();
    void jsonHasEveryKey();
};

void NetworkTest::figures_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<qint64>("cells");
    QTest::addColumn<qint64>("components");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("reached");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<double>("stretchMean"); // -1: none
    QTest::addColumn<double>("stretchMax");
    // Counts cells whose loss cuts a reached source off from the initial point. In "two branches"
    // below, 11 cells less the initial point, the two end sources and the dead end at the top
    // right leave 7.
    QTest::addColumn<qint64>("cut");

    // Every cell between the initial point and the far source carries it, the near source too.
    QTest::newRow("corridor with two sources")
        << "2222222/2222222/2222222/2356562/2222222/2222222/2222222" << 5LL << 1LL << 2LL << 2LL << true << 1.0
        << 1.0 << 3LL;
    // The wall leaves a gap in row 2: the shortest way is 6 steps, the network goes round in 8.
    QTest::newRow("detour round a wall")
        << "2222222/2555552/2500052/2302062/2002002/2002002/2222222" << 9LL << 1LL << 1LL << 1LL << true
        << 8.0 / 6.0 << 8.0 / 6.0 << 7LL;
    // Either way round the ring takes 8 steps where the open middle allows 4, hence a stretch of
    // 2. With two ways to the source, no single cell is needed.
    QTest::newRow("ring: no cut cell")
        << "2222222/2555552/2500052/2300062/2500052/2555552/2222222" << 16LL << 1LL << 1LL << 1LL << true << 2.0
        << 2.0 << 0LL;
    // A dead-end branch is made of articulation points, but cuts no source off.
    QTest::newRow("ring with a dead end")
        << "2222222/2555552/2500052/2355062/2500052/2555552/2222222" << 18LL << 1LL << 1LL << 1LL << true << 2.0
        << 2.0 << 0LL;
    // Leaves are the two sources and the initial point; every inner cell counts.
    QTest::newRow("tree") << "2222222/2655562/2005002/2005002/2003002/2000002/2222222" << 8LL << 1LL << 2LL << 2LL
                          << true << 1.0 << 1.0 << 5LL;
    // Two initial-point cells: neither is needed alone, the cell where their ways join is.
    QTest::newRow("two initial cells") << "22222/23502/20562/23502/22222" << 6LL << 1LL << 1LL << 1LL << true << 1.0
                                       << 1.0 << 1LL;
    // The way consists of its two ends alone, and nothing between them can be cut.
    QTest::newRow("source beside the initial point")
        << "22222/22222/23622/22222/22222" << 2LL << 1LL << 1LL << 1LL << true << 1.0 << 1.0 << 0LL;
    // The reached source lies in another component: no path, no stretch, nothing to cut.
    QTest::newRow("reached source cut off, one unreached")
        << "22222/23506/20002/21002/22222" << 3LL << 2LL << 2LL << 1LL << false << -1.0 << -1.0 << 0LL;
    // With no network at all, connected is false and both stretches are missing.
    QTest::newRow("empty network") << "22222/20002/20102/20002/22222" << 0LL << 0LL << 1LL << 0LL << false << -1.0
                                   << -1.0 << 0LL;
    // The component holds a reached source but has no starting cell to measure from, so there is
    // no path and connected is false.
    QTest::newRow("network without initial point")
        << "22222/25562/20002/20002/22222" << 3LL << 1LL << 1LL << 1LL << false << -1.0 << -1.0 << 0LL;
    // With no sources there is none left to connect, so connected is true, unlike in the empty
    // network.
    QTest::newRow("initial point alone") << "22222/20002/20302/20002/22222" << 1LL << 1LL << 0LL << 0LL << true
                                         << -1.0 << -1.0 << 0LL;
    // The upper branch leaves the initial point the wrong way: 5 steps where free space takes 3.
    QTest::newRow("two branches") << "2222222/2655502/2005002/2035002/2005002/2005562/2222222" << 11LL << 1LL << 2LL
                                  << 2LL << true << (5.0 / 3.0 + 1.0) / 2 << 5.0 / 3.0 << 7LL;
}

// QTEST compares a value with the column of the given name in the current row; doubles are
// compared with a small relative tolerance, so 8.0 / 6.0 need not match bit for bit.
void NetworkTest::figures()
{
    QFETCH(QString, rows);
    const NetworkFigures f = analyseNetwork(latticeOf(rows));
    QTEST(qint64(f.networkCells), "cells");
    QTEST(qint64(f.networkComponents), "components");
    QTEST(qint64(f.sourcesTotal), "total");
    QTEST(qint64(f.sourcesReached), "reached");
    QCOMPARE(f.sourcesUnreached, f.sourcesTotal - f.sourcesReached);
    QTEST(f.connected, "connected");
    QTEST(orMinus(f.stretchMean), "stretchMean");
    QTEST(orMinus(f.stretchMax), "stretchMax");
    QTEST(qint64(f.cutCells), "cut");
    // The value is the share of cut cells, so a higher number means more cells the network depends
    // on: 7 / 9, about 0.78, for the detour and 0 for the ring. An empty network gives 0 instead
    // of dividing by zero.
    QCOMPARE(f.faultTolerance, f.networkCells ? double(f.cutCells) / double(f.networkCells) : 0.0);
    QVERIFY(f.faultTolerance >= 0 && f.faultTolerance <= 1);
    // Each reached source has an entry, even one with no path along the network.
    QCOMPARE(qint64(f.sources.size()), qint64(f.sourcesReached));
    QVERIFY(!f.allReachedGeneration && !f.settledGeneration); // no timeline given
}

// Each row picks one source by position and gives its steps along the network and through free
// space; -1 means that there is no path.
void NetworkTest::paths_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<qint64>("network");
    QTest::addColumn<qint64>("shortest");

    QTest::newRow("detour") << "2222222/2555552/2500052/2302062/2002002/2002002/2222222" << 3 << 5 << 8LL << 6LL;
    QTest::newRow("next to the initial point") << "22222/22222/23622/22222/22222" << 2 << 2 << 1LL << 1LL;
    QTest::newRow("far source of a corridor")
        << "2222222/2222222/2222222/2356562/2222222/2222222/2222222" << 3 << 5 << 4LL << 4LL;
    // A closed pocket: along the network, but no way through free space could be shorter.
    QTest::newRow("walled in") << "22222/23552/22262/22222/22222" << 2 << 3 << 3LL << 3LL;
    // The gap at column 3 breaks the network, but it is free space, so the shortest way is still 3
    // steps.
    QTest::newRow("cut off") << "22222/23506/20002/21002/22222" << 1 << 4 << -1LL << 3LL;
}

void NetworkTest::paths()
{
    QFETCH(QString, rows);
    const NetworkFigures f = analyseNetwork(latticeOf(rows));
    QFETCH(int, row);
    QFETCH(int, column);
    // Looks the source up by position, so the test does not depend on the order of the list.
    const auto it = std::find_if(f.sources.begin(), f.sources.end(),
                                 [&](const SourcePath &p) { return p.row == row && p.column == column; });
    QVERIFY(it != f.sources.end());
    QTEST(qint64(it->networkSteps), "network");
    QTEST(qint64(it->shortestSteps), "shortest");
    // Stretch is a ratio of the two lengths, so it exists just when both do.
    QCOMPARE(it->stretch.has_value(), it->networkSteps > 0 && it->shortestSteps > 0);
}

void NetworkTest::timeline_data()
{
    // Censuses of generations 0, 1, 2...: q0 q1 q4 gel q7 each; the last one is the lattice's.
    QTest::addColumn<QVector<QVector<int>>>("censuses");
    QTest::addColumn<qint64>("allReached"); // -1: none
    QTest::addColumn<qint64>("settled");

    // q1 stays at 1, and the last step still moves a cell from q0 to q4, so neither marker is set.
    QTest::newRow("still growing") << QVector<QVector<int>>{{9, 1, 0, 1, 0}, {8, 1, 0, 1, 1}, {7, 1, 1, 1, 1}} << -1LL
                                   << -1LL;
    // Generation 2 is both the first without q1 and the first of the three equal censuses at the
    // end.
    QTest::newRow("reached, then settled")
        << QVector<QVector<int>>{{9, 1, 0, 1, 0}, {8, 1, 0, 2, 0}, {8, 0, 0, 2, 0}, {8, 0, 0, 2, 0}, {8, 0, 0, 2, 0}}
        << 2LL << 2LL;
    // The last census alone does not show that a step changed nothing.
    QTest::newRow("changed in the last step")
        << QVector<QVector<int>>{{9, 0, 0, 1, 0}, {9, 0, 0, 1, 0}, {8, 0, 0, 1, 1}} << 0LL << -1LL;
    // A source painted back in: the all-reached marker is the start of the last stretch.
    QTest::newRow("source comes back")
        << QVector<QVector<int>>{{9, 0, 0, 1, 0}, {9, 1, 0, 1, 0}, {9, 0, 0, 1, 0}, {9, 0, 0, 1, 0}} << 2LL << 2LL;
    // One census without q1 is enough for the first marker, but settling needs a step to compare.
    QTest::newRow("one generation") << QVector<QVector<int>>{{9, 0, 0, 1, 0}} << 0LL << -1LL;
}

// Censuses are added in generation order, numbered from 0, with the five values in the column
// order of the data.
void NetworkTest::timeline()
{
    QFETCH(QVector<QVector<int>>, censuses);
    Timeline t;
    for (int g = 0; g < censuses.size(); ++g) {
        const QVector<int> &c = censuses[g];
        t.add(g, Census{c[0], c[1], c[2], c[3], c[4]});
    }
    const std::optional<std::int64_t> reached = t.firstWithoutQ1();
    QTEST(qint64(orMinus(reached)), "allReached");
    QTEST(qint64(orMinus(t.settled())), "settled");
}

void NetworkTest::markersMatchTheRun_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<uint>("seed");
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<int>("generations");

    // A 13 x 13 field with the initial point at row 6, column 1, sources at (1, 11) and (10, 1),
    // and a wall in column 6 over rows 4 to 7.
    const QString field = "2222222222222/2000000000012/2000000000002/2000000000002/2000002000002/"
                          "2000002000002/2300002000002/2000002000002/2000000000002/2000000000002/"
                          "2100000000002/2000000000002/2222222222222";
    QTest::newRow("two sources, seed 1") << field << 1u << 0 << 400;
    QTest::newRow("two sources, seed 7, switch on") << field << 7u << 1 << 400;
    // Short enough to be exempt from the check that the run settles; here a missing marker must
    // simply match a missing one.
    QTest::newRow("stopped early") << field << 3u << 0 << 12;
}

// The markers from the population history agree with the lattices the run went through.
void NetworkTest::markersMatchTheRun()
{
    QFETCH(QString, rows);
    QFETCH(uint, seed);
    QFETCH(int, behaviour);
    QFETCH(int, generations);

    const Lattice start = latticeOf(rows);
    Automaton a;
    // Sizes the automaton's lattice first, so that the states written below have cells to go to.
    a.rebuild(start.dimension());
    for (int i = 0; i < start.dimension(); ++i)
        for (int j = 0; j < start.dimension(); ++j)
            a.lattice.setState(i, j, start.state(i, j));
    a.random.setSeed(seed);

    // Index g holds generation g. The starting lattice is entry 0, so the vectors end with
    // generations + 1 entries.
    std::vector<QByteArray> shapes{shape(a.lattice)};
    std::vector<bool> hasQ1{censusOf(a.lattice).q1 > 0};
    for (int g = 0; g < generations; ++g) {
        a.advance(behaviour);
        shapes.push_back(shape(a.lattice));
        hasQ1.push_back(censusOf(a.lattice).q1 > 0);
    }
    std::optional<std::int64_t> settled;
    // Walks back from the last but one generation while the shape equals the final one. If 398,
    // 399 and 400 are alike, the result is 398; if the last step changed something, the loop ends
    // at once and settled stays empty.
    for (int g = generations - 1; g >= 0 && shapes[std::size_t(g)] == shapes.back(); --g)
        settled = g;
    std::optional<std::int64_t> reached;
    // Starts at the last generation itself, because one lattice without Q1 already counts. A
    // source that reappears ends the walk, so the result is the start of the final stretch.
    for (int g = generations; g >= 0 && !hasQ1[std::size_t(g)]; --g)
        reached = g;

    // The timeline works from population counts, while the expected values come from whole
    // lattices; agreement shows that equal counts did not hide a changing shape in these runs.
    Timeline t;
    t.addHistory(a);
    const NetworkFigures f = analyseNetwork(a.lattice, &t);
    QCOMPARE(orMinus(f.settledGeneration), orMinus(settled));
    QCOMPARE(orMinus(f.allReachedGeneration), orMinus(reached));
    if (generations > 100)
        QVERIFY2(f.settledGeneration && f.allReachedGeneration, "the fixture is meant to settle");
}

void NetworkTest::jsonHasEveryKey()
{
    const QStringList keys = {"network_cells",   "network_components", "sources_total",          "sources_reached",
                              "connected",       "stretch_mean",       "stretch_max",            "fault_tolerance",
                              "all_reached_generation", "settled_generation"};
    // The first lattice has an unreached source and no stretch, the second a reached source with a
    // stretch, so both the null and the filled form of these keys are seen.
    for (const QString &rows : {QStringLiteral("22222/20002/20102/20002/22222"),
                                QStringLiteral("2222222/2555552/2500052/2302062/2002002/2002002/2222222")}) {
        // The timeline is passed in empty, yet the second lattice is expected to have an
        // all-reached generation: analyseNetwork has to count the lattice it is given as a
        // generation.
        Timeline t;
        const NetworkFigures f = analyseNetwork(latticeOf(rows), &t);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(figuresJson(f)), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject o = doc.object();
        for (const QString &key : keys)
            QVERIFY2(o.contains(key), qPrintable(key));
        QCOMPARE(o.value("network_cells").toDouble(), double(f.networkCells));
        QCOMPARE(o.value("connected").isBool(), true);
        // A missing value is written as null under its key, not left out, so readers can rely on
        // the key being there.
        QCOMPARE(o.value("stretch_mean").isNull(), !f.stretchMean);
        if (f.stretchMean)
            QCOMPARE(o.value("stretch_mean").toDouble(), *f.stretchMean);
        QCOMPARE(o.value("settled_generation").isNull(), true); // one generation: no step seen
        QCOMPARE(o.value("all_reached_generation").isNull(), f.sourcesUnreached > 0);
    }
}

// Nothing here needs widgets or an event loop, so the test runs without an application object.
QTEST_APPLESS_MAIN(NetworkTest)
#include "tst_network.moc"
