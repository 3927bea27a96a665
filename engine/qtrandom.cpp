/*
 * Steps a multiplicative generator and defers skipped draws: discard() just adds to pending_, and
 * next() merges that skip with its own draw.
 */
#include "qtrandom.h"

#include <array>

namespace veltrane {

namespace {

constexpr std::uint32_t mulMod(std::uint32_t a, std::uint32_t b)
{
    // Reduction modulo the Mersenne prime 2^31-1 without a division.
    std::uint64_t t = std::uint64_t(a) * b;
    // 2^31 is 1 modulo 2^31-1, so the high bits can be added onto the low ones; two folds bring a
    // product below 2^62 down to at most the modulus.
    t = (t & QtRandom::kModulus) + (t >> 31);
    t = (t & QtRandom::kModulus) + (t >> 31);
    return std::uint32_t(t == QtRandom::kModulus ? 0 : t);
}

// powers[b] = multiplier^(2^b) mod modulus
constexpr std::array<std::uint32_t, 64> makePowers()
{
    std::array<std::uint32_t, 64> p{};
    p[0] = QtRandom::kMultiplier;
    for (std::size_t b = 1; b < p.size(); ++b)
        p[b] = mulMod(p[b - 1], p[b - 1]);
    return p;
}

constexpr std::array<std::uint32_t, 64> kPowers = makePowers();

} // namespace

void QtRandom::setSeed(std::uint32_t seed)
{
    state_ = seed % kModulus;
    // Zero would stay zero under every multiplication.
    if (state_ == 0)
        state_ = 1;
    pending_ = 0;
}

std::uint32_t QtRandom::next()
{
    std::uint64_t k = pending_ + 1;
    pending_ = 0;
    if (k == 1) {
        state_ = mulMod(state_, kMultiplier);
        return state_;
    }
    // Six steps, binary 110, multiply by kPowers[1] and kPowers[2]: multiplier^2 times
    // multiplier^4.
    for (std::size_t b = 0; k != 0; ++b, k >>= 1) {
        if (k & 1)
            state_ = mulMod(state_, kPowers[b]);
    }
    return state_;
}

} // namespace veltrane
