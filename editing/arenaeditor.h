#pragma once

#include "latticecommands.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QGraphicsScene;
class QGraphicsSceneMouseEvent;
class QMenu;
class ImageImportDialog;

// Painting that scales, and its undo: strokes, lines, rectangles and fills made with the mouse
// on the lattice, whole-lattice replacements, and the undo stack that holds them all.
//
// A press still reaches the cell item under the pointer, which paints that one cell unless it
// is locked; the editor paints the rest of the gesture through the cell items, skipping locked
// cells, in the state the cells' paint state names.
class ArenaEditor : public QObject
{
    Q_OBJECT

public:
    enum class Tool { Paint, Fill };
    static constexpr std::array<int, 4> kBrushSizes = {1, 3, 5, 9};
    // Steps kept for undo; the oldest goes first.
    static constexpr int kUndoLimit = 100;

    explicit ArenaEditor(veltrane::LatticeAccess access, QObject *parent = nullptr);
    ~ArenaEditor() override;

    QUndoStack *undoStack() { return &stack; }

    // Follows the mouse on scene, the current lattice's. Call before the window installs its
    // own filter on scene: the filter installed last sees each event first, so the window still
    // sees a press before the editor does. A rebuild that no step records clears the undo stack.
    void attach(QGraphicsScene *scene);

    // Adds Undo, Redo, the two tools and the brush sizes to menu.
    void addEditActions(QMenu *menu);
    QAction *undoAction() const { return undoEntry; }
    QAction *redoAction() const { return redoEntry; }

    void setTool(Tool tool);
    Tool tool() const { return currentTool; }
    // One of kBrushSizes: a freehand stroke or a line paints a square of this side at each cell.
    void setBrushSize(int size);
    int brushSize() const { return brush; }

    // Asks for a picture, shows it in the import dialog and, when the user accepts, makes it
    // the lattice as one undo step. A refused picture leaves the lattice as it is.
    void importImage(QWidget *parent);
    using PathChooser = std::function<QString()>;
    using DialogRunner = std::function<bool(ImageImportDialog &)>;
    // Replace the file dialog and the import dialog's exec (true: accepted), for tests.
    void setImportSeams(PathChooser chooser, DialogRunner runner);

    // Everything done to the whole lattice while a LatticeStep lives is one undo step, named
    // text, that brings the lattice before it back. Nothing is recorded if the lattice ends as it was.
    class LatticeStep
    {
    public:
        LatticeStep(ArenaEditor &editor, const QString &text);
        ~LatticeStep();
        LatticeStep(const LatticeStep &) = delete;
        LatticeStep &operator=(const LatticeStep &) = delete;

    private:
        ArenaEditor &editor;
        QString text;
        bool active = false;
        veltrane::LatticeSnapshot before;
    };

    // Ends the gesture in progress, if any, as one undo step.
    void finishStroke();

signals:
    // A line for the status bar: what was done, or what was refused and why.
    void message(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Stroke;

    void beginStroke(const QGraphicsSceneMouseEvent *event);
    void continueStroke(const QGraphicsSceneMouseEvent *event);
    // Paints one cell unless it is locked; repaint false leaves the repaint to the caller.
    void paintCell(int row, int column, bool repaint = true);
    void paintBrush(int row, int column);
    void dropStroke();
    void updateEntries();

    veltrane::LatticeAccess access;
    QUndoStack stack;
    QPointer<QGraphicsScene> scene;
    std::unique_ptr<Stroke> stroke;
    Tool currentTool = Tool::Paint;
    int brush = 1;
    int openSteps = 0;      // LatticeSteps alive
    bool replaying = false; // an undo or redo is rebuilding the lattice
    QAction *undoEntry = nullptr;
    QAction *redoEntry = nullptr;
    QActionGroup *tools = nullptr;
    QActionGroup *brushes = nullptr;
    PathChooser chooser;
    DialogRunner runner;
};
