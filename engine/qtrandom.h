#pragma once

#include <cstdint>

namespace veltrane {

// The pseudo-random sequence of Qt 5's qsrand()/qrand(): a minimal standard
// generator (x <- 48271 x mod 2^31-1). Draws whose values nobody looks at can be
// skipped in O(log k) with discard(), which keeps the generation step cheap on
// large lattices while consuming exactly the same sequence.
class QtRandom
{
public:
    static constexpr std::uint32_t kModulus = 2147483647u;
    static constexpr std::uint32_t kMultiplier = 48271u;

    explicit QtRandom(std::uint32_t seed = 1) { setSeed(seed); }

    // Same state as qsrand(seed): a seed that is a multiple of the modulus acts as 1.
    void setSeed(std::uint32_t seed);
    // Skips k draws.
    void discard(std::uint64_t k) { pending_ += k; }
    // The next value, 1 .. 2^31-2, as qrand() returns it.
    std::uint32_t next();

private:
    std::uint32_t state_ = 1;
    std::uint64_t pending_ = 0;
};

} // namespace veltrane
