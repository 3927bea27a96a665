#pragma once

#include <vector>

// Lattices the benchmarks run, as row-major state codes of n by n cells.
namespace benchlattices {

// An initial point in the middle and four sources in an empty lattice: the plasmodium grows
// from one point for about 1.4 n generations, then the network is pruned to the paths it keeps.
inline std::vector<int> growing(int n)
{
    std::vector<int> s(std::size_t(n) * std::size_t(n), 0);
    auto at = [&](int i, int j) -> int & { return s[std::size_t(i) * std::size_t(n) + std::size_t(j)]; };
    for (int k = 0; k < n; ++k)
        at(0, k) = at(n - 1, k) = at(k, 0) = at(k, n - 1) = 2;
    at(n / 2, n / 2) = 3;
    at(n / 6, n / 5) = at(n - n / 5, n / 3) = at(n / 3, n - n / 6) = at(n - n / 8, n - n / 7) = 1;
    return s;
}

// Walled rooms of side room - 1, each with an initial point and two sources: every room grows
// its network at once and, after about 80 generations, the networks stay as they are, their
// cells alternating between Q5 and Q8 on every step, scattered over the whole lattice.
inline std::vector<int> rooms(int n, int room = 22)
{
    std::vector<int> s(std::size_t(n) * std::size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int ri = (i - 1) % room, rj = (j - 1) % room;
            int &c = s[std::size_t(i) * std::size_t(n) + std::size_t(j)];
            if (i == 0 || j == 0 || i == n - 1 || j == n - 1 || ri == 0 || rj == 0)
                c = 2;
            else if (ri == room / 2 && rj == room / 2)
                c = 3;
            else if ((ri == 2 && rj == room - 3) || (ri == room - 3 && rj == 3))
                c = 1;
        }
    }
    return s;
}

} // namespace benchlattices
