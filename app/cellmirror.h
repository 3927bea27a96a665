#pragma once

#include "lattice.h"
#include "rectangulo.h"

// Keeps the engine's current states equal to what the cell items hold: a press
// or a setState on an item is written into the lattice at once.
class CellMirror : public CellListener
{
public:
    explicit CellMirror(veltrane::Lattice &lattice) : lattice(lattice) {}

    void cellStateChanged(int index, int state) override
    {
        const int n = lattice.dimension();
        if (!muted && n > 0)
            lattice.setState(index / n, index % n, state);
    }

    // While muted, changes come from the lattice itself and are not written back.
    bool muted = false;

private:
    veltrane::Lattice &lattice;
};
