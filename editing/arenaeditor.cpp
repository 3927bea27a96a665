/*
 * Turns mouse gestures on the lattice's scene into cell changes that can be undone. The event
 * filter feeds press, move and release to one Stroke at a time, which remembers the state of each
 * touched cell from before the gesture; finishing it compares those with the present states and
 * pushes the differences as one command. Changes that replace the whole lattice, such as an image
 * import, are wrapped in a LatticeStep, which compares snapshots instead. A running stroke is
 * finished before an undo, a redo or a LatticeStep, so the steps stay in order on the stack.
 */
#include "arenaeditor.h"

#include "imageimportdialog.h"
#include "latticefile.h"
#include "rectangulo.h"
#include "strokegeometry.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPen>

#include <cmath>

using veltrane::Cell;
using veltrane::CellChange;

namespace {

enum class Gesture { Freehand, Line, Rectangle, Fill };

QString gestureName(Gesture g)
{
    switch (g) {
    case Gesture::Freehand:
        return ArenaEditor::tr("paint stroke");
    case Gesture::Line:
        return ArenaEditor::tr("line");
    case Gesture::Rectangle:
        return ArenaEditor::tr("rectangle");
    case Gesture::Fill:
        return ArenaEditor::tr("fill");
    }
    return QString();
}

} // namespace

// One gesture from press to release. An index enters touched at the moment its entry in before
// leaves -1, so each cell is listed once and finishStroke() need not scan the whole lattice.
struct ArenaEditor::Stroke
{
    Gesture gesture = Gesture::Freehand;
    Qt::MouseButton button = Qt::LeftButton;
    int n = 0;
    int code = 0;          // the state painted
    QPointF last;          // the pointer, in cells
    Cell start;            // the cell pressed
    std::vector<std::int16_t> before; // per cell: its state before the stroke, -1 untouched
    std::vector<std::int32_t> touched;
    QGraphicsItem *preview = nullptr; // owned by the scene
};

ArenaEditor::ArenaEditor(veltrane::LatticeAccess a, QObject *parent)
    : QObject(parent)
    , access(std::move(a))
{
    stack.setUndoLimit(kUndoLimit);

    undoEntry = new QAction(this);
    undoEntry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    undoEntry->setToolTip(tr("Undo the last change to the lattice"));
    connect(undoEntry, &QAction::triggered, this, [this] {
        // A stroke still in progress becomes a step of its own first, so the undo takes back that
        // stroke and not the step before it.
        finishStroke();
        stack.undo();
    });
    redoEntry = new QAction(this);
    redoEntry->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    redoEntry->setToolTip(tr("Redo the change last undone"));
    connect(redoEntry, &QAction::triggered, this, [this] {
        finishStroke();
        stack.redo();
    });
    connect(&stack, &QUndoStack::indexChanged, this, &ArenaEditor::updateEntries);
    connect(&stack, &QUndoStack::cleanChanged, this, &ArenaEditor::updateEntries);
    updateEntries();

    tools = new QActionGroup(this);
    auto *paint = tools->addAction(tr("&Paint cells"));
    paint->setToolTip(tr("Press and drag to paint every cell passed in the chosen state; "
                         "Shift+drag draws a straight line, Ctrl+drag a filled rectangle"));
    auto *fill = tools->addAction(tr("&Flood fill"));
    fill->setToolTip(tr("A press fills the connected area of one state under the pointer with the chosen state"));
    for (auto [action, t] : {std::pair{paint, Tool::Paint}, std::pair{fill, Tool::Fill}}) {
        action->setCheckable(true);
        action->setStatusTip(action->toolTip());
        // The init capture copies t, because C++17 does not let a lambda capture a structured
        // binding directly.
        connect(action, &QAction::triggered, this, [this, t = t] { setTool(t); });
    }
    paint->setChecked(true);

    brushes = new QActionGroup(this);
    for (const int size : kBrushSizes) {
        auto *action = brushes->addAction(tr("Brush %1 × %1").arg(size));
        action->setCheckable(true);
        action->setData(size);
        action->setToolTip(tr("Strokes and lines paint a square of %1 × %1 cells at each cell passed").arg(size));
        action->setStatusTip(action->toolTip());
        action->setChecked(size == brush);
        connect(action, &QAction::triggered, this, [this, size] { setBrushSize(size); });
    }
}

// Drops the stroke instead of finishing it, so no command is pushed during destruction.
ArenaEditor::~ArenaEditor()
{
    dropStroke();
}

void ArenaEditor::updateEntries()
{
    undoEntry->setEnabled(stack.canUndo());
    undoEntry->setText(stack.canUndo() ? tr("&Undo %1").arg(stack.undoText()) : tr("&Undo"));
    redoEntry->setEnabled(stack.canRedo());
    redoEntry->setText(stack.canRedo() ? tr("&Redo %1").arg(stack.redoText()) : tr("&Redo"));
}

void ArenaEditor::addEditActions(QMenu *menu)
{
    menu->setToolTipsVisible(true);
    menu->addAction(undoEntry);
    menu->addAction(redoEntry);
    menu->addSeparator();
    menu->addActions(tools->actions());
    menu->addSeparator();
    menu->addActions(brushes->actions());
}

// Positions 0 and 1 follow the order in which the constructor added the actions. setChecked() does
// not emit triggered, so this does not call itself again.
void ArenaEditor::setTool(Tool t)
{
    currentTool = t;
    tools->actions().at(t == Tool::Paint ? 0 : 1)->setChecked(true);
}

// A size without an action in the menu changes nothing, which keeps brush and the checked entry in
// agreement.
void ArenaEditor::setBrushSize(int size)
{
    for (QAction *action : brushes->actions()) {
        if (action->data().toInt() == size) {
            brush = size;
            action->setChecked(true);
        }
    }
}

void ArenaEditor::attach(QGraphicsScene *s)
{
    // Must run before scene is reassigned, because dropStroke() looks at the scene the preview was
    // made in.
    dropStroke();
    // A lattice rebuilt outside any recorded step: the steps on the stack belong to another lattice.
    if (!replaying && openSteps == 0)
        stack.clear();
    scene = s;
    if (scene)
        scene->installEventFilter(this);
}

bool ArenaEditor::eventFilter(QObject *watched, QEvent *event)
{
    // attach() does not remove the filter from an earlier scene, so events from one that still
    // lives are turned away here.
    if (watched != scene)
        return false;
    switch (event->type()) {
    case QEvent::GraphicsSceneMousePress:
        beginStroke(static_cast<QGraphicsSceneMouseEvent *>(event));
        break;
    case QEvent::GraphicsSceneMouseMove:
        if (stroke) {
            auto *move = static_cast<QGraphicsSceneMouseEvent *>(event);
            if (move->buttons() & stroke->button)
                continueStroke(move);
            else
                finishStroke(); // the release went elsewhere
        }
        break;
    case QEvent::GraphicsSceneMouseRelease: {
        auto *release = static_cast<QGraphicsSceneMouseEvent *>(event);
        if (stroke && release->button() == stroke->button) {
            // The release position is taken in first, so a freehand stroke reaches it and a line
            // or rectangle ends there.
            continueStroke(release);
            finishStroke();
        }
        break;
    }
    default:
        break;
    }
    // Never consumed: the press goes on to the cell item under the pointer.
    return false;
}

void ArenaEditor::beginStroke(const QGraphicsSceneMouseEvent *event)
{
    finishStroke();
    const int n = access.dimension();
    const double side = access.cellSize();
    if (n < 1 || side <= 0)
        return;
    stroke = std::make_unique<Stroke>();
    Stroke &s = *stroke;
    s.n = n;
    s.button = event->button();
    // Positions are kept in cells, x as column and y as row: with cells of side 10, the scene
    // point (37, 12) becomes (3.7, 1.2), which is row 1, column 3. floor() sends -0.4 to -1,
    // outside the lattice, where a plain cast would give 0.
    s.last = event->scenePos() / side;
    s.start = {int(std::floor(s.last.y())), int(std::floor(s.last.x()))};
    const bool inside = s.start.row >= 0 && s.start.column >= 0 && s.start.row < n && s.start.column < n;
    // The state to paint is asked of the pressed cell. A press outside the lattice asks cell (0,
    // 0), so a drag that starts beside the lattice can still paint once it enters.
    s.code = (inside ? access.cell(s.start.row, s.start.column) : access.cell(0, 0))->getPaintState();
    s.before.assign(std::size_t(n) * std::size_t(n), -1);
    // The press itself is painted by the cell item under it, after this: the cells around the
    // press count as touched with their states of now, so whichever of them it paints is recorded.
    for (const Cell &c : veltrane::brushCells(s.start, 3, n)) {
        const std::int32_t index = c.row * n + c.column;
        s.before[std::size_t(index)] = std::int16_t(access.cell(c.row, c.column)->getState());
        s.touched.push_back(index);
    }

    if (currentTool == Tool::Fill)
        s.gesture = Gesture::Fill;
    else if (event->modifiers() & Qt::ControlModifier)
        s.gesture = Gesture::Rectangle;
    else if (event->modifiers() & Qt::ShiftModifier)
        s.gesture = Gesture::Line;

    // Width 0 makes the pen cosmetic: the preview line stays one pixel wide at any zoom.
    QPen pen(Qt::white, 0, Qt::DashLine);
    switch (s.gesture) {
    case Gesture::Freehand:
        // With the smallest brush the cell item's own press paints the one cell.
        if (brush > 1 && inside)
            paintBrush(s.start.row, s.start.column);
        break;
    case Gesture::Fill:
        if (inside) {
            const int target = access.cell(s.start.row, s.start.column)->getState();
            // The area is complete before the first cell is painted, so painting cannot disturb
            // the test on target. Locked cells fail the test and are left out.
            const auto area = veltrane::connectedArea(s.start, n, [this, target](int i, int j) {
                const Rectangulo *cell = access.cell(i, j);
                return !cell->isLocked() && cell->getState() == target;
            });
            if (target != s.code) {
                // Large areas are painted without repainting cell by cell, followed by a single
                // repaint of everything.
                const bool all = area.size() > veltrane::kRepaintAllAbove;
                for (const Cell &c : area)
                    paintCell(c.row, c.column, !all);
                if (all)
                    access.repaintAll();
            }
        }
        break;
    case Gesture::Line:
        s.preview = scene->addLine(QLineF(event->scenePos(), event->scenePos()), pen);
        break;
    case Gesture::Rectangle:
        s.preview = scene->addRect(QRectF(event->scenePos(), event->scenePos()), pen);
        break;
    }
    if (s.preview)
        s.preview->setZValue(1e6);
}

// Needs a live stroke, which eventFilter() checks. Only a freehand stroke changes cells here; a
// line or rectangle moves its preview, and its cells are painted in finishStroke().
void ArenaEditor::continueStroke(const QGraphicsSceneMouseEvent *event)
{
    Stroke &s = *stroke;
    const double side = access.cellSize();
    const QPointF at = event->scenePos() / side;
    switch (s.gesture) {
    case Gesture::Freehand:
        // Joins the previous pointer position to this one, so that cells between two mouse events
        // are painted as well.
        for (const Cell &c : veltrane::cellsAlong(s.last.x(), s.last.y(), at.x(), at.y(), s.n))
            paintBrush(c.row, c.column);
        break;
    case Gesture::Line:
        static_cast<QGraphicsLineItem *>(s.preview)->setLine(
            QLineF(QPointF(s.start.column + 0.5, s.start.row + 0.5) * side, event->scenePos()));
        break;
    case Gesture::Rectangle:
        // normalized() is needed for drags up or to the left, which would otherwise give a
        // negative width or height.
        static_cast<QGraphicsRectItem *>(s.preview)->setRect(
            QRectF(QPointF(s.start.column, s.start.row) * side, event->scenePos()).normalized());
        break;
    case Gesture::Fill:
        break;
    }
    // Updated for all gestures, since finishStroke() takes the end cell from it.
    s.last = at;
}

void ArenaEditor::paintCell(int row, int column, bool repaint)
{
    Stroke &s = *stroke;
    Rectangulo *cell = access.cell(row, column);
    if (cell->isLocked())
        return;
    const std::int32_t index = row * s.n + column;
    // Only the first touch records a state. A cell crossed twice in one stroke therefore keeps the
    // state from before the stroke, which is what undo has to restore.
    if (s.before[std::size_t(index)] < 0) {
        s.before[std::size_t(index)] = std::int16_t(cell->getState());
        s.touched.push_back(index);
    }
    if (cell->getState() != s.code) {
        cell->setState(s.code);
        if (repaint)
            cell->repaint();
    }
}

void ArenaEditor::paintBrush(int row, int column)
{
    for (const Cell &c : veltrane::brushCells({row, column}, brush, stroke->n))
        paintCell(c.row, c.column);
}

// Does nothing without a stroke, so callers need not check first.
void ArenaEditor::finishStroke()
{
    if (!stroke)
        return;
    Stroke &s = *stroke;
    // The stored indices are row * n + column for the old dimension and would point at other cells
    // in a lattice of another size, so the stroke is dropped unrecorded.
    if (access.dimension() != s.n) {
        dropStroke();
        return;
    }
    const Cell end = {int(std::floor(s.last.y())), int(std::floor(s.last.x()))};
    if (s.gesture == Gesture::Line) {
        for (const Cell &c : veltrane::cellsAlong(s.start.column + 0.5, s.start.row + 0.5, end.column + 0.5,
                                                  end.row + 0.5, s.n))
            paintBrush(c.row, c.column);
    } else if (s.gesture == Gesture::Rectangle) {
        const auto area = veltrane::rectangleCells(s.start, end, s.n);
        const bool all = area.size() > veltrane::kRepaintAllAbove;
        for (const Cell &c : area)
            paintCell(c.row, c.column, !all);
        if (all)
            access.repaintAll();
    }

    std::vector<CellChange> changes;
    // Touched cells that ended in their old state are left out. With n = 200, index 405 is row 2,
    // column 5. Every touched entry of before holds a real state, so -1 does not reach the cast to
    // std::uint8_t.
    for (const std::int32_t index : s.touched) {
        const int now = access.cell(index / s.n, index % s.n)->getState();
        if (now != s.before[std::size_t(index)])
            changes.push_back({index, std::uint8_t(s.before[std::size_t(index)]), std::uint8_t(now)});
    }
    // Copied out because dropStroke() destroys the Stroke that s refers to.
    const QString text = gestureName(s.gesture);
    const int n = s.n;
    dropStroke();
    // The stack takes ownership and calls the command's redo() at once, when the cells already
    // hold their new states.
    if (!changes.empty())
        stack.push(new veltrane::PaintCommand(text, access, n, std::move(changes)));
}

// Cells already painted keep their new states; only the preview and the record of the stroke go.
void ArenaEditor::dropStroke()
{
    if (stroke && stroke->preview && scene)
        delete stroke->preview;
    stroke.reset();
}

// Scope guard for one undoable replacement of the lattice. A stroke in progress is finished first,
// so it becomes its own step and its cells are part of the snapshot. Inside another step or during
// a replay the guard stays inactive, leaving the recording to the outer step. While it is active,
// openSteps keeps attach() from clearing the stack.
ArenaEditor::LatticeStep::LatticeStep(ArenaEditor &e, const QString &t)
    : editor(e)
    , text(t)
{
    editor.finishStroke();
    if (editor.replaying || editor.openSteps > 0)
        return;
    active = true;
    ++editor.openSteps;
    before = veltrane::LatticeSnapshot::take(editor.access);
}

ArenaEditor::LatticeStep::~LatticeStep()
{
    if (!active)
        return;
    --editor.openSteps;
    veltrane::LatticeSnapshot after = veltrane::LatticeSnapshot::take(editor.access);
    // A step that left the lattice as it was adds nothing to the stack.
    if (after == before)
        return;
    // With openSteps already lowered, replaying is the only flag left that can keep attach() from
    // clearing the stack while this command runs.
    editor.stack.push(
        new veltrane::ReplaceCommand(text, editor.access, std::move(before), std::move(after), editor.replaying));
}

// An empty function restores the default: the file dialog for c, the import dialog's own exec()
// for r.
void ArenaEditor::setImportSeams(PathChooser c, DialogRunner r)
{
    chooser = std::move(c);
    runner = std::move(r);
}

void ArenaEditor::importImage(QWidget *parent)
{
    const QString path = chooser ? chooser()
                                 : QFileDialog::getOpenFileName(parent, tr("Import image"), QString(),
                                                                tr("Images (*.png *.jpg *.jpeg *.bmp *.gif);;All files (*)"));
    if (path.isEmpty())
        return;
    ImageImportDialog dialog(parent);
    if (!dialog.load(path, veltrane::LatticeFile::kMaxAppDimension)) {
        emit message(tr("Import refused: %1").arg(dialog.error()));
        return;
    }
    const bool accepted = runner ? runner(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    const veltrane::LatticeStates &lattice = dialog.lattice();
    const QString name = QFileInfo(path).fileName();
    {
        // The inner block ends the step right after the replacement, so the command is on the
        // stack before the message goes out.
        const LatticeStep step(*this, tr("import %1").arg(name));
        access.replace(lattice.dimension, std::vector<int>(lattice.states.begin(), lattice.states.end()));
    }
    emit message(tr("Imported %1 as a lattice of %2 × %2").arg(name).arg(lattice.dimension));
}
