// Real mouse events go through the window system layer, as a user's do: the press and the
// moves that follow reach the view's viewport with the buttons held.
#define QTEST_QPA_MOUSE_HANDLING

#include "arenaeditor.h"
#include "imageimportdialog.h"
#include "latticefile.h"
#include "mainwindow.h"
#include "rectangulo.h"
#include "states.h"
#include "testfiles.h"

#include <QAction>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <set>

using namespace veltrane;

namespace {

using CellSet = std::set<std::pair<int, int>>;

// A shown window with a lattice of 40 (cells of 16 pixels) that paints sources.
struct Window
{
    // The pointers below refer to children of w. The window owns them, so they are valid only as
    // long as it lives.
    MainWindow w;
    QGraphicsView *view = nullptr;
    ArenaEditor *editor = nullptr;

    // The setup goes through the window's own widgets, so each test starts from the path a user
    // takes. A paintIndex of 1 makes the editor paint Q1 and 2 makes it paint Q2, as the tests
    // read back from the lattice.
    Window(const char *n = "40", int paintIndex = 1)
    {
        w.show();
        // Points are mapped through the view and sent to the native window, which needs a window
        // that is really on screen. If it never appears, the whole run aborts here rather than
        // failing test after test.
        if (!QTest::qWaitForWindowExposed(&w))
            qFatal("window not exposed");
        view = w.findChild<QGraphicsView *>("graphicsView");
        editor = w.findChild<ArenaEditor *>();
        setDimension(n);
        w.findChild<QComboBox *>("stateBox")->setCurrentIndex(paintIndex);
        QTest::mouseClick(w.findChild<QPushButton *>("colorButton"), Qt::LeftButton);
    }

    // Typing and clicking keeps the window's own handling of the text in play. What came of it is
    // read back through n(), from the lattice and not from the field.
    void setDimension(const char *n)
    {
        w.findChild<QLineEdit *>("dimensionText")->setText(QString::fromLatin1(n));
        QTest::mouseClick(w.findChild<QPushButton *>("dimButton"), Qt::LeftButton);
    }

    int n() const { return w.engine().lattice.dimension(); }
    // The division is between integers, so a cell has a whole number of pixels: 40 gives 16 rather
    // than 16.5, and 100 gives 6. The scene positions computed here fit the cells only while the
    // editor sizes them in the same way. The dimension must not be 0.
    double side() const { return 660 / n(); }

    // The window point of (column x, row y) in cells.
    QPoint at(double row, double column) const
    {
        // Scene x comes from the column and y from the row, so the two arguments change places:
        // at(12.5, 17.5) with cells of 16 pixels is the scene point (280, 200).
        const QPoint p = view->mapFromScene(QPointF(column * side(), row * side()));
        // The viewport's own coordinates are not enough, because drag() sends its events to the
        // top-level window.
        return view->viewport()->mapTo(&w, p);
    }
    QPoint centre(int row, int column) const { return at(row + 0.5, column + 0.5); }

    // Press at the first point, one move to each next, release at the last.
    void drag(const std::vector<QPoint> &points, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        // The list must hold at least one point. A single point gives a press and a release in
        // place. Each further point gives exactly one move, with nothing sent for the cells in
        // between, so two distant points act as a very fast drag.
        QWindow *window = w.windowHandle();
        QTest::mousePress(window, b, mods, points.front());
        for (std::size_t k = 1; k < points.size(); ++k)
            QTest::mouseMove(window, points[k]);
        QTest::mouseRelease(window, b, mods, points.back());
    }

    // The states come row by row, so two results can be compared as whole lattices. Lattices of
    // different dimensions give vectors of different length and compare unequal.
    std::vector<int> states() const
    {
        std::vector<int> s;
        for (int i = 0; i < n(); ++i)
            for (int j = 0; j < n(); ++j)
                s.push_back(w.engine().lattice.state(i, j));
        return s;
    }

    // The pairs are (row, column), the same order that square() and the expected sets of the tests
    // use.
    CellSet inState(int code) const
    {
        CellSet cells;
        for (int i = 0; i < n(); ++i)
            for (int j = 0; j < n(); ++j)
                if (w.engine().lattice.state(i, j) == code)
                    cells.insert({i, j});
        return cells;
    }

    // The scene is asked at the middle of the cell, where no neighbour's edge can be hit too.
    // Other items lying there, such as a placed ant, are passed over by the cast. The tests ask
    // only for cells inside the lattice, since elsewhere the result is null.
    Rectangulo *cell(int row, int column) const
    {
        for (QGraphicsItem *item : view->scene()->items(QPointF((column + 0.5) * side(), (row + 0.5) * side())))
            if (auto *c = dynamic_cast<Rectangulo *>(item))
                return c;
        return nullptr;
    }

    QAction *action(const QString &text) const
    {
        // The text is a copy, so removing the mnemonic's ampersand leaves the action as it is.
        // Matching only the start allows for anything the menu text carries after the name.
        for (QAction *a : w.findChild<QMenu *>("menuEdit")->actions())
            if (a->text().remove(QLatin1Char('&')).startsWith(text))
                return a;
        return nullptr;
    }

    QString status() const { return w.findChild<QStatusBar *>("statusBar")->currentMessage(); }
};

// Whether the cells form one piece through shared sides.
bool connectedBySides(const CellSet &cells)
{
    // An empty set counts as connected. A test that relies on this function must therefore also
    // check that the cells it expects are present, as fastDragLeavesNoGap does with both ends.
    if (cells.empty())
        return true;
    CellSet reached = {*cells.begin()};
    std::vector<std::pair<int, int>> todo = {*cells.begin()};
    while (!todo.empty()) {
        const auto [i, j] = todo.back();
        todo.pop_back();
        // The second member of insert's result is true only the first time a cell is met, so no
        // cell is queued twice and the loop ends. Cells that touch only at a corner are not
        // reached from each other.
        for (const auto &m : {std::pair{i + 1, j}, std::pair{i - 1, j}, std::pair{i, j + 1}, std::pair{i, j - 1}})
            if (cells.count(m) && reached.insert(m).second)
                todo.push_back(m);
    }
    return reached.size() == cells.size();
}

CellSet square(int row, int column, int size, int n)
{
    // The size is meant to be odd. Halving rounds down, so 5 reaches from -2 to 2, five cells a
    // side, and 1 gives the cell alone, but 4 would give five a side as well. Cells beyond the
    // lattice are left out.
    CellSet cells;
    for (int i = row - size / 2; i <= row + size / 2; ++i)
        for (int j = column - size / 2; j <= column + size / 2; ++j)
            if (i >= 0 && j >= 0 && i < n && j < n)
                cells.insert({i, j});
    return cells;
}

} // namespace

// Each test builds its own Window, and with it a new lattice and undo stack, so the tests share no
// state and can run alone or in any order.
class EditingTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot whose name ends in _data first and then calls the slot without that
    // ending once for each row it added.
    void fastDragLeavesNoGap_data();
    void fastDragLeavesNoGap();
    void pressPaintsTheBrushUnderIt_data();
    void pressPaintsTheBrushUnderIt();
    void lockedCellsStay();
    void antPlacementSeesThePressFirst();
    void shiftDrawsALineCtrlARectangle();
    void fillsTheConnectedArea();
    void largeChangesAreDrawn();
    void undoAndRedoEachKind_data();
    void undoAndRedoEachKind();
    void stepsAreNotUndoneNorClearTheStack();
    void undoKeepsAtMostItsLimit();
    void refusedImportKeepsTheLattice();
    void enterInTheDimensionField();
};

void EditingTest::fastDragLeavesNoGap_data()
{
    QTest::addColumn<QPointF>("from"); // row, column in cells
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("brush");
    QTest::newRow("diagonal, one move") << QPointF(2.5, 2.5) << QPointF(35.5, 30.5) << 1;
    // From cell (37, 20) to cell (3, 5) are 34 rows and 15 columns, so the chain must have 34 + 15
    // + 1 = 50 cells.
    QTest::newRow("steep, up and left") << QPointF(37.2, 20.7) << QPointF(3.1, 5.9) << 1;
    // The path crosses from cell to cell only at corners. A chain through shared sides still needs
    // a cell beside each corner, which makes 26 + 26 + 1 = 53 cells and not the 27 on the
    // diagonal.
    QTest::newRow("exactly diagonal, through the corners") << QPointF(4.5, 4.5) << QPointF(30.5, 30.5) << 1;
    QTest::newRow("brush 3") << QPointF(5.5, 30.5) << QPointF(30.5, 8.5) << 3;
    QTest::newRow("brush 9") << QPointF(10.5, 10.5) << QPointF(28.5, 24.5) << 9;
}

void EditingTest::fastDragLeavesNoGap()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(int, brush);
    Window f;
    f.editor->setBrushSize(brush);
    // Only the press and one move are sent, so every cell between the two ends has to be filled in
    // by the editor itself.
    f.drag({f.at(from.x(), from.y()), f.at(to.x(), to.y())});

    const CellSet painted = f.inState(Q1);
    QVERIFY(connectedBySides(painted));
    const int r0 = int(std::floor(from.x())), c0 = int(std::floor(from.y()));
    const int r1 = int(std::floor(to.x())), c1 = int(std::floor(to.y()));
    // Connection alone would also hold for a stroke that stops short, so the full brush square at
    // both ends is checked as well.
    for (const auto &end : {square(r0, c0, brush, f.n()), square(r1, c1, brush, f.n())})
        for (const auto &c : end)
            QVERIFY(painted.count(c));
    if (brush == 1) // the shortest chain of side-by-side cells: nothing beside the path
        QCOMPARE(int(painted.size()), std::abs(r1 - r0) + std::abs(c1 - c0) + 1);
}

void EditingTest::pressPaintsTheBrushUnderIt_data()
{
    QTest::addColumn<int>("brush");
    // The button travels as a plain int, a type the data table knows without registration, and is
    // cast back where it is used.
    QTest::addColumn<int>("button");
    QTest::newRow("brush 1: exactly the cell") << 1 << int(Qt::LeftButton);
    QTest::newRow("brush 1, right button") << 1 << int(Qt::RightButton);
    QTest::newRow("brush 5") << 5 << int(Qt::LeftButton);
    QTest::newRow("brush 9") << 9 << int(Qt::MiddleButton);
}

void EditingTest::pressPaintsTheBrushUnderIt()
{
    QFETCH(int, brush);
    QFETCH(int, button);
    Window f;
    f.editor->setBrushSize(brush);
    // A press and a few moves inside the same cell.
    f.drag({f.at(12.2, 17.3), f.at(12.5, 17.5), f.at(12.9, 17.9)}, {}, Qt::MouseButton(button));
    // Equality of the sets also shows that moves within one cell spread nothing. For brush 5 these
    // are rows 10 to 14 and columns 15 to 19, 25 cells.
    QCOMPARE(f.inState(Q1), square(12, 17, brush, 40));
}

void EditingTest::lockedCellsStay()
{
    Window f;
    // With brush 3 the stroke along row 20 covers rows 19 to 21. The locked cells lie in its
    // middle, so painted cells above, below and before them show that the stroke went on past
    // them.
    f.editor->setBrushSize(3);
    for (int j = 10; j <= 12; ++j)
        f.cell(20, j)->toggleLock();
    f.drag({f.centre(20, 2), f.centre(20, 30)});
    for (int j = 10; j <= 12; ++j)
        QCOMPARE(f.w.engine().lattice.state(20, j), int(Q0));
    QCOMPARE(f.w.engine().lattice.state(20, 9), int(Q1));
    QCOMPARE(f.w.engine().lattice.state(19, 11), int(Q1));
    QCOMPARE(f.w.engine().lattice.state(21, 11), int(Q1));

    // Undo puts back only what the stroke changed.
    f.editor->undoAction()->trigger();
    QCOMPARE(f.inState(Q1), CellSet());
}

void EditingTest::antPlacementSeesThePressFirst()
{
    Window f;
    auto *putAnt = f.w.findChild<QRadioButton *>("checkHormiga");
    QTest::mouseClick(putAnt, Qt::LeftButton); // checks it and locks every cell
    // The states and the step count are taken after the click on the button, so any difference
    // found later comes from the drag alone.
    const std::vector<int> before = f.states();
    const int steps = f.editor->undoStack()->count();
    f.drag({f.centre(8, 8), f.centre(20, 25), f.centre(30, 30)});
    QVERIFY(f.states() == before);
    QCOMPARE(f.editor->undoStack()->count(), steps);
    bool antPlaced = false;
    // The ant is told from the lattice's cells by its type and from larger items by being exactly
    // one cell wide. It is looked for in cell (8, 8), where the button went down, and not where
    // the pointer ended.
    for (QGraphicsItem *item : f.view->scene()->items(QPointF(8.5 * f.side(), 8.5 * f.side())))
        antPlaced |= dynamic_cast<Rectangulo *>(item) == nullptr && item->boundingRect().width() == f.side();
    QVERIFY(antPlaced);
}

void EditingTest::shiftDrawsALineCtrlARectangle()
{
    Window f;
    // The pointer wanders on the way; only where it ends counts.
    f.drag({f.centre(5, 5), f.centre(33, 30), f.centre(2, 36), f.centre(20, 12)}, Qt::ShiftModifier);
    CellSet line = f.inState(Q1);
    // The ends are 15 rows and 7 columns apart, so a line of cells joined by their sides has 23
    // cells. A cell left over from the detours would raise the count.
    QCOMPARE(int(line.size()), (20 - 5) + (12 - 5) + 1);
    QVERIFY(connectedBySides(line));
    for (const auto &[i, j] : line) {
        // Within half a diagonal of the line between the two centres.
        const double d = std::abs(15.0 * (j - 5) - 7.0 * (i - 5)) / std::hypot(15.0, 7.0);
        QVERIFY(d <= std::sqrt(0.5) + 1e-9);
    }
    QCOMPARE(f.editor->undoAction()->text(), QStringLiteral("&Undo line"));

    // The line is taken back first, so that the Q1 cells counted next belong to the rectangle
    // alone.
    f.editor->undoAction()->trigger();
    f.drag({f.centre(30, 20), f.centre(2, 2), f.centre(25, 35)}, Qt::ControlModifier);
    CellSet expected;
    // The drag ends above the row where it began, so the corners have to be put in order: rows 25
    // to 30 and columns 20 to 35, 96 cells. The detour to (2, 2) must leave nothing behind.
    for (int i = 25; i <= 30; ++i)
        for (int j = 20; j <= 35; ++j)
            expected.insert({i, j});
    QCOMPARE(f.inState(Q1), expected);
    QCOMPARE(f.editor->undoAction()->text(), QStringLiteral("&Undo rectangle"));
}

void EditingTest::fillsTheConnectedArea()
{
    // Index 2 makes the window paint Q2, the state of the lattice's border too. The wall is drawn
    // with it before the paint is switched to Q1 for the fills.
    Window f("12", 2);
    // A closed wall of repellent round rows and columns 3..8, with a locked cell inside.
    f.drag({f.centre(3, 3), f.centre(8, 3), f.centre(8, 8), f.centre(3, 8), f.centre(3, 3)});
    f.cell(5, 5)->toggleLock();
    f.w.findChild<QComboBox *>("stateBox")->setCurrentIndex(1);
    QTest::mouseClick(f.w.findChild<QPushButton *>("colorButton"), Qt::LeftButton);
    QAction *fill = f.action(QStringLiteral("Flood fill"));
    QVERIFY(fill);
    fill->trigger();
    QCOMPARE(f.editor->tool(), ArenaEditor::Tool::Fill);

    f.drag({f.centre(6, 4), f.centre(1, 1)}); // a drag is one press for the fill
    // The area inside the wall is 4 by 4 cells, less the locked one. The release at (1, 1) lies
    // outside the wall, so a second fill on release would show up here at once.
    CellSet inside;
    for (int i = 4; i <= 7; ++i)
        for (int j = 4; j <= 7; ++j)
            if (!(i == 5 && j == 5))
                inside.insert({i, j});
    QCOMPARE(f.inState(Q1), inside);
    QCOMPARE(f.w.engine().lattice.state(5, 5), int(Q0));
    QCOMPARE(f.editor->undoAction()->text(), QStringLiteral("&Undo fill"));

    // Filling the outside: every free cell outside the wall, the border ring untouched.
    f.drag({f.centre(1, 1)});
    // The first fill left 15 cells. The second adds the 10 by 10 interior less the 6 by 6 block
    // that the wall encloses, 64 cells, which makes 79.
    QCOMPARE(int(f.inState(Q1).size()), 15 + 10 * 10 - 6 * 6);
    // The border ring has 144 - 100 = 44 cells and the wall 36 - 16 = 20. Both had to stop the
    // fill and stay Q2.
    QCOMPARE(int(f.inState(Q2).size()), 44 + 20);
}

// Large fills and their undo repaint the whole view at once rather than cell by cell: what the
// viewport shows follows all the same.
void EditingTest::largeChangesAreDrawn()
{
    Window f("100");
    auto colourAt = [&f](int row, int column) {
        // What the window's backing store holds: only what was repainted since.
        QCoreApplication::processEvents();
        const QImage shown = f.w.screen()->grabWindow(f.w.winId()).toImage();
        const QPoint at = f.view->viewport()->mapTo(
            &f.w, f.view->mapFromScene(QPointF((column + 0.5) * f.side(), (row + 0.5) * f.side())));
        // The grabbed image is in device pixels, so the point is scaled by the device pixel ratio.
        // Setting the alpha bits makes the value comparable with qRgb, which is opaque.
        return shown.pixel(at * shown.devicePixelRatio()) | 0xff000000u;
    };
    QCOMPARE(colourAt(50, 50), qRgb(0, 0, 0));
    f.editor->setTool(ArenaEditor::Tool::Fill);
    f.drag({f.centre(50, 50)});
    // All cells inside the border are free at first, so the fill reaches every one of them, 9604
    // in all.
    QCOMPARE(int(f.inState(Q1).size()), 98 * 98);
    QCOMPARE(colourAt(50, 50), qRgb(0, 0, 204));
    QCOMPARE(colourAt(1, 98), qRgb(0, 0, 204));
    // A fill of the whole lattice is kept in little memory.
    const auto *fill = dynamic_cast<const PaintCommand *>(f.editor->undoStack()->command(f.editor->undoStack()->count() - 1));
    QVERIFY(fill);
    QCOMPARE(fill->changeCount(), 98 * 98);
    // Fewer than 1000 bytes for 9604 changes means that the command cannot hold even one byte for
    // each changed cell.
    QVERIFY2(fill->storedBytes() < 1000, qPrintable(QString::number(fill->storedBytes())));
    f.editor->undoAction()->trigger();
    QCOMPARE(colourAt(50, 50), qRgb(0, 0, 0));
    f.editor->redoAction()->trigger();
    QCOMPARE(colourAt(97, 3), qRgb(0, 0, 204));
}

void EditingTest::undoAndRedoEachKind_data()
{
    // The kind selects the branch of the test, and the name is the text expected after Undo and
    // Redo. For a load and an import the test replaces the name by one that includes the file.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    for (const char *k : {"paint stroke", "line", "rectangle", "fill", "load", "new dimension", "import"})
        QTest::newRow(k) << QString::fromLatin1(k) << QString::fromLatin1(k);
}

void EditingTest::undoAndRedoEachKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    // The directory is declared before the window, so it is removed only after the window is gone.
    QTemporaryDir dir;
    Window f("30");
    // Something to lose: a painted stroke before the change under test.
    f.drag({f.centre(3, 3), f.centre(3, 20)});
    const std::vector<int> before = f.states();
    // The stack need not be empty here, so the test compares with this count and not with fixed
    // numbers.
    const int undoable = f.editor->undoStack()->count();

    if (kind == "paint stroke") {
        f.drag({f.centre(10, 2), f.centre(25, 27)});
    } else if (kind == "line") {
        f.drag({f.centre(10, 2), f.centre(25, 27)}, Qt::ShiftModifier);
    } else if (kind == "rectangle") {
        f.drag({f.centre(10, 2), f.centre(25, 27)}, Qt::ControlModifier);
    } else if (kind == "fill") {
        f.editor->setTool(ArenaEditor::Tool::Fill);
        f.drag({f.centre(10, 10)});
    } else if (kind == "load") {
        const QString path = dir.filePath("seven.txt");
        // Seven lines of seven digits: the lattice takes its new dimension from the file, so undo
        // has to bring back the old size as well as the states.
        QVERIFY(writeBytes(path, "0123456\n0000000\n0000000\n0003000\n0000000\n0000000\n2222222\n"));
        f.w.setFileChoosers([path] { return path; }, nullptr);
        QTest::mouseClick(f.w.findChild<QPushButton *>("fileButton"), Qt::LeftButton);
        QCOMPARE(f.n(), 7);
        name = "load seven.txt";
    } else if (kind == "new dimension") {
        f.setDimension("17");
        QCOMPARE(f.n(), 17);
    } else if (kind == "import") {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(qRgb(255, 0, 0));
        // On a lattice of 16 each pixel of this picture of 8 covers 2 by 2 cells. Pixel (4, 4)
        // therefore lands on rows and columns 8 and 9, which is why cell (8, 8) is checked below.
        picture.setPixel(4, 4, qRgb(255, 205, 0));
        const QString path = dir.filePath("arena.png");
        QVERIFY(picture.save(path));
        // The two functions stand in for the file chooser and for the user at the dialog;
        // returning true accepts the import with the dimension just set.
        f.editor->setImportSeams([path] { return path; }, [](ImageImportDialog &d) {
            d.setDimension(16);
            return true;
        });
        f.w.findChild<QAction *>("actionImportImage")->trigger();
        QCOMPARE(f.n(), 16);
        QCOMPARE(f.w.engine().lattice.state(8, 8), int(Q3));
        name = "import arena.png";
    }
    const std::vector<int> after = f.states();
    const int n = f.n();
    QVERIFY(after != before);
    // Whatever the kind, the change must be exactly one step on the stack, so that one undo takes
    // back all of it.
    QCOMPARE(f.editor->undoStack()->count(), undoable + 1);
    QCOMPARE(f.editor->undoAction()->text(), "&Undo " + name);

    // The keys go to the window and not to the action, so the shortcuts are tested along with the
    // undo.
    QTest::keyClick(&f.w, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.n(), 30);
    QVERIFY(f.states() == before);
    QCOMPARE(f.editor->redoAction()->text(), "&Redo " + name);

    QTest::keyClick(&f.w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.n(), n);
    QVERIFY(f.states() == after);

    // And back past the change to the first stroke, and forward again.
    f.editor->undoAction()->trigger();
    f.editor->undoAction()->trigger();
    QCOMPARE(f.inState(Q1), CellSet());
    f.editor->redoAction()->trigger();
    f.editor->redoAction()->trigger();
    QVERIFY(f.states() == after);
}

void EditingTest::stepsAreNotUndoneNorClearTheStack()
{
    Window f("20", 3);
    f.drag({f.centre(10, 10)}); // an initial point
    const int steps = f.editor->undoStack()->count();
    // The loop is bounded, so a lattice that does not grow fails the check after it instead of
    // hanging. invokeMethod returns false if no such slot can be called.
    for (int t = 0; t < 30 && f.inState(Q7).empty(); ++t)
        QVERIFY(QMetaObject::invokeMethod(&f.w, "evaluar"));
    QVERIFY(!f.inState(Q7).empty()); // it grew
    QCOMPARE(f.editor->undoStack()->count(), steps);
    QCOMPARE(f.editor->undoAction()->text(), QStringLiteral("&Undo paint stroke"));
    // The stroke was made before the steps and can still be undone after them: the pressed cell
    // becomes free although the lattice has moved on.
    f.editor->undoAction()->trigger();
    QCOMPARE(f.w.engine().lattice.state(10, 10), int(Q0));
}

void EditingTest::undoKeepsAtMostItsLimit()
{
    Window f;
    const int presses = ArenaEditor::kUndoLimit + 5;
    // Each press takes a new cell within the border, 38 to a row: k = 0 is (1, 1), k = 37 is (1,
    // 38) and k = 38 is (2, 1). No cell is painted twice, so cells and steps can be counted
    // against each other.
    for (int k = 0; k < presses; ++k)
        f.drag({f.centre(1 + k / 38, 1 + k % 38)});
    QCOMPARE(int(f.inState(Q1).size()), presses);
    while (f.editor->undoStack()->canUndo())
        f.editor->undoAction()->trigger();
    // The oldest five steps were dropped: their cells stay painted.
    QCOMPARE(int(f.inState(Q1).size()), 5);
    QCOMPARE(f.w.engine().lattice.state(1, 1), int(Q1));
}

void EditingTest::refusedImportKeepsTheLattice()
{
    QTemporaryDir dir;
    Window f("25");
    f.drag({f.centre(3, 3), f.centre(20, 20)});
    const std::vector<int> before = f.states();
    const QString path = dir.filePath("broken.png");
    // The eight bytes are the PNG signature, given with their length, and what follows is no valid
    // chunk. The file looks like a picture at first and fails only when it is decoded.
    QVERIFY(writeBytes(path, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'x')));
    bool dialogShown = false;
    f.editor->setImportSeams([path] { return path; }, [&dialogShown](ImageImportDialog &) {
        dialogShown = true;
        return true;
    });
    f.w.findChild<QAction *>("actionImportImage")->trigger();
    QVERIFY(!dialogShown);
    QVERIFY(f.states() == before);
    QVERIFY(f.status().startsWith("Import refused: broken.png: "));
    // The newest step is still the stroke, so the refusal has put nothing on the undo stack.
    QCOMPARE(f.editor->undoAction()->text(), QStringLiteral("&Undo paint stroke"));

    // A cancelled dialog keeps it too.
    QImage picture(5, 5, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(dir.filePath("blue.png")));
    // This file can be read, so the import gets as far as the dialog, and returning false plays
    // the user who cancels it.
    f.editor->setImportSeams([&dir] { return dir.filePath("blue.png"); }, [](ImageImportDialog &) { return false; });
    f.w.findChild<QAction *>("actionImportImage")->trigger();
    QVERIFY(f.states() == before);
}

void EditingTest::enterInTheDimensionField()
{
    Window f("10");
    auto *field = f.w.findChild<QLineEdit *>("dimensionText");
    field->clear();
    field->setFocus();
    QTest::keyClicks(field, "12");
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(f.n(), 12);
    QCOMPARE(f.w.findChild<QLabel *>("LabelDim")->text(), QStringLiteral("Actual dimension: 12"));
    QTest::keyClicks(field, "x");
    // Key_Enter is the key on the numeric keypad, while Key_Return above is the main one. Both
    // have to act on the field.
    QTest::keyClick(field, Qt::Key_Enter);
    QCOMPARE(f.n(), 12); // refused as the button refuses it
}

// This main function creates the QApplication that widgets need before the first test runs.
QTEST_MAIN(EditingTest)
#include "tst_editing.moc"
