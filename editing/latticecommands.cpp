#include "latticecommands.h"

#include "rectangulo.h"

namespace veltrane {

LatticeSnapshot LatticeSnapshot::take(const LatticeAccess &access)
{
    LatticeSnapshot snapshot;
    const int n = access.dimension();
    snapshot.dimension = n;
    QByteArray raw(n * n, '\0');
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            raw[i * n + j] = char(access.cell(i, j)->getState());
    snapshot.packed = qCompress(raw, 1);
    return snapshot;
}

std::vector<int> LatticeSnapshot::states() const
{
    const QByteArray raw = qUncompress(packed);
    std::vector<int> states(raw.size());
    for (int k = 0; k < raw.size(); ++k)
        states[std::size_t(k)] = int(std::uint8_t(raw[k]));
    return states;
}

PaintCommand::PaintCommand(const QString &text, const LatticeAccess &access, int n, std::vector<CellChange> changes)
    : QUndoCommand(text)
    , access(access)
    , n(n)
    , cellChanges(std::move(changes))
{
}

void PaintCommand::undo()
{
    apply(false);
}

void PaintCommand::redo()
{
    // Pushing the command runs redo once: the gesture has painted the cells already.
    if (pushed) {
        pushed = false;
        return;
    }
    apply(true);
}

void PaintCommand::apply(bool after)
{
    if (access.dimension() != n)
        return;
    const bool all = cellChanges.size() > kRepaintAllAbove;
    for (const CellChange &c : cellChanges) {
        Rectangulo *cell = access.cell(c.index / n, c.index % n);
        cell->setState(after ? c.after : c.before);
        if (!all)
            cell->repaint();
    }
    if (all)
        access.repaintAll();
}

ReplaceCommand::ReplaceCommand(const QString &text, const LatticeAccess &access, LatticeSnapshot before,
                               LatticeSnapshot after, bool &replaying)
    : QUndoCommand(text)
    , access(access)
    , before(std::move(before))
    , after(std::move(after))
    , replaying(replaying)
{
}

void ReplaceCommand::undo()
{
    restore(before);
}

void ReplaceCommand::redo()
{
    if (pushed) {
        pushed = false;
        return;
    }
    restore(after);
}

void ReplaceCommand::restore(const LatticeSnapshot &snapshot)
{
    replaying = true;
    access.replace(snapshot.dimension, snapshot.states());
    replaying = false;
}

} // namespace veltrane
