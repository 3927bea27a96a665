#pragma once

#include "lattice.h"
#include "latticelayer.h"
#include "rectangulo.h"

#include <cstdint>
#include <vector>

// Keeps the engine's current states equal to what the cell items hold: a press
// or a setState on an item is written into the lattice at once.
class CellMirror : public CellListener
{
public:
    explicit CellMirror(veltrane::Lattice &lattice) : lattice(lattice) {}

    void cellStateChanged(int index, int state) override
    {
        const int n = lattice.dimension();
        if (n > 0)
            lattice.setState(index / n, index % n, state);
    }

private:
    veltrane::Lattice &lattice;
};

// The cell items (their states on layer) take the lattice's current states, each changed cell
// repainted with the next frame: only the cells listed in changed (row * n + column, in row
// order) when given, otherwise every cell. An item holding a code outside 0..8 keeps it where
// the lattice, which knows such codes only as inert, holds that.
inline void commitToLayer(const veltrane::Lattice &lattice, const std::vector<std::int32_t> *changed,
                          LatticeLayer &layer)
{
    const int n = lattice.dimension();
    if (n != layer.dimension())
        return;
    auto sync = [&](int i, int j, int index) {
        const int s = lattice.state(i, j);
        const int held = layer.state(index);
        if (s == veltrane::kInert && (held < 0 || held >= veltrane::kStateCount))
            return;
        layer.commitState(i, j, s);
    };
    if (changed) {
        // The list is in row order: the row only ever moves on.
        int i = 0, rowStart = 0;
        for (const std::int32_t c : *changed) {
            while (c >= rowStart + n) {
                ++i;
                rowStart += n;
            }
            sync(i, c - rowStart, c);
        }
        return;
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            sync(i, j, i * n + j);
}
