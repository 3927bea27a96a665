/*
 * Checks that a HistorySeries, filled one value at a time, gives back exactly the doubles pushed
 * into it, and that it stores the usual series compactly. The data rows feed one round-trip test
 * through each way of reading the series: conversion, iterators, index, back() and comparison. Two
 * further tests cover the memory taken and an Automaton whose generation counter runs past
 * INT_MAX. No state is shared, so the tests can run in any order.
 */
#include "automaton.h"
#include "history.h"

#include <QtTest>

#include <climits>
#include <cstdint>
#include <vector>

using veltrane::Automaton;
using veltrane::HistorySeries;

// QTest::addColumn and QFETCH carry the values through QVariant, which needs the vector type
// declared as a metatype.
Q_DECLARE_METATYPE(std::vector<double>)

class HistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void keepsEveryValue_data();
    void keepsEveryValue();
    void smallCountsTakeTwoBytes();
    void generationCounterPassesTheIntLimit();
};

void HistoryTest::keepsEveryValue_data()
{
    QTest::addColumn<std::vector<double>>("values");
    QTest::newRow("empty") << std::vector<double>{};
    QTest::newRow("generation numbers") << std::vector<double>{1, 2, 3, 4, 5};
    QTest::newRow("a run that breaks") << std::vector<double>{7, 8, 9, 9, 3};
    QTest::newRow("a run of large numbers, then a small one") << std::vector<double>{70000, 70001, 70002, 5};
    QTest::newRow("counts") << std::vector<double>{0, 40000, 12, 65535, 0};
    QTest::newRow("past 16 bits") << std::vector<double>{3, 65535, 65536, 1, 268435456};
    QTest::newRow("past 32 bits") << std::vector<double>{3, 4294967295.0, 4294967296.0, 2};
    QTest::newRow("generations beyond 2^31") << std::vector<double>{2147483646.0, 2147483647.0, 2147483648.0, 2147483649.0};
    QTest::newRow("negative and fractional") << std::vector<double>{1, -1, 2.5, 0};
    QTest::newRow("first value fractional") << std::vector<double>{0.5, 1.5, 2.5};
}

void HistoryTest::keepsEveryValue()
{
    QFETCH(std::vector<double>, values);
    HistorySeries series;
    for (const double v : values)
        series.push_back(v);
    QCOMPARE(series.size(), values.size());
    QCOMPARE(series.empty(), values.empty());
    QCOMPARE(std::vector<double>(series), values);
    QCOMPARE(std::vector<double>(series.begin(), series.end()), values);
    for (std::size_t k = 0; k < values.size(); ++k)
        QCOMPARE(series[k], values[k]);
    QVERIFY(series == values);
    if (!values.empty()) {
        QCOMPARE(series.back(), values.back());
        // Only the last value differs, by one, so a comparison that looked at sizes or at the
        // start of a run alone would wrongly call the two equal.
        std::vector<double> other = values;
        other.back() += 1;
        QVERIFY(!(series == other));
    }
    series.clear();
    QVERIFY(series.empty());
    series.push_back(42);
    QCOMPARE(std::vector<double>(series), std::vector<double>{42});
}

// Counts below 2^16 (every lattice up to 255 x 255) take two bytes a generation; the
// generation numbers themselves take none.
void HistoryTest::smallCountsTakeTwoBytes()
{
    HistorySeries counts, generations;
    for (int t = 1; t <= 100000; ++t) {
        // The products stay below 2^31 (100000 * 7919 = 791900000) and the remainders below 40000,
        // so each count fits in 16 bits.
        counts.push_back((t * 7919) % 40000);
        generations.push_back(t);
    }
    QVERIFY2(counts.bytes() <= 2 * 2 * 100000, qPrintable(QString::number(counts.bytes())));
    QCOMPARE(generations.bytes(), std::size_t(0));
    QCOMPARE(generations[99999], 100000.0);
}

// Started two steps before the largest int, the counter and the history run on past it
// (UBSan reports any int arithmetic that overflows on the way).
void HistoryTest::generationCounterPassesTheIntLimit()
{
    Automaton a;
    a.rebuild(8);
    a.lattice.setState(3, 3, 3);
    a.lattice.setState(4, 5, 1);
    // Five steps from INT_MAX - 2 end at INT_MAX + 3 = 2147483650. The first history entry is
    // INT_MAX - 1, the number after the first step, not the one it started from.
    a.generation = INT_MAX - 2;
    for (int k = 0; k < 5; ++k)
        a.advance(0);
    QCOMPARE(a.generation, std::int64_t(INT_MAX) + 3);
    QCOMPARE(std::vector<double>(a.historyT),
             (std::vector<double>{double(INT_MAX) - 1, double(INT_MAX), double(INT_MAX) + 1, double(INT_MAX) + 2,
                                  double(INT_MAX) + 3}));
    QCOMPARE(a.historyQ0.size(), std::size_t(5));
    QCOMPARE(QString::number(a.generation), QStringLiteral("2147483650"));
}

QTEST_APPLESS_MAIN(HistoryTest)
#include "tst_history.moc"
