#pragma once

#include <QByteArray>
#include <QUndoCommand>

#include <cstdint>
#include <functional>
#include <vector>

class Rectangulo;

namespace veltrane {

// What the editing tools reach of the lattice the window shows. Cells are painted through
// the cell items, as a press paints them; whole lattices are replaced as a load replaces them.
struct LatticeAccess
{
    std::function<int()> dimension;
    std::function<double()> cellSize;
    // The cell item at (row, column) of the current lattice.
    std::function<Rectangulo *(int row, int column)> cell;
    // Repaints the whole lattice: cheaper than a repaint per cell when many change at once.
    std::function<void()> repaintAll;
    // Rebuilds the lattice at n and gives it states (row-major, n * n codes).
    std::function<void(int n, const std::vector<int> &states)> replace;
};

// The states of a whole lattice, kept compressed: a lattice is mostly runs of one state.
struct LatticeSnapshot
{
    int dimension = 0;
    QByteArray packed;

    static LatticeSnapshot take(const LatticeAccess &access);
    std::vector<int> states() const;
    bool operator==(const LatticeSnapshot &o) const { return dimension == o.dimension && packed == o.packed; }
};

// Cells changed at once beyond which the whole lattice is repainted instead of each cell.
constexpr std::size_t kRepaintAllAbove = 2048;

// One cell changed by a stroke, line, rectangle or fill.
struct CellChange
{
    std::int32_t index = 0; // row * n + column
    std::uint8_t before = 0;
    std::uint8_t after = 0;
};

// Cells painted by one gesture, already on the lattice when the command is pushed. The changes
// are kept compressed, in cell order with each index as its distance from the one before: a fill
// of a whole lattice keeps a few hundred bytes.
class PaintCommand : public QUndoCommand
{
public:
    PaintCommand(const QString &text, const LatticeAccess &access, int n, std::vector<CellChange> changes);

    void undo() override;
    void redo() override;
    int changeCount() const { return count; }
    // Bytes held for the changes.
    int storedBytes() const { return packed.size(); }

private:
    void apply(bool after);

    const LatticeAccess &access;
    int n;
    int count;
    QByteArray packed;
    bool pushed = true;
};

// A whole lattice replaced (a load, a new dimension, an imported picture), already done when pushed.
class ReplaceCommand : public QUndoCommand
{
public:
    // replaying is set while undo and redo rebuild the lattice.
    ReplaceCommand(const QString &text, const LatticeAccess &access, LatticeSnapshot before, LatticeSnapshot after,
                   bool &replaying);

    void undo() override;
    void redo() override;

private:
    void restore(const LatticeSnapshot &snapshot);

    const LatticeAccess &access;
    LatticeSnapshot before;
    LatticeSnapshot after;
    bool &replaying;
    bool pushed = true;
};

} // namespace veltrane
