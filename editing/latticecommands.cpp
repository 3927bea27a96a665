/*
 * Packs lattice states and cell changes for undo and puts them back through LatticeAccess. Both
 * commands are pushed once their change is on the lattice, so the first redo only clears pushed.
 * PaintCommand then sets cells in place, while ReplaceCommand rebuilds the lattice from a
 * snapshot. They hold references to the access, and ReplaceCommand to the flag too, which must
 * outlive them.
 */
#include "latticecommands.h"

#include "rectangulo.h"

#include <algorithm>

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
    // The same level each time matters: operator== compares the packed bytes, not the states.
    snapshot.packed = qCompress(raw, 1);
    return snapshot;
}

std::vector<int> LatticeSnapshot::states() const
{
    const QByteArray raw = qUncompress(packed);
    std::vector<int> states(raw.size());
    // Through uint8_t, or codes above 127 would come back negative where char is signed.
    for (int k = 0; k < raw.size(); ++k)
        states[std::size_t(k)] = int(std::uint8_t(raw[k]));
    return states;
}

PaintCommand::PaintCommand(const QString &text, const LatticeAccess &access, int n, std::vector<CellChange> changes)
    : QUndoCommand(text)
    , access(access)
    , n(n)
    , count(int(changes.size()))
{
    // Ascending order keeps the unsigned gaps small; a step backwards would wrap to a huge one.
    std::sort(changes.begin(), changes.end(),
              [](const CellChange &a, const CellChange &b) { return a.index < b.index; });
    QByteArray raw;
    raw.reserve(int(changes.size()) * 3);
    // Starting at -1 makes the first gap index + 1. Indices 4 and 204 give gaps 5 and 200, and 200
    // is stored as 0xC8, 0x01.
    std::int64_t previous = -1;
    for (const CellChange &c : changes) {
        // The distance from the previous index, seven bits a byte, the high bit set on all but the last.
        for (std::uint64_t gap = std::uint64_t(c.index - previous);; gap >>= 7) {
            const bool more = gap >= 0x80;
            raw.append(char((gap & 0x7f) | (more ? 0x80 : 0)));
            if (!more)
                break;
        }
        previous = c.index;
        raw.append(char(c.before));
        raw.append(char(c.after));
    }
    packed = qCompress(raw, 1);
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
    // In a lattice of another dimension the same index would name a different cell, so nothing is
    // painted.
    if (access.dimension() != n)
        return;
    const bool all = std::size_t(count) > kRepaintAllAbove;
    const QByteArray raw = qUncompress(packed);
    // Mirrors the constructor's start at -1. Bytes 0xC8, 0x01 give 72 + (1 << 7) = 200, which
    // takes index from 4 to 204.
    std::int64_t index = -1;
    for (int k = 0; k < raw.size();) {
        std::uint64_t gap = 0;
        for (int shift = 0; k < raw.size(); shift += 7) {
            const auto byte = std::uint8_t(raw[k++]);
            gap |= std::uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                break;
        }
        index += std::int64_t(gap);
        if (k + 2 > raw.size())
            break;
        const int before = std::uint8_t(raw[k]);
        const int afterState = std::uint8_t(raw[k + 1]);
        k += 2;
        Rectangulo *cell = access.cell(int(index / n), int(index % n));
        cell->setState(after ? afterState : before);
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
    // Raised before the rebuild and lowered after it, so that code run inside replace can tell a
    // replay from a new change.
    replaying = true;
    access.replace(snapshot.dimension, snapshot.states());
    replaying = false;
}

} // namespace veltrane
