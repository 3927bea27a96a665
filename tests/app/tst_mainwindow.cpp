/*
 * Drives a MainWindow as a user would, by clicking its widgets and invoking its private slots by
 * name, and compares what the widgets show with the automaton read through engine(). The helpers
 * in the unnamed namespace find widgets by object name, so the tests depend on those names. Most
 * tests build a window of their own, rebuild or load a lattice, step it through evaluar, then
 * check lattice, scene items, status line and plots against each other. Reading engine() completes
 * a step under way, so tests that need the window running freely poll the status label instead.
 * Tests that change the working directory put it back at their end.
 */
#include "cuadro.h"
#include "dialog.h"
#include "lattices.h"
#include "mainwindow.h"
#include "populationplot.h"
#include "rectangulo.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <unistd.h>

using namespace veltrane;

namespace {

// Builds the rich text the label must match character for character, blanks and sub tags included.
// Chained arg calls fill the lowest numbered marker left, so the order of the calls decides which
// count lands where.
QString statusLine(int t, int q1, int q4, int q5, int q7, int q8)
{
    return QString("  T =  %1 - Q<sub>1</sub> = %2 - Q<sub>4</sub> = %3 - Q<sub>5</sub> = %4 - Q<sub>7</sub> = %5"
                   " - Q<sub>8</sub> = %6")
        .arg(t).arg(q1).arg(q4).arg(q5).arg(q7).arg(q8);
}

// The cell items of the window's scene, indexed by their square's position.
QVector<Rectangulo *> cellItems(MainWindow &w)
{
    // Callers work out a cell's row and column from its bounding rectangle and not from its index
    // in this list. The cast drops scene items of other types.
    QVector<Rectangulo *> cells;
    auto *view = w.findChild<QGraphicsView *>("graphicsView");
    for (QGraphicsItem *item : view->scene()->items(Qt::AscendingOrder))
        if (auto *cell = dynamic_cast<Rectangulo *>(item))
            cells << cell;
    return cells;
}

// Sums comparisons as 0 or 1 over the whole square, so the result lies between 0 and the dimension
// squared.
int countState(const Lattice &lattice, int s)
{
    int c = 0;
    for (int i = 0; i < lattice.dimension(); ++i)
        for (int j = 0; j < lattice.dimension(); ++j)
            c += lattice.state(i, j) == s;
    return c;
}

// Runs whole generations synchronously, without the timer or an event loop. The call goes by name
// through the meta-object because the slot is private. A failed QVERIFY here leaves this helper
// but not the calling test, which goes on with its next line.
void step(MainWindow &w, int times = 1)
{
    for (int k = 0; k < times; ++k)
        QVERIFY(QMetaObject::invokeMethod(&w, "evaluar"));
}

// Takes the user's route through the line edit and the button, so the text passes the window's own
// parsing and range check. A refused text leaves the old lattice in place.
void rebuildTo(MainWindow &w, const QString &text)
{
    w.findChild<QLineEdit *>("dimensionText")->setText(text);
    QTest::mouseClick(w.findChild<QPushButton *>("dimButton"), Qt::LeftButton);
}

// Tells the step timer by what it is not: single-shot, or set to 1000 ms. Once the slider has put
// the step timer itself at 1000 this search passes it over, so fetch the pointer before changing
// the speed.
QTimer *stepTimer(MainWindow &w)
{
    // The step timer is the window's only child timer that drives evaluar.
    for (QTimer *t : w.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        if (t->interval() != 1000 && !t->isSingleShot())
            return t;
    return nullptr;
}

// Gives the viewport position of a cell's centre; the column runs along x and the row along y. The
// division is between integers, as cell sides are whole: n = 9 gives 73, not 73.3. For n = 10 the
// side is 66, so cell (4, 5) is at scene point (363, 297).
QPoint viewPointOfCell(MainWindow &w, int i, int j)
{
    auto *view = w.findChild<QGraphicsView *>("graphicsView");
    const double side = 660 / w.engine().lattice.dimension();
    return view->mapFromScene(QPointF((j + 0.5) * side, (i + 0.5) * side));
}

// The generation the status line shows (reading the automaton would finish a step under way).
int shownGeneration(MainWindow &w)
{
    // From "  T =  12 - Q..." the part between the first two equals signs is cut out, then what
    // stands before its first dash, leaving 12. Text that is no number gives 0.
    return w.findChild<QLabel *>("generationLabel")->text().section('=', 1, 1).section('-', 0, 0).trimmed().toInt();
}

// Moves the speed slider to 0, where the step timer is always due.
void fullSpeed(MainWindow &w)
{
    // A slider reports a value only when it changes. Going through 1 first makes the move to 0 a
    // change even if the slider already stood there.
    auto *slider = w.findChild<QSlider *>("SliderTime");
    slider->setValue(1);
    slider->setValue(0);
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the test of the same name, which then runs once per row.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void startsWithTheSmallLattice();
    void slotsHaveTheirIndexes();
    void rebuilds_data();
    void rebuilds();
    void refusesBadDimensions_data();
    void refusesBadDimensions();
    void acceptsBlanksAroundTheDimension_data();
    void acceptsBlanksAroundTheDimension();
    void rebuildReleasesTheOldScene();
    void memoryStaysFlatOverRebuilds();
    void paintsWithAMousePress_data();
    void paintsWithAMousePress();
    void paintingIsSeenByTheNextStep();
    void stepsAndStatusLine();
    void startStopAndSpeed();
    void fullSpeedStepsAsOneByOne_data();
    void fullSpeedStepsAsOneByOne();
    void closesWhileAStepRunsAhead();
    void zoomsInAndOut();
    void zoomStopsAtItsLimits_data();
    void zoomStopsAtItsLimits();
    void statusMessagesFadeUnlessInForce();
    void windowKeepsTheFormsSize();
    void everyControlIsWhollyVisible();
    void colorButtonMatchesIgnoringCase_data();
    void colorButtonMatchesIgnoringCase();
    void behaviourSwitch();
    void plotFollowsTheHistory();
    void plotKeepsItsRangeWhileNothingGrows();
    void plotShowsTheLastStep();
    void plotWindows_data();
    void plotWindows();
    void plotWindowWithEmptyHistory();
    void aboutOpensANewDialogPerClick();
    void closedWindowsAreFreed_data();
    void closedWindowsAreFreed();
    void runsWithoutAnyPicture();
    void examplesLoad_data();
    void examplesLoad();
};

// Pins the state a fresh window has before any input: a 4 x 4 lattice with 12 border cells of Q2
// around 4 free ones, and a timer that is set but not running.
void MainWindowTest::startsWithTheSmallLattice()
{
    MainWindow w;
    const Lattice &lattice = w.engine().lattice;
    QCOMPARE(lattice.dimension(), 4);
    QCOMPARE(countState(lattice, Q2), 12);
    QCOMPARE(countState(lattice, Q0), 4);
    QCOMPARE(w.findChild<QLabel *>("LabelDim")->text(), QString("Actual dimension: 4"));
    QCOMPARE(w.findChild<QLabel *>("generationLabel")->text(), statusLine(0, 0, 0, 0, 0, 0));
    QCOMPARE(w.windowTitle(), QString("Veltrane v.1.0"));
    const auto cells = cellItems(w);
    QCOMPARE(cells.size(), 16);
    for (Rectangulo *c : cells) {
        // The item's position gives its cell: with a side of 165, an item at x = 330, y = 165
        // stands for row 1, column 2.
        const QRectF r = c->boundingRect();
        QCOMPARE(r.width(), 165.0);
        QCOMPARE(c->getState(), lattice.state(int(r.y() / 165), int(r.x() / 165)));
        QCOMPARE(c->getPaintState(), 0);
        QVERIFY(!c->isLocked());
    }
    QVERIFY(stepTimer(w));
    QVERIFY(!stepTimer(w)->isActive());
    QCOMPARE(stepTimer(w)->interval(), 1);
    // Twenty times the timer's interval passes with the event loop running, so a timer that had
    // started by itself would show as a generation above 0.
    QTest::qWait(20);
    QCOMPARE(w.engine().generation, 0);
}

// Pins order, signature and access of the slots, because code that calls through the meta-object
// by index breaks when one is inserted, removed or moved. A new slot has to be added to this list
// at the same position as in the class.
void MainWindowTest::slotsHaveTheirIndexes()
{
    const char *const expected[] = {
        "on_StartButton_clicked()", "on_StopButton_clicked()", "getNewman(int,int,int)",
        "NewmanOffset(int,int,int,int)", "dep(int,int,int)", "random()", "randomOffset()", "newGeneration()",
        "evaluar()", "updateDimension()", "actualiza(int,int,int)", "on_colorButton_clicked()",
        "on_dimButton_clicked()", "on_fileButton_clicked()", "on_salvaButton_clicked()", "updateGraphic()",
        "on_OffB_clicked()", "deviceDiscovered(QBluetoothDeviceInfo)", "timerGeneral(int)", "Cambio()",
        "on_ListaV_itemClicked(QListWidgetItem*)", "on_checkHormiga_clicked()", "on_pushButton_clicked()",
        "rastreo()", "on_AcercaB_clicked()", "on_vola_clicked()", "on_volb_clicked()",
        "on_pushButton_2_clicked()", "on_Comportamiento_clicked()"};
    const QMetaObject &meta = MainWindow::staticMetaObject;
    // methodOffset skips the methods inherited from the base classes. As the counts must agree and
    // the loop below finds slots at each index, a signal or an invokable method added to the
    // window fails here too.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), int(std::size(expected)));
    for (int index = 0; index < int(std::size(expected)); ++index) {
        const QMetaMethod method = meta.method(meta.methodOffset() + index);
        QCOMPARE(method.methodSignature(), QByteArray(expected[index]));
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), QMetaMethod::Private);
    }
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
}

// For n of 2 or more the border has 4n - 4 cells and the inside (n - 2) squared: n = 10 gives 36
// and 64. A single cell is all border. Each n here divides 660, so the cells fill the scene
// exactly.
void MainWindowTest::rebuilds_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("border");
    QTest::addColumn<int>("inside");
    QTest::newRow("1") << 1 << 1 << 0;
    QTest::newRow("2") << 2 << 4 << 0;
    QTest::newRow("3") << 3 << 8 << 1;
    QTest::newRow("10") << 10 << 36 << 64;
    QTest::newRow("660") << 660 << 2636 << 432964;
}

// A rebuild has to reset everything a run leaves behind: timer, generation, history, status line
// and behaviour switch. The test dirties all of these first, so that a reset left out shows.
void MainWindowTest::rebuilds()
{
    QFETCH(int, n);
    QFETCH(int, border);
    QFETCH(int, inside);
    MainWindow w;
    // Turns the behaviour switch on, so that the check after the rebuild can tell a reset switch
    // from one that was left alone.
    QMetaObject::invokeMethod(&w, "Cambio");
    step(w, 3);
    stepTimer(w)->start();
    rebuildTo(w, QString::number(n));

    const Lattice &lattice = w.engine().lattice;
    QCOMPARE(lattice.dimension(), n);
    QCOMPARE(countState(lattice, Q2), border);
    QCOMPARE(countState(lattice, Q0), inside);
    QVERIFY(!stepTimer(w)->isActive());
    QCOMPARE(w.engine().generation, 0);
    QVERIFY(w.engine().historyT.empty());
    QCOMPARE(w.findChild<QLabel *>("LabelDim")->text(), QString("Actual dimension: %1").arg(n));
    QCOMPARE(w.findChild<QLabel *>("generationLabel")->text(), statusLine(0, 0, 0, 0, 0, 0));

    const auto cells = cellItems(w);
    // One item per cell: at n = 660 this is 435600 items of side 1, so this row is by far the
    // heaviest of the table.
    QCOMPARE(cells.size(), n * n);
    const int side = 660 / n;
    for (Rectangulo *c : cells) {
        const QRectF r = c->boundingRect();
        QCOMPARE(int(r.width()), side);
        QCOMPARE(int(r.x()) % side, 0);
        QCOMPARE(int(r.y()) % side, 0);
        QCOMPARE(c->getState(), lattice.state(int(r.y()) / side, int(r.x()) / side));
    }

    // The behaviour switch is off again: one click turns it on.
    QTest::ignoreMessage(QtDebugMsg, "0");
    // The slot logs the switch's value from before the click. Had the rebuild left the switch on,
    // it would log "1", and the test would fail because the expected "0" never came.
    QMetaObject::invokeMethod(&w, "Cambio");

    step(w);
    QCOMPARE(w.engine().historyT, std::vector<double>{1.0});
    // The history records the generation a step began from, so the first entry is the untouched
    // inside: 64 free cells for n = 10.
    QCOMPARE(w.engine().historyQ0, std::vector<double>{double(inside)});
}

// Texts that must leave the lattice alone: empty or blank input, trailing letters, other number
// formats, stray signs, and values just outside or far outside 1 to 660. The value 10^12 does not
// fit a 32-bit int, so it also covers overflow while parsing.
void MainWindowTest::refusesBadDimensions_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("letters") << "abc";
    QTest::newRow("number then letters") << "12abc";
    QTest::newRow("fraction") << "4.5";
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-3";
    QTest::newRow("one too many") << "661";
    QTest::newRow("10^12") << "1000000000000";
    QTest::newRow("hexadecimal") << "0x10";
    QTest::newRow("only zeros") << "0000000000000";
    QTest::newRow("two signs") << "+-7";
    QTest::newRow("blank inside") << "1 2";
    QTest::newRow("plus sign alone") << "+";
    QTest::newRow("minus zero") << "-0";
}

// A refusal must be free of side effects even in mid-run, so the window is given a lattice of its
// own, a running timer and two generations before the bad text is entered.
void MainWindowTest::refusesBadDimensions()
{
    QFETCH(QString, text);
    MainWindow w;
    // Dimension 7 differs from the starting 4, so a refusal that fell back to the default lattice
    // would be noticed.
    rebuildTo(w, "7");
    auto cells = cellItems(w);
    QTest::mouseClick(w.findChild<QPushButton *>("StartButton"), Qt::LeftButton);
    step(w, 2);
    const int generation = w.engine().generation;
    const QString status = w.findChild<QLabel *>("generationLabel")->text();

    rebuildTo(w, text);
    QCOMPARE(w.engine().lattice.dimension(), 7);
    QCOMPARE(w.engine().generation, generation);
    QCOMPARE(w.findChild<QLabel *>("generationLabel")->text(), status);
    QCOMPARE(w.findChild<QLabel *>("LabelDim")->text(), QString("Actual dimension: 7"));
    // Compares the item pointers, not their contents: the scene must still hold the very same
    // objects, not equal ones built anew.
    QCOMPARE(cellItems(w), cells);
    QVERIFY(stepTimer(w)->isActive());
    const QString message = w.statusBar()->currentMessage();
    QVERIFY2(message.contains("1 to 660"), qPrintable(message));
    // The refusal is told in the status bar; a message box would stop a running simulation until
    // someone closed it.
    QVERIFY(w.findChildren<QDialog *>().isEmpty());
}

void MainWindowTest::acceptsBlanksAroundTheDimension_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::newRow("blanks around") << "  12 " << 12;
    QTest::newRow("tab and newline") << "\t660\n" << 660;
    QTest::newRow("leading zeros") << "000000000009" << 9; // leading zeros are still the number
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("plus sign and zeros") << " +0001" << 1;
}

// The counterpart of the refusals: surrounding white space, a plus sign and leading zeros, however
// many, do not stop a number from being accepted.
void MainWindowTest::acceptsBlanksAroundTheDimension()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    MainWindow w;
    // Leaves a refusal in the status bar on purpose. The last check then proves that an accepted
    // rebuild replaces it, which a fresh window could not show.
    rebuildTo(w, "abc");
    rebuildTo(w, text);
    QCOMPARE(w.engine().lattice.dimension(), n);
    QCOMPARE(w.findChild<QLabel *>("LabelDim")->text(), QString("Actual dimension: %1").arg(n));
    QVERIFY(!w.statusBar()->currentMessage().contains("refused"));
}

// The old scene has to go during the rebuild itself. The test runs no event loop between the click
// and the check, so a deletion put off until later would be seen as a scene still alive.
void MainWindowTest::rebuildReleasesTheOldScene()
{
    MainWindow w;
    // A QPointer turns null when its object is destroyed, so it can be asked about the scene after
    // the rebuild where a plain pointer would dangle.
    QPointer<QGraphicsScene> first = w.findChild<QGraphicsView *>("graphicsView")->scene();
    rebuildTo(w, "30");
    QVERIFY(first.isNull());
    QCOMPARE(w.findChildren<QGraphicsScene *>().size(), 1);
    for (int k = 0; k < 20; ++k)
        rebuildTo(w, QString::number(5 + k % 7));
    QCOMPARE(w.findChildren<QGraphicsScene *>().size(), 1);
    // The last round has k = 19, and 5 + 19 % 7 is 10, so the scene must hold the 100 items of a
    // 10 x 10 lattice and none from the rounds before.
    QCOMPARE(cellItems(w).size(), 10 * 10);
}

void MainWindowTest::memoryStaysFlatOverRebuilds()
{
    // Under LeakSanitizer this loop is the leak check; resident memory says little there.
    auto residentKiB = [] {
        // The second field of statm is the resident size in pages. With 4096-byte pages, 5000
        // pages make 20000 KiB. The result is -1 where the file is absent or has another shape,
        // and the test is then skipped.
        QFile statm("/proc/self/statm");
        if (!statm.open(QIODevice::ReadOnly))
            return -1L;
        const QList<QByteArray> fields = statm.readAll().split(' ');
        return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1L;
    };
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    long warm = 0;
    // Alternates 199 and 200, so the dimension changes on every round. Both memory readings follow
    // an odd k (19 and 199), which means both are taken at 200 x 200 and can be compared.
    for (int k = 0; k < 200; ++k) {
        rebuildTo(w, k % 2 ? "200" : "199");
        // Steps once and handles events so that the buffers and drawing a real run needs are
        // allocated too, and not just the lattice and its items.
        QMetaObject::invokeMethod(&w, "evaluar");
        QCoreApplication::processEvents();
        // The first 20 rounds let the allocator and Qt's caches reach their working size; growth
        // is measured from there.
        if (k == 19)
            warm = residentKiB();
    }
    QCOMPARE(cellItems(w).size(), 200 * 200);
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps freed memory in quarantine: only the leak check at exit applies");
#endif
    const long end = residentKiB();
    if (warm < 0 || end < 0)
        QSKIP("no /proc/self/statm on this system");
    qInfo("resident memory after 20 rebuilds at n = 200: %ld KiB, after 200: %ld KiB", warm, end);
    // The limit allows for noise of the allocator. Spread over 180 rebuilds, 20 MiB is about 114
    // KiB each, so a leak of some 3 bytes per cell and rebuild is enough to fail.
    QVERIFY2(end - warm < 20 * 1024, qPrintable(QString("resident memory grew from %1 KiB to %2 KiB").arg(warm).arg(end)));
}

// The rows pair each state with a different mouse button, which shows that the chosen state and
// not the button decides what is painted.
void MainWindowTest::paintsWithAMousePress_data()
{
    QTest::addColumn<int>("boxIndex");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("painted");
    QTest::newRow("source, left button") << 1 << int(Qt::LeftButton) << int(Q1);
    QTest::newRow("repellent, right button") << 2 << int(Qt::RightButton) << int(Q2);
    QTest::newRow("initial point, middle button") << 3 << int(Qt::MiddleButton) << int(Q3);
}

// Covers the way from the combo box to the lattice: the choice takes effect through colorButton, a
// press then writes the state into the one cell under the pointer, and a lock on the cells holds
// presses off.
void MainWindowTest::paintsWithAMousePress()
{
    QFETCH(int, boxIndex);
    QFETCH(int, button);
    QFETCH(int, painted);
    MainWindow w;
    // The window is shown and exposed first, so that the view has its final geometry when scene
    // points are mapped to viewport pixels.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    rebuildTo(w, "10");
    auto *view = w.findChild<QGraphicsView *>("graphicsView");

    // Before any colorButton click, a press paints free space.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, viewPointOfCell(w, 0, 0));
    // Cell (0, 0) is on the border and started as Q2, so reading Q0 proves that the press did
    // paint.
    QCOMPARE(w.engine().lattice.state(0, 0), int(Q0));

    w.findChild<QComboBox *>("stateBox")->setCurrentIndex(boxIndex);
    QCOMPARE(w.engine().lattice.state(4, 5), int(Q0)); // choosing alone changes nothing
    QTest::mouseClick(w.findChild<QPushButton *>("colorButton"), Qt::LeftButton);
    QTest::mouseClick(view->viewport(), Qt::MouseButton(button), {}, viewPointOfCell(w, 4, 5));
    QCOMPARE(w.engine().lattice.state(4, 5), painted);
    // The neighbours to the left and below must be untouched, which would catch rows and columns
    // being swapped or a point mapped one cell off.
    QCOMPARE(w.engine().lattice.state(4, 4), int(Q0));
    QCOMPARE(w.engine().lattice.state(5, 5), int(Q0));

    // "Put ant" locks every cell: a press changes nothing; the next click unlocks.
    auto *putAnt = w.findChild<QRadioButton *>("checkHormiga");
    QTest::mouseClick(putAnt, Qt::LeftButton);
    QTest::mouseClick(view->viewport(), Qt::MouseButton(button), {}, viewPointOfCell(w, 6, 6));
    QCOMPARE(w.engine().lattice.state(6, 6), int(Q0));
    QTest::mouseClick(putAnt, Qt::LeftButton);
    QTest::mouseClick(view->viewport(), Qt::MouseButton(button), {}, viewPointOfCell(w, 6, 6));
    QCOMPARE(w.engine().lattice.state(6, 6), painted);
}

// A press must reach the lattice that the next step reads, and not just the item on screen. An
// initial point painted in the middle of free space has to start growing.
void MainWindowTest::paintingIsSeenByTheNextStep()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    rebuildTo(w, "9");
    w.findChild<QComboBox *>("stateBox")->setCurrentIndex(3);
    QTest::mouseClick(w.findChild<QPushButton *>("colorButton"), Qt::LeftButton);
    auto *view = w.findChild<QGraphicsView *>("graphicsView");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, viewPointOfCell(w, 4, 4));
    // Growth depends on random numbers and this test sets no seed, so it steps until a Q7
    // neighbour appears and gives up after 30 generations.
    for (int t = 0; t < 30 && w.engine().lattice.countNeighbours(4, 4, Q7) == 0; ++t)
        step(w);
    QVERIFY2(w.engine().lattice.countNeighbours(4, 4, Q7) > 0, "the painted initial point grows");
    // Stamps run one ahead of the generation: after 6 steps the painted cell carries 7.
    QCOMPARE(w.engine().lattice.stamp(4, 4), std::int64_t(w.engine().generation + 1));
    // Every item holds and shows what the lattice holds.
    for (Rectangulo *c : cellItems(w)) {
        const QRectF r = c->boundingRect();
        // Items are 73 wide here, as 660 / 9 is cut to a whole number. Dividing by 73.3 instead
        // would put the items of later columns one cell too low.
        QCOMPARE(c->getState(), w.engine().lattice.state(int(r.y()) / 73, int(r.x()) / 73));
    }
}

// Fixes which moment the numbers belong to: T is the generation just reached, while the counts are
// taken from the generation before it.
void MainWindowTest::stepsAndStatusLine()
{
    MainWindow w;
    w.seedRandom(1234);
    rebuildTo(w, "4");
    step(w);
    QCOMPARE(w.findChild<QLabel *>("generationLabel")->text(), statusLine(1, 0, 0, 0, 0, 0));
    QCOMPARE(w.engine().historyQ0, std::vector<double>{4.0});

    // A network piece: the counts shown are those of the generation each step began from.
    w.loadStates(5, {2, 2, 2, 2, 2, 2, 1, 5, 8, 2, 2, 7, 4, 3, 2, 2, 0, 0, 0, 2, 2, 2, 2, 2, 2});
    // The inner rows loaded are 1 5 8, 7 4 3 and 0 0 0, so each of the five counts shown is 1 and
    // three cells are free. T is 1 again because loading starts a new run.
    step(w);
    QCOMPARE(w.findChild<QLabel *>("generationLabel")->text(), statusLine(1, 1, 1, 1, 1, 1));
    QCOMPARE(w.engine().countQ0, 3);
    const Automaton &a = w.engine();
    step(w, 9);
    QCOMPARE(int(a.historyT.size()), 10);
    QCOMPARE(w.findChild<QLabel *>("generationLabel")->text(),
             statusLine(10, a.countQ1, a.countQ4, a.countQ5, a.countQ7, a.countQ8));
    // The time axis has one entry per step, counting from 1 without gaps: 1 step and then 9 more
    // give 1 to 10.
    for (std::size_t k = 0; k < a.historyT.size(); ++k)
        QCOMPARE(a.historyT[k], double(k + 1));
}

// Start and stop belong to the buttons and the interval to the slider; neither may do the other's
// work.
void MainWindowTest::startStopAndSpeed()
{
    MainWindow w;
    // Fetched before the slider moves, since stepTimer would not recognise the timer at 1000 ms.
    QTimer *timer = stepTimer(w);
    w.findChild<QSlider *>("SliderTime")->setValue(1000);
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(!timer->isActive()); // moving the slider does not start it
    w.findChild<QSlider *>("SliderTime")->setValue(0);
    QTest::mouseClick(w.findChild<QPushButton *>("StartButton"), Qt::LeftButton);
    QVERIFY(timer->isActive());
    QTRY_VERIFY(w.engine().generation >= 3);
    QTest::mouseClick(w.findChild<QPushButton *>("StopButton"), Qt::LeftButton);
    QVERIFY(!timer->isActive());
    // Reading the engine completes a step that was running ahead, so this is the final generation,
    // and the wait that follows must not add to it.
    const int stoppedAt = w.engine().generation;
    QTest::qWait(30);
    QCOMPARE(w.engine().generation, stoppedAt);
    // A second stop on a stopped window has to leave it stopped, not toggle it back on.
    QTest::mouseClick(w.findChild<QPushButton *>("StopButton"), Qt::LeftButton);
    QVERIFY(!timer->isActive());
}

void MainWindowTest::fullSpeedStepsAsOneByOne_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("64") << 64;
    // Steps there take long enough on every core for a click to come while one runs.
    QTest::newRow("660") << 660;
}

// Replays the window's run on a bare Automaton and demands the same result to the last random
// draw. First the window runs freely through a press, a switch and a stop, with the generation of
// each noted; then the reference takes the same events at the same generations.
void MainWindowTest::fullSpeedStepsAsOneByOne()
{
    // At slider 0 the next step runs while the window draws the last one; a press, the behaviour
    // switch and the stop still come between two generations, as if the window stepped alone.
    QFETCH(int, n);
    const unsigned seed = 77;
    MainWindow w;
    // The seed is set before the lattice is loaded, and the reference below keeps that order, so
    // both draw from the same point of the sequence.
    w.seedRandom(seed);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.loadStates(n, benchlattices::growing(n));
    w.findChild<QComboBox *>("stateBox")->setCurrentIndex(2);
    QTest::mouseClick(w.findChild<QPushButton *>("colorButton"), Qt::LeftButton);
    fullSpeed(w);
    auto *view = w.findChild<QGraphicsView *>("graphicsView");
    QTest::mouseClick(w.findChild<QPushButton *>("StartButton"), Qt::LeftButton);

    // Polls the label because reading the engine would finish the step under way and so hide the
    // overlap this test is about. The timeout is long for the sake of the 660 lattice.
    QTRY_VERIFY_WITH_TIMEOUT(shownGeneration(w) >= 30, 20000);
    // A cell off the centre, in a different row and column: (36, 29) for n = 64. Swapped indices
    // would not go unnoticed.
    const int pi = n / 2 + 4, pj = n / 2 - 3;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, viewPointOfCell(w, pi, pj));
    // Read straight after the press, so it names the generation the paint came after. The replay
    // steps up to exactly this point before it applies the paint.
    const std::int64_t pressedAt = w.engine().generation;
    QCOMPARE(w.engine().lattice.state(pi, pj), int(Q2));
    // A copy of the whole lattice right after the press, needed because the run goes on and the
    // cells touched by the press cannot be told from later states.
    std::vector<int> afterPress;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            afterPress.push_back(w.engine().lattice.state(i, j));

    QTRY_VERIFY_WITH_TIMEOUT(shownGeneration(w) >= pressedAt + 30, 20000);
    QTest::ignoreMessage(QtDebugMsg, "0");
    QTest::mouseClick(w.findChild<QPushButton *>("Comportamiento"), Qt::LeftButton);
    // From this generation on the run follows the other behaviour, which the replay passes as
    // advance(1) in place of advance(0).
    const std::int64_t switchedAt = w.engine().generation;

    QTRY_VERIFY_WITH_TIMEOUT(shownGeneration(w) >= switchedAt + 30, 20000);
    QTest::mouseClick(w.findChild<QPushButton *>("StopButton"), Qt::LeftButton);
    const Automaton &a = w.engine();
    const std::int64_t stoppedAt = a.generation;
    // After a stop the label must agree with the engine: no generation may be computed and kept
    // that the window does not show.
    QCOMPARE(std::int64_t(shownGeneration(w)), stoppedAt);
    QTest::qWait(30);
    QCOMPARE(a.generation, stoppedAt);

    Automaton alone;
    alone.random.setSeed(seed);
    alone.rebuild(n);
    const std::vector<int> start = benchlattices::growing(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            alone.lattice.setNextState(i, j, start[std::size_t(i) * std::size_t(n) + std::size_t(j)]);
    // The start states were written as next states, so they have to be committed before the first
    // advance, or the run would begin from the lattice that rebuild left.
    alone.commit();
    while (alone.generation < pressedAt)
        alone.advance(0);
    // The press painted the cells under the pointer (where cells are smaller than a pixel, up to
    // four) and nothing else: the rest is the generation it came after.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int painted = afterPress[std::size_t(i) * std::size_t(n) + std::size_t(j)];
            if (painted == alone.lattice.state(i, j))
                continue;
            // A difference is accepted as paint if it is Q2 and at most one row and one column
            // from the target; anything else means the press and a step got mixed.
            QVERIFY2(painted == Q2 && std::abs(i - pi) <= 1 && std::abs(j - pj) <= 1,
                     qPrintable(QString("cell (%1, %2) differs after the press").arg(i).arg(j)));
            // Carries the paint over into the reference, which then continues from the same
            // lattice as the window did.
            alone.lattice.setState(i, j, Q2);
        }
    }
    while (alone.generation < switchedAt)
        alone.advance(0);
    while (alone.generation < stoppedAt)
        alone.advance(1);

    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // States alone could agree by chance or for a while; orientation and stamp also feed
            // the comparison, so a difference in the order of updates shows as well.
            QCOMPARE(a.lattice.state(i, j), alone.lattice.state(i, j));
            QCOMPARE(a.lattice.orientation(i, j), alone.lattice.orientation(i, j));
            QCOMPARE(a.lattice.stamp(i, j), alone.lattice.stamp(i, j));
        }
    }
    QCOMPARE(a.stampCounter, alone.stampCounter);
    QCOMPARE(a.peakCount, alone.peakCount);
    QVERIFY(a.historyT == std::vector<double>(alone.historyT));
    QVERIFY(a.historyQ5 == std::vector<double>(alone.historyQ5));
    QVERIFY(a.historyQ7 == std::vector<double>(alone.historyQ7));
    // Copies are drawn from, so the window's own generator stays where it is. Equal next numbers
    // show that both runs stand at the same point of the random sequence.
    QtRandom mine = a.random, theirs = alone.random;
    QCOMPARE(mine.next(), theirs.next());
    // The items hold what the lattice holds.
    for (Rectangulo *c : cellItems(w)) {
        const QRectF r = c->boundingRect();
        // The item side is cut to whole units, 10 for n = 64, and the same cut side has to be used
        // to get back to the row and column.
        QCOMPARE(c->getState(), a.lattice.state(int(r.y()) / (660 / n), int(r.x()) / (660 / n)));
    }
}

// Destroys the window in full flight. There is nothing to compare at the end: the test passes when
// the destructor returns without a crash or a hang.
void MainWindowTest::closesWhileAStepRunsAhead()
{
    for (int n : {40, 660}) {
        auto *w = new MainWindow;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->loadStates(n, benchlattices::growing(n));
        fullSpeed(*w);
        QTest::mouseClick(w->findChild<QPushButton *>("StartButton"), Qt::LeftButton);
        // Waits on the label, as a call to engine() here would finish the step that the deletion
        // is meant to interrupt.
        QTRY_VERIFY_WITH_TIMEOUT(shownGeneration(*w) >= 20, 20000);
        delete w; // with the timer running and, most likely, a step under way
    }
}

// One click scales by 1.5 and the opposite click by two thirds, so equal numbers of both lead back
// to the fitted scale. The factors do not cancel exactly in floating point, hence the fuzzy
// comparisons.
void MainWindowTest::zoomsInAndOut()
{
    MainWindow w;
    auto *view = w.findChild<QGraphicsView *>("graphicsView");
    // The scale that fits the whole lattice into the view is the reference for all later checks,
    // as it depends on the view's size.
    const double fitted = view->transform().m11();
    QTest::mouseClick(w.findChild<QPushButton *>("vola"), Qt::LeftButton);
    QVERIFY(qFuzzyCompare(view->transform().m11(), fitted * 1.5));
    QTest::mouseClick(w.findChild<QPushButton *>("vola"), Qt::LeftButton);
    QTest::mouseClick(w.findChild<QPushButton *>("volb"), Qt::LeftButton);
    QTest::mouseClick(w.findChild<QPushButton *>("volb"), Qt::LeftButton);
    QVERIFY(qFuzzyCompare(view->transform().m11(), fitted));
    QVERIFY(qFuzzyCompare(view->transform().m22(), fitted));
    QTest::mouseClick(w.findChild<QPushButton *>("vola"), Qt::LeftButton);
    rebuildTo(w, "4"); // a rebuild fits the lattice again
    QVERIFY(qFuzzyCompare(view->transform().m11(), fitted));
}

void MainWindowTest::zoomStopsAtItsLimits_data()
{
    QTest::addColumn<QString>("dimension");
    QTest::newRow("4 x 4") << "4";
    QTest::newRow("660 x 660") << "660";
}

// Zoom in stops once a cell is larger than the whole view, zoom out once the lattice is smaller
// than a pixel; from either limit one step the other way is taken as usual.
void MainWindowTest::zoomStopsAtItsLimits()
{
    QFETCH(QString, dimension);
    MainWindow w;
    rebuildTo(w, dimension);
    auto *view = w.findChild<QGraphicsView *>("graphicsView");
    const double cell = cellItems(w).first()->boundingRect().width();
    const double lattice = view->scene()->sceneRect().width();
    // The longer side of the viewport counts: a cell must exceed the view in both directions
    // before zooming in ends.
    const int viewSide = std::max(view->viewport()->width(), view->viewport()->height());

    for (const auto &[slot, back] : {std::pair{"on_vola_clicked", "on_volb_clicked"}, std::pair{"on_volb_clicked", "on_vola_clicked"}}) {
        double before = 0;
        int clicks = 0;
        // An unchanged scale marks the limit. The cap of 5000 clicks keeps the loop finite should
        // the scale go on changing; the checks after it would then fail.
        do {
            before = view->transform().m11();
            QVERIFY(QMetaObject::invokeMethod(&w, slot));
        } while (view->transform().m11() != before && ++clicks < 5000);
        const double limit = view->transform().m11();
        QVERIFY(std::isfinite(limit) && limit > 0);
        const QString message = w.statusBar()->currentMessage();
        QVERIFY2(message.startsWith("Zoom limit"), qPrintable(message));
        if (QByteArray(slot) == "on_vola_clicked") {
            // With a cell of 165 and a viewport of 660, for example, the limit must lie above 4
            // and at most at 6: the step before it still began with a cell no larger than the
            // view.
            QVERIFY(cell * limit > viewSide);
            QVERIFY(cell * limit / 1.5 <= viewSide); // the last step taken started below the limit
        } else {
            // For a scene 660 wide the final scale is below 1/660 and at least 1/990, so the
            // lattice fell under one pixel with the last step and not earlier.
            QVERIFY(lattice * limit < 1);
            QVERIFY(lattice * limit * 1.5 >= 1);
        }
        QVERIFY(QMetaObject::invokeMethod(&w, back));
        // Uses the factor of the opposite button, since the step back has to be a full ordinary
        // one and not a return to some remembered scale.
        const double expected = QByteArray(slot) == "on_vola_clicked" ? limit * 0.6666666666666666 : limit * 1.5;
        QVERIFY(qFuzzyCompare(view->transform().m11(), expected));
        QVERIFY(!w.statusBar()->currentMessage().startsWith("Zoom limit"));
    }
}

// A report fades after about ten seconds; a refusal that still holds (here, zoom at its limit)
// stays until something replaces it. Qt's status bar keeps a timer child while a message fades.
void MainWindowTest::statusMessagesFadeUnlessInForce()
{
    MainWindow w;
    // Gives the interval of the status bar's running timer, or 0 when none runs, which means that
    // the message stays.
    auto fading = [&w]() -> int {
        for (QTimer *t : w.statusBar()->findChildren<QTimer *>())
            if (t->isActive())
                return t->interval();
        return 0;
    };
    rebuildTo(w, "abc");
    QVERIFY(w.statusBar()->currentMessage().contains("refused"));
    // The range from 5 to 15 seconds leaves room to tune the time without touching the test, but
    // rules out a message that flashes by or stays for good.
    QVERIFY2(fading() >= 5000 && fading() <= 15000, qPrintable(QString::number(fading())));
    rebuildTo(w, "5");
    QVERIFY(w.statusBar()->currentMessage().startsWith("New lattice"));
    QVERIFY(fading() >= 5000 && fading() <= 15000);

    // Cells start at side 132 for n = 5 and grow by half with each call, so the limit comes long
    // before 100 calls; the count just bounds the loop.
    for (int k = 0; k < 100 && !w.statusBar()->currentMessage().startsWith("Zoom limit"); ++k)
        QVERIFY(QMetaObject::invokeMethod(&w, "on_vola_clicked"));
    QVERIFY(w.statusBar()->currentMessage().startsWith("Zoom limit"));
    QCOMPARE(fading(), 0);
}

void MainWindowTest::windowKeepsTheFormsSize()
{
    MainWindow w;
    QCOMPARE(w.minimumSize(), QSize(1352, 734));
    // Qt bounds a resize by the minimum size, so asking for 600 x 400 leaves the window at the
    // form's size.
    w.resize(600, 400);
    QCOMPARE(w.size(), QSize(1352, 734));
}

// The menus, tool bar and status bar take their rows without covering any control of the form.
void MainWindowTest::everyControlIsWhollyVisible()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QList<QWidget *> bars = {w.menuBar(), w.statusBar()};
    for (QToolBar *bar : w.findChildren<QToolBar *>())
        bars << bar;
    // Takes direct children alone; inner parts such as a view's viewport or scroll bars lie within
    // their parent and need no check of their own.
    const auto controls = w.centralWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    // Guards against a hollow pass: with no controls found, the loop below would have nothing to
    // complain about.
    QVERIFY(controls.size() > 10);
    for (QWidget *control : controls) {
        // Mapped into window coordinates, which the bars' geometry uses as well, being relative to
        // the window. Without the mapping the two rectangles could not be compared.
        const QRect area(control->mapTo(&w, QPoint(0, 0)), control->size());
        QVERIFY2(w.rect().contains(area), qPrintable(control->objectName() + " lies outside the window"));
        for (QWidget *bar : bars)
            QVERIFY2(!bar->isVisible() || !bar->geometry().intersects(area),
                     qPrintable(QString("%1 covers %2 rows of %3")
                                    .arg(bar->objectName())
                                    .arg(bar->geometry().intersected(area).height())
                                    .arg(control->objectName())));
    }
}

// The spelling varies in case on purpose, while the codes 0 to 3 are the paint states expected for
// the four meanings.
void MainWindowTest::colorButtonMatchesIgnoringCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("Free Space") << "Free Space" << 0;
    QTest::newRow("SOURCE") << "SOURCE" << 1;
    QTest::newRow("repellent") << "repellent" << 2;
    QTest::newRow("Initial Point") << "Initial Point" << 3;
}

void MainWindowTest::colorButtonMatchesIgnoringCase()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    MainWindow w;
    auto *box = w.findChild<QComboBox *>("stateBox");
    QCOMPARE(box->count(), 4);
    // Replaces the text of the selected entry and leaves the selection alone, so the code has to
    // come from the text and not from the entry's index.
    box->setItemText(box->currentIndex(), text);
    // The value 7 is none of the expected codes. It makes a click that sets nothing visible, even
    // in the row that expects 0.
    for (Rectangulo *c : cellItems(w))
        c->setPaintState(7);
    QTest::mouseClick(w.findChild<QPushButton *>("colorButton"), Qt::LeftButton);
    for (Rectangulo *c : cellItems(w))
        QCOMPARE(c->getPaintState(), code);
}

// Checks both faces of the switch: the picture on the button, and the rule that the next step
// follows.
void MainWindowTest::behaviourSwitch()
{
    QTemporaryDir pictures;
    QVERIFY(pictures.isValid());
    // Plain green and red squares stand in for the real pictures, so one pixel tells which was
    // loaded. The second letter decides the colour: n in on.png, f in off.png.
    for (const char *name : {"on.png", "off.png"}) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(name[1] == 'n' ? Qt::green : Qt::red);
        QVERIFY(image.save(pictures.filePath(name)));
    }
    const QString previous = QDir::currentPath();
    // Has to come before the window is built, because the pictures are looked up relative to the
    // current directory and the first icon is already there after construction.
    QVERIFY(QDir::setCurrent(pictures.path()));
    MainWindow w;
    auto *button = w.findChild<QPushButton *>("Comportamiento");
    auto iconColour = [&] { return button->icon().pixmap(8, 8).toImage().pixelColor(4, 4); };
    QCOMPARE(button->iconSize(), QSize(50, 50));
    QCOMPARE(iconColour(), QColor(Qt::red));

    QTest::ignoreMessage(QtDebugMsg, "0");
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(iconColour(), QColor(Qt::green));
    // The switch lets a Q4 cell beside free space join the network.
    w.loadStates(4, {2, 2, 2, 2, 2, 3, 2, 2, 2, 4, 0, 2, 2, 2, 2, 2});
    QCOMPARE(iconColour(), QColor(Qt::red)); // a load rebuilds: off again
    QTest::ignoreMessage(QtDebugMsg, "0");
    QTest::mouseClick(button, Qt::LeftButton);
    // The loaded inner rows are 3 2 and 4 0, so the Q4 cell at (2, 1) has the free cell at (2, 2)
    // on its right and the Q3 cell above it.
    step(w);
    QCOMPARE(w.engine().lattice.state(2, 1), int(Q5));

    QTest::ignoreMessage(QtDebugMsg, "1");
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(iconColour(), QColor(Qt::red));
    QVERIFY(QDir::setCurrent(previous));
}

// Compares every point of every curve with the engine's history after each step, so a point
// dropped, doubled or shifted while curves are extended is caught at the step where it happens.
void MainWindowTest::plotFollowsTheHistory()
{
    MainWindow w;
    w.seedRandom(77);
    auto *plot = w.findChild<QCustomPlot *>("graphicWidget");
    QCOMPARE(plot->graphCount(), 0);
    rebuildTo(w, "30");
    w.loadStates(6, {2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1, 2, 2, 0, 3, 0, 0, 2, 2, 0, 0, 0, 0, 2, 2, 1, 0, 0, 0, 2,
                     2, 2, 2, 2, 2, 2});
    const Automaton &a = w.engine();
    // The graphs' order is fixed: index 0 is Q5, then Q4, Q8, Q7 and Q1. The pens checked further
    // down follow the same order.
    const HistorySeries *series[5] = {&a.historyQ5, &a.historyQ4, &a.historyQ8, &a.historyQ7, &a.historyQ1};
    for (int t = 1; t <= 40; ++t) {
        step(w);
        QCOMPARE(plot->graphCount(), 5);
        for (int g = 0; g < 5; ++g) {
            const auto *data = plot->graph(g)->data().data();
            QCOMPARE(data->size(), t);
            for (int k = 0; k < t; ++k) {
                QCOMPARE(data->at(k)->key, a.historyT[std::size_t(k)]);
                QCOMPARE(data->at(k)->value, (*series[g])[std::size_t(k)]);
            }
        }
        QCOMPARE(plot->xAxis->range().upper, double(t));
        // With a peak of 0 there is no height to scale to and the axis keeps its range, so nothing
        // is compared until something has been counted.
        if (a.peakCount > 0)
            QCOMPARE(plot->yAxis->range().upper, double(a.peakCount));
    }
    QCustomPlot untouched;
    // The fifth curve keeps the library's default pen. It is read from a fresh plot, which spares
    // the test from naming a colour that belongs to QCustomPlot.
    const QPen pens[5] = {QPen(QColor(0, 153, 0)), QPen(QColor(255, 230, 0)), QPen(QColor(64, 185, 64)),
                          QPen(QColor(160, 128, 128)), untouched.addGraph()->pen()};
    for (int g = 0; g < 5; ++g)
        QCOMPARE(plot->graph(g)->pen(), pens[g]);
    QCOMPARE(plot->xAxis->label(), QString("Generation"));
    QCOMPARE(plot->yAxis->label(), QString("Cells"));
    QVERIFY(!plot->legend->visible());

    rebuildTo(w, "8");
    QCOMPARE(plot->graph(0)->data()->size(), 40); // old curves stay until the next step
    step(w);
    QCOMPARE(plot->graphCount(), 5);
    // One point, not 41: the first step after a rebuild must start the curves afresh and not
    // append to those of the earlier run.
    QCOMPARE(plot->graph(4)->data()->size(), 1);
    QCOMPARE(plot->graph(4)->data()->at(0)->key, 1.0);
    QCOMPARE(plot->xAxis->range().upper, 1.0);
}

// A range from 0 to 0 would be no usable axis, so with a peak of 0 the y axis stays at
// QCustomPlot's default of 0 to 5 while the x axis follows the 3 steps.
void MainWindowTest::plotKeepsItsRangeWhileNothingGrows()
{
    // Free space and repellent only: every count the plot scales to stays 0.
    MainWindow w;
    auto *plot = w.findChild<QCustomPlot *>("graphicWidget");
    rebuildTo(w, "12");
    step(w, 3);
    QCOMPARE(w.engine().peakCount, 0);
    QCOMPARE(plot->yAxis->range(), QCPRange(0, 5));
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 3));
}

// Redraws are spaced out in time while steps are not. The last step must still get drawn, and
// after that the plot has to rest.
void MainWindowTest::plotShowsTheLastStep()
{
    MainWindow w;
    w.seedRandom(5);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *plot = w.findChild<QCustomPlot *>("graphicWidget");
    rebuildTo(w, "40");
    w.loadStates(5, {2, 2, 2, 2, 2, 2, 3, 0, 1, 2, 2, 0, 0, 0, 2, 2, 1, 0, 0, 2, 2, 2, 2, 2, 2});
    double drawnUpTo = -1; // the x range the plot had when it was last drawn
    // Records the range at the moment of drawing. Reading the axis directly would show 25 at once,
    // whether or not anything had been drawn.
    connect(plot, &QCustomPlot::afterReplot, plot, [&] { drawnUpTo = plot->xAxis->range().upper; });
    // Steps faster than the plot redraws: the curves it draws last are those of the last step.
    step(w, 25);
    QTRY_COMPARE(drawnUpTo, 25.0);
    drawnUpTo = -1;
    // Three intervals are long enough for a stray repeated redraw to give itself away by
    // overwriting the -1.
    QTest::qWait(3 * PopulationPlot::kReplotIntervalMs);
    QCOMPARE(drawnUpTo, -1.0); // no step, no redraw
}

// Pairs an entry of the combo box with the history it must plot. The row names are for the test
// report; the entry is chosen by its index.
void MainWindowTest::plotWindows_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("series");
    QTest::newRow("Free space") << 0 << "Q0";
    QTest::newRow("Sources") << 1 << "Q1";
    QTest::newRow("Physarum expansion") << 2 << "Q7";
    QTest::newRow("Gel in evaluation") << 3 << "Q4";
    QTest::newRow("Gel with nutrients") << 4 << "Q5";
    QTest::newRow("Gel without nutrients") << 5 << "Q8";
}

// Each click opens a further window holding one curve, a snapshot of the chosen history. Three are
// opened to show that they exist side by side and agree.
void MainWindowTest::plotWindows()
{
    QFETCH(int, item);
    QFETCH(QString, series);
    MainWindow w;
    w.seedRandom(5);
    w.loadStates(6, {2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1, 2, 2, 0, 3, 0, 0, 2, 2, 0, 0, 0, 0, 2, 2, 1, 0, 0, 0, 2,
                     2, 2, 2, 2, 2, 2});
    step(w, 20);
    const Automaton &a = w.engine();
    // The last branch takes whatever is not named before it, which for this table is Q8.
    const HistorySeries &expected = series == "Q0" ? a.historyQ0 : series == "Q1" ? a.historyQ1
                                        : series == "Q7" ? a.historyQ7 : series == "Q4" ? a.historyQ4
                                        : series == "Q5" ? a.historyQ5 : a.historyQ8;
    w.findChild<QComboBox *>("statesGraph")->setCurrentIndex(item);
    auto *open = w.findChild<QPushButton *>("pushButton_2");
    for (int k = 0; k < 3; ++k)
        QTest::mouseClick(open, Qt::LeftButton);
    const auto windows = w.findChildren<Cuadro *>();
    QCOMPARE(windows.size(), 3);
    for (Cuadro *window : windows) {
        QVERIFY(window->isVisible());
        QVERIFY(!window->isModal());
        auto *plot = window->findChild<QCustomPlot *>("graphicWidget");
        QCOMPARE(plot->graphCount(), 1);
        const auto *data = plot->graph(0)->data().data();
        QCOMPARE(data->size(), 20);
        for (int k = 0; k < 20; ++k) {
            QCOMPARE(data->at(k)->key, double(k + 1));
            QCOMPARE(data->at(k)->value, expected[std::size_t(k)]);
        }
        QCOMPARE(plot->xAxis->range(), QCPRange(0, 20));
        const double top = *std::max_element(expected.begin(), expected.end());
        // The y axis ends at the highest count in the series. A series of zeros gives no height,
        // and the default range of 0 to 5 must remain.
        QCOMPARE(plot->yAxis->range(), top > 0 ? QCPRange(0, top) : QCPRange(0, 5));
    }
    // The main history grows to 25 entries, yet the open window still has 20, so it must not read
    // from the live series.
    step(w, 5); // a window keeps what it got
    QCOMPARE(windows[0]->findChild<QCustomPlot *>("graphicWidget")->graph(0)->data()->size(), 20);
}

// Opening a plot before any step is allowed: it gives a graph without points, with both axes at
// their default range of 0 to 5. The form's sizes and titles are pinned here as well.
void MainWindowTest::plotWindowWithEmptyHistory()
{
    MainWindow w;
    QTest::mouseClick(w.findChild<QPushButton *>("pushButton_2"), Qt::LeftButton);
    auto *plot = w.findChild<Cuadro *>()->findChild<QCustomPlot *>("graphicWidget");
    QCOMPARE(plot->graphCount(), 1);
    QCOMPARE(plot->graph(0)->data()->size(), 0);
    QCOMPARE(plot->xAxis->range(), QCPRange(0, 5));
    QCOMPARE(plot->yAxis->range(), QCPRange(0, 5));
    QCOMPARE(plot->xAxis->label(), QString("Generation"));
    QCOMPARE(plot->yAxis->label(), QString("Cells"));
    QCustomPlot untouched;
    QCOMPARE(plot->graph(0)->pen(), untouched.addGraph()->pen());

    Cuadro *first = w.findChild<Cuadro *>();
    QCOMPARE(first->objectName(), QString("Cuadro"));
    QCOMPARE(first->windowTitle(), QString("Dialog"));
    QCOMPARE(first->size(), QSize(788, 555));
    QCOMPARE(plot->geometry(), QRect(30, 50, 721, 451));

    // A text that names no series gives a window without a graph or axis labels.
    w.findChild<QComboBox *>("statesGraph")->setItemText(0, "Nothing");
    // Renaming the selected entry leaves its index at 0, so a window without a graph shows that
    // the series is looked up by text.
    QTest::mouseClick(w.findChild<QPushButton *>("pushButton_2"), Qt::LeftButton);
    const auto windows = w.findChildren<Cuadro *>();
    QCOMPARE(windows.size(), 2);
    auto *unnamed = windows.last()->findChild<QCustomPlot *>("graphicWidget");
    QCOMPARE(unnamed->graphCount(), 0);
    QVERIFY(unnamed->xAxis->label().isEmpty());
    QVERIFY(unnamed->yAxis->label().isEmpty());

    // Closing a plot window frees it; the other one stays.
    const QPointer<Cuadro> closed(first);
    QVERIFY(first->close());
    // The window is freed by a deferred delete, which waits for an event loop. The call carries it
    // out at once, so the pointer can be checked on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(closed.isNull());
    QCOMPARE(w.findChildren<Cuadro *>(), QList<Cuadro *>{windows.last()});
}

// The dialogs are not modal, so the main window stays usable and the next click can open another
// one beside the first.
void MainWindowTest::aboutOpensANewDialogPerClick()
{
    MainWindow w;
    auto *about = w.findChild<QPushButton *>("AcercaB");
    for (int k = 0; k < 3; ++k)
        QTest::mouseClick(about, Qt::LeftButton);
    const auto dialogs = w.findChildren<Dialog *>();
    QCOMPARE(dialogs.size(), 3);
    for (Dialog *d : dialogs) {
        QVERIFY(d->isVisible());
        QVERIFY(!d->isModal());
    }
}

// A closed plot window or about dialog is never shown again: it is freed, the others stay.
void MainWindowTest::closedWindowsAreFreed_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("plot window") << "pushButton_2";
    QTest::newRow("about dialog") << "AcercaB";
}

// Runs the same course for both kinds of window: open three, end one by close and one by reject,
// and check that the middle one is still there, visible and untouched.
void MainWindowTest::closedWindowsAreFreed()
{
    QFETCH(QString, button);
    MainWindow w;
    step(w, 3);
    QList<QPointer<QDialog>> opened;
    for (int k = 0; k < 3; ++k) {
        QTest::mouseClick(w.findChild<QPushButton *>(button), Qt::LeftButton);
        // The window just opened is the one not yet in the list. This does not depend on the order
        // in which findChildren returns them.
        QDialog *newest = nullptr;
        for (QDialog *d : w.findChildren<QDialog *>())
            if (!opened.contains(d))
                newest = d;
        QVERIFY(newest);
        opened << newest;
    }
    QVERIFY(opened[0]->close());
    // Retries while the event loop runs, which gives the deferred deletion its chance to happen.
    QTRY_VERIFY(opened[0].isNull());
    QVERIFY(!opened[1].isNull() && opened[1]->isVisible());
    opened[2]->reject(); // Escape closes a dialog this way
    QTRY_VERIFY(opened[2].isNull());
    QCOMPARE(w.findChildren<QDialog *>().size(), 1);
    QTest::mouseClick(w.findChild<QPushButton *>(button), Qt::LeftButton); // the slot still works
    QCOMPARE(w.findChildren<QDialog *>().size(), 2);
}

// Missing picture files must cost no more than the icons: the window opens, the about dialog
// appears, and rebuilding and running still work.
void MainWindowTest::runsWithoutAnyPicture()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(empty.path()));
    {
        // The window lives in a block of its own so that it is gone before the working directory
        // is set back.
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.findChild<QPushButton *>("StartButton")->icon().isNull());
        QTest::mouseClick(w.findChild<QPushButton *>("AcercaB"), Qt::LeftButton);
        rebuildTo(w, "20");
        QTest::mouseClick(w.findChild<QPushButton *>("StartButton"), Qt::LeftButton);
        QTRY_VERIFY(w.engine().generation >= 5);
    }
    QVERIFY(QDir::setCurrent(previous));
}

// Makes one row per example file, so a new file in the directory is tested without a change here.
// The first line of a file has one character per column, so its trimmed length is the dimension to
// expect.
void MainWindowTest::examplesLoad_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("n");
    const QDir examples(QStringLiteral(VELTRANE_EXAMPLES_DIR));
    const QStringList files = examples.entryList({"*.txt"}, QDir::Files, QDir::Name);
    // An empty or mistaken directory would give no rows to test, so a minimum number of files is
    // demanded.
    QVERIFY(files.size() >= 4);
    for (const QString &name : files) {
        QFile file(examples.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(name)) << examples.filePath(name) << int(file.readLine().trimmed().size());
    }
}

void MainWindowTest::examplesLoad()
{
    QFETCH(QString, path);
    QFETCH(int, n);
    MainWindow w;
    // Replaces the file dialogs, which would otherwise wait for a user. The first function answers
    // for loading; the second returns an empty name.
    w.setFileChoosers([path] { return path; }, [] { return QString(); });
    QTest::mouseClick(w.findChild<QPushButton *>("fileButton"), Qt::LeftButton);
    QCOMPARE(w.engine().lattice.dimension(), n);
    QVERIFY2(w.statusBar()->currentMessage().startsWith("Loaded"), qPrintable(w.statusBar()->currentMessage()));
    // An example needs an initial point to grow from and a source to reach; without them the check
    // for growth below would say little.
    QVERIFY(countState(w.engine().lattice, Q3) >= 1);
    QVERIFY(countState(w.engine().lattice, Q1) >= 1);
    step(w, 30);
    // No seed is set, so no exact numbers are expected: after 30 steps it is enough that some cell
    // was counted as Q7 or Q4.
    QVERIFY(w.engine().countQ7 + w.engine().countQ4 > 0); // it grows
}

// Supplies main with an application object and runs the class above. The moc output is included
// after it because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
