// Which events finish a step that runs ahead before they are delivered, and that a step run ahead
// gives what the same step on the calling thread gives.
#include "automaton.h"
#include "stepahead.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QtTest>

#include <memory>

using namespace veltrane;

namespace {

// Growth from one point in the middle of an n by n lattice, k generations in.
void grow(Automaton &a, int n, int k)
{
    a.random.setSeed(11);
    a.rebuild(n);
    a.lattice.setNextState(n / 2, n / 2, Q3);
    a.lattice.setNextState(n / 5, n / 3, Q1);
    a.commit();
    for (int g = 0; g < k; ++g)
        a.advance(0);
}

// Notes, on each event it receives, whether the step had been shown by then.
class Receiver : public QObject
{
public:
    explicit Receiver(const int &shown) : shown(shown) {}
    int shownAtDelivery = -1;

protected:
    bool event(QEvent *) override
    {
        shownAtDelivery = shown;
        return true;
    }

private:
    const int &shown;
};

} // namespace

class StepAheadTest : public QObject
{
    Q_OBJECT

private slots:
    void eventsThatFinishTheStep_data();
    void eventsThatFinishTheStep();
    void stepsAheadAsOnTheCallingThread();
};

void StepAheadTest::eventsThatFinishTheStep_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("finishes");
    QTest::newRow("mouse press") << 0 << true;
    QTest::newRow("key press") << 1 << true;
    QTest::newRow("timer of another object") << 2 << true;
    QTest::newRow("posted event of the application's own") << 3 << true;
    QTest::newRow("paint") << 4 << false;
    QTest::newRow("update request") << 5 << false;
    QTest::newRow("timer of a passed object") << 6 << false;
    QTest::newRow("child removed, as while a label paints") << 7 << false;
}

void StepAheadTest::eventsThatFinishTheStep()
{
    QFETCH(int, kind);
    QFETCH(bool, finishes);
    // One thread at n = 700: a step (a pass over 490,000 cells) takes far longer than the delivery
    // of one event, so an event that does not finish it arrives while it runs.
    Automaton a;
    grow(a, 700, 20);
    const std::int64_t before = a.generation;
    int shown = 0;
    StepAhead ahead(a, [&] {
        a.commit();
        ++shown;
    });
    Receiver receiver(shown);
    Receiver passed(shown);
    ahead.pass(&passed);
    std::unique_ptr<QEvent> event;
    QObject *to = &receiver;
    switch (kind) {
    case 0:
        event = std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        break;
    case 1:
        event = std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        break;
    case 2:
    case 6:
        event = std::make_unique<QTimerEvent>(1);
        to = kind == 6 ? &passed : &receiver;
        break;
    case 3:
        event = std::make_unique<QEvent>(QEvent::Type(QEvent::User + 1));
        break;
    case 4:
        event = std::make_unique<QPaintEvent>(QRect(0, 0, 4, 4));
        break;
    case 5:
        event = std::make_unique<QEvent>(QEvent::UpdateRequest);
        break;
    default:
        event = std::make_unique<QChildEvent>(QEvent::ChildRemoved, &passed);
        break;
    }
    ahead.launch(0);
    QCoreApplication::sendEvent(to, event.get());
    const auto *got = static_cast<Receiver *>(to);
    QCOMPARE(got->shownAtDelivery, finishes ? 1 : 0);
    QCOMPARE(ahead.take(), !finishes);
    QCOMPARE(a.generation, before + 1);
}

void StepAheadTest::stepsAheadAsOnTheCallingThread()
{
    for (int threads : {1, 4}) {
        Automaton ahead, here;
        grow(ahead, 130, 40);
        grow(here, 130, 40);
        ahead.setThreads(threads);
        StepAhead stepper(ahead, [&] { ahead.commit(); });
        for (int g = 0; g < 60; ++g) {
            stepper.launch(g % 2);
            stepper.launch(1 - g % 2); // a second start while one runs is no second step
            stepper.finish();
            QVERIFY(!stepper.take());
            here.advance(g % 2);
            QVERIFY(std::equal(ahead.lattice.words(), ahead.lattice.words() + ahead.lattice.wordCount(), here.lattice.words()));
            QCOMPARE(ahead.changedCells(), here.changedCells());
        }
        for (int i = 0; i < 130; ++i)
            for (int j = 0; j < 130; ++j)
                QCOMPARE(ahead.lattice.stamp(i, j), here.lattice.stamp(i, j));
        QCOMPARE(ahead.stampCounter, here.stampCounter);
        QVERIFY(ahead.historyQ7 == std::vector<double>(here.historyQ7));
        QtRandom a = ahead.random, b = here.random;
        QCOMPARE(a.next(), b.next());
    }
}

QTEST_MAIN(StepAheadTest)
#include "tst_stepahead.moc"
