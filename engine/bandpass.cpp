#include "bandpass.h"

#include "lattice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELTRANE_X86_DISPATCH 1
#include <immintrin.h>
#endif

namespace veltrane {
namespace pass {

namespace {

constexpr Word B(int code) { return Lattice::bit(code); }
constexpr Word kStates = Lattice::kStateMask;
constexpr Word kOrientation = Lattice::kOrientationMask;
constexpr int kShift = Lattice::kOrientationShift;
constexpr Word kSupportStates = B(Q6) | B(Q4) | B(Q1) | B(Q3);

using Bits = std::uint64_t;
constexpr int kCells = kWordCells;

// Masks kept for each 64 cells of a row; bit k is the word's cell k.
enum Mask {
    mQ0, mQ1, mQ3, mQ4, mQ5, mQ7, mQ8,
    mDraw,  // Q0 without orientation: draws one value
    mBusy,  // anything but Q0, Q2 or an unknown code: the cells around may change
    mExp,   // Q3, Q4, Q6: turn a free neighbour Q7
    mSrc,   // Q5, Q6: reach a source
    mFront, // Q3, Q4, Q5, Q6: turn a Q7 neighbour Q4
    mCand,  // Q3, Q5, Q6: a Q4 neighbour may join them
    mBlk,   // keeps a Q4 neighbour waiting: Q7, and Q0 while the behaviour switch is off
    mSup,   // Q1, Q3, Q4, Q6: keep a Q5 neighbour alive
    mGelW, mGelN, mGelS, // gel (Q5, Q8) oriented west, north, south
    mQ8E, mQ5E,          // Q8 and Q5 oriented east
    kMasks
};

// Per-cell masks straight from 64 words: states 0..8 by code, draws, orientation codes 1..4.
struct Raw
{
    Bits q[kStateCount];
    Bits draw, o[5];
};

inline int popcount(Bits v) { return __builtin_popcountll(v); }
inline int lowest(Bits v) { return __builtin_ctzll(v); }

// The 64 cells of word w of a row of n: in place, or for the last word of a row that does not fill
// it, copied into tail with zeros after the row's end.
inline const Word *cellsOf(const Word *row, int n, int w, Word *tail)
{
    const int first = w * kCells;
    if (first + kCells <= n)
        return row + first;
    std::memset(tail, 0, sizeof(Word) * kCells);
    std::memcpy(tail, row + first, sizeof(Word) * std::size_t(n - first));
    return tail;
}

// Next word of a cell that changes (its rule fired): Q0 -> Q7, Q1 -> Q6, Q4 -> Q5 (its orientation
// set afterwards), Q5 -> Q8, or Q0 when dropped, Q7 -> Q4, Q8 -> Q5; the orientation stays.
inline Word nextWord(Word c, Bits dropped)
{
    const Word s = Word(((c & B(Q1)) << 5) | ((c & (B(Q7) | B(Q8))) >> 3) | ((c & B(Q0)) << 7) |
                        ((c & B(Q4)) << 1) | ((c & B(Q5)) << 3));
    return dropped ? B(Q0) : Word(s | (c & kOrientation));
}

struct ScalarIsa
{
    // The next words of the row's whole words that change: nextWord() where changed[w] says, the
    // current word elsewhere.
    static void writeRow(const Word *cur, Word *next, const Bits *changed, const Bits *dropped, int words)
    {
        for (int k = 0; k < words * kCells; ++k)
            if (changed[k / kCells])
                next[k] = (changed[k / kCells] >> (k % kCells)) & 1
                              ? nextWord(cur[k], (dropped[k / kCells] >> (k % kCells)) & 1)
                              : cur[k];
    }
    // The row's raw masks, one Raw per 64 cells.
    static void convertRow(const Word *row, int n, Raw *out)
    {
        alignas(32) Word tail[kCells];
        for (int w = 0; w * kCells < n; ++w)
            convert(cellsOf(row, n, w, tail), out[w]);
    }
    static void convert(const Word *p, Raw &r)
    {
        r = Raw{};
        for (int k = 0; k < kCells; ++k) {
            const Word c = p[k];
            const Bits bit = Bits(1) << k;
            for (int s = 0; s < kStateCount; ++s)
                r.q[s] |= (c & B(s)) ? bit : 0;
            r.draw |= c == B(Q0) ? bit : 0;
            const int o = (c & kOrientation) >> kShift;
            if (o >= 1 && o <= 4)
                r.o[o] |= bit;
        }
    }
};

#if defined(VELTRANE_X86_DISPATCH)
// 16 cells' low and high bytes, in order, in two byte vectors.
struct Sse2Isa
{
    static __attribute__((always_inline)) inline __m128i lanes(Bits m, int at)
    {
        const __m128i select = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
        return _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(short((m >> at) & 0xff)), select), select);
    }
    static void writeRow(const Word *cur, Word *next, const Bits *changed, const Bits *dropped, int words)
    {
        for (int w = 0; w < words; ++w) {
            if (changed[w])
                writeNext(cur + std::size_t(w) * kCells, next + std::size_t(w) * kCells, changed[w], dropped[w]);
        }
    }
    static __attribute__((always_inline)) inline void writeNext(const Word *cur, Word *next, Bits changed,
                                                                Bits dropped)
    {
        for (int at = 0; at < kCells; at += 8) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cur + at));
            auto bits = [&](Word from) { return _mm_and_si128(c, _mm_set1_epi16(short(from))); };
            const __m128i s = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(_mm_slli_epi16(bits(B(Q1)), 5), _mm_srli_epi16(bits(B(Q7) | B(Q8)), 3)),
                             _mm_or_si128(_mm_slli_epi16(bits(B(Q0)), 7), _mm_slli_epi16(bits(B(Q4)), 1))),
                _mm_or_si128(_mm_slli_epi16(bits(B(Q5)), 3), bits(kOrientation)));
            const __m128i drop = lanes(dropped, at), change = lanes(changed, at);
            const __m128i turned =
                _mm_or_si128(_mm_andnot_si128(drop, s), _mm_and_si128(drop, _mm_set1_epi16(short(B(Q0)))));
            const __m128i out = _mm_or_si128(_mm_andnot_si128(change, c), _mm_and_si128(change, turned));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(next + at), out);
        }
    }
    // The row's raw masks, one Raw per 64 cells.
    static void convertRow(const Word *row, int n, Raw *out)
    {
        alignas(32) Word tail[kCells];
        for (int w = 0; w * kCells < n; ++w)
            convert(cellsOf(row, n, w, tail), out[w]);
    }
    template <int K>
    static __attribute__((always_inline)) inline Bits bitOf(__m128i bytes)
    {
        return Bits(std::uint16_t(_mm_movemask_epi8(_mm_slli_epi16(bytes, 7 - K))));
    }
    static __attribute__((always_inline)) inline void convert(const Word *p, Raw &r)
    {
        r = Raw{};
        const __m128i lowByte = _mm_set1_epi16(0xff);
        for (int part = 0; part < kCells / 16; ++part) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * part));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * part + 8));
            const __m128i lo = _mm_packus_epi16(_mm_and_si128(a, lowByte), _mm_and_si128(b, lowByte));
            const __m128i hi = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
            const int at = 16 * part;
            r.q[0] |= bitOf<0>(lo) << at;
            r.q[1] |= bitOf<1>(lo) << at;
            r.q[2] |= bitOf<2>(lo) << at;
            r.q[3] |= bitOf<3>(lo) << at;
            r.q[4] |= bitOf<4>(lo) << at;
            r.q[5] |= bitOf<5>(lo) << at;
            r.q[6] |= bitOf<6>(lo) << at;
            r.q[7] |= bitOf<7>(lo) << at;
            r.q[8] |= bitOf<0>(hi) << at;
            const __m128i zero = _mm_setzero_si128();
            r.draw |= Bits(std::uint16_t(_mm_movemask_epi8(
                          _mm_and_si128(_mm_cmpeq_epi8(lo, _mm_set1_epi8(1)), _mm_cmpeq_epi8(hi, zero)))))
                      << at;
            const __m128i o = _mm_and_si128(hi, _mm_set1_epi8(0x70));
            for (int d = 1; d <= 4; ++d)
                r.o[d] |= Bits(std::uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(o, _mm_set1_epi8(char(d << 4))))))
                          << at;
        }
    }
};

struct Avx2Isa
{
    static __attribute__((always_inline, target("avx2,popcnt"))) inline __m256i lanes(Bits m, int at)
    {
        const __m256i select =
            _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, -32768);
        return _mm256_cmpeq_epi16(_mm256_and_si256(_mm256_set1_epi16(short((m >> at) & 0xffff)), select), select);
    }
    static __attribute__((target("avx2,popcnt"))) void writeRow(const Word *cur, Word *next, const Bits *changed,
                                                                const Bits *dropped, int words)
    {
        for (int w = 0; w < words; ++w) {
            if (!changed[w])
                continue;
            const Word *cw = cur + std::size_t(w) * kCells;
            Word *nw = next + std::size_t(w) * kCells;
            for (int at = 0; at < kCells; at += 16) {
                const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cw + at));
                const __m256i q1 = _mm256_and_si256(c, _mm256_set1_epi16(short(B(Q1))));
                const __m256i q78 = _mm256_and_si256(c, _mm256_set1_epi16(short(B(Q7) | B(Q8))));
                const __m256i q0 = _mm256_and_si256(c, _mm256_set1_epi16(short(B(Q0))));
                const __m256i q4 = _mm256_and_si256(c, _mm256_set1_epi16(short(B(Q4))));
                const __m256i q5 = _mm256_and_si256(c, _mm256_set1_epi16(short(B(Q5))));
                const __m256i o = _mm256_and_si256(c, _mm256_set1_epi16(short(kOrientation)));
                const __m256i s = _mm256_or_si256(
                    _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(q1, 5), _mm256_srli_epi16(q78, 3)),
                                    _mm256_or_si256(_mm256_slli_epi16(q0, 7), _mm256_slli_epi16(q4, 1))),
                    _mm256_or_si256(_mm256_slli_epi16(q5, 3), o));
                const __m256i drop = lanes(dropped[w], at), change = lanes(changed[w], at);
                const __m256i turned = _mm256_blendv_epi8(s, _mm256_set1_epi16(short(B(Q0))), drop);
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(nw + at), _mm256_blendv_epi8(c, turned, change));
            }
        }
    }
    static __attribute__((target("avx2,popcnt"))) void convertRow(const Word *row, int n, Raw *out)
    {
        alignas(32) Word tail[kCells];
        for (int w = 0; w * kCells < n; ++w)
            convert(cellsOf(row, n, w, tail), out[w]);
    }
    template <int K>
    static __attribute__((always_inline, target("avx2,popcnt"))) inline Bits bitOf(__m256i bytes)
    {
        return Bits(std::uint32_t(_mm256_movemask_epi8(_mm256_slli_epi16(bytes, 7 - K))));
    }
    // 32 cells: state codes 0..8, draws and orientation codes 1..4 as 32-bit masks.
    static __attribute__((always_inline, target("avx2,popcnt"))) inline void half(const Word *p,
                                                                                   std::uint32_t m[14])
    {
        const __m256i lowByte = _mm256_set1_epi16(0xff);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 16));
        // Packing works within 128-bit lanes: the permutation puts the 32 cells back in order.
        const __m256i lo = _mm256_permute4x64_epi64(
            _mm256_packus_epi16(_mm256_and_si256(a, lowByte), _mm256_and_si256(b, lowByte)), 0xd8);
        const __m256i hi =
            _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8)), 0xd8);
        m[0] = std::uint32_t(bitOf<0>(lo));
        m[1] = std::uint32_t(bitOf<1>(lo));
        m[2] = std::uint32_t(bitOf<2>(lo));
        m[3] = std::uint32_t(bitOf<3>(lo));
        m[4] = std::uint32_t(bitOf<4>(lo));
        m[5] = std::uint32_t(bitOf<5>(lo));
        m[6] = std::uint32_t(bitOf<6>(lo));
        m[7] = std::uint32_t(bitOf<7>(lo));
        m[8] = std::uint32_t(bitOf<0>(hi));
        const __m256i freeLow = _mm256_cmpeq_epi8(lo, _mm256_set1_epi8(1));
        const __m256i noHigh = _mm256_cmpeq_epi8(hi, _mm256_setzero_si256());
        m[9] = std::uint32_t(_mm256_movemask_epi8(_mm256_and_si256(freeLow, noHigh)));
        const __m256i o = _mm256_and_si256(hi, _mm256_set1_epi8(0x70));
        for (int d = 1; d <= 4; ++d)
            m[9 + d] = std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(o, _mm256_set1_epi8(char(d << 4)))));
    }
    static __attribute__((always_inline, target("avx2,popcnt"))) inline void convert(const Word *p, Raw &r)
    {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 16));
        const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
        const __m256i v3 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 48));
        const __m256i other = _mm256_set1_epi16(short(~(B(Q0) | B(Q2))));
        const __m256i any = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(v0, other), _mm256_and_si256(v1, other)),
                                            _mm256_or_si256(_mm256_and_si256(v2, other), _mm256_and_si256(v3, other)));
        if (_mm256_testz_si256(any, any)) {
            // Only free cells without orientation and repellent, as most of a lattice is.
            const __m256i free = _mm256_set1_epi16(short(B(Q0)));
            const __m256i f01 = _mm256_permute4x64_epi64(
                _mm256_packs_epi16(_mm256_cmpeq_epi16(v0, free), _mm256_cmpeq_epi16(v1, free)), 0xd8);
            const __m256i f23 = _mm256_permute4x64_epi64(
                _mm256_packs_epi16(_mm256_cmpeq_epi16(v2, free), _mm256_cmpeq_epi16(v3, free)), 0xd8);
            const Bits q0 = Bits(std::uint32_t(_mm256_movemask_epi8(f01))) |
                            Bits(std::uint32_t(_mm256_movemask_epi8(f23))) << 32;
            for (Bits &q : r.q)
                q = 0;
            r.q[Q0] = q0;
            r.draw = q0;
            for (Bits &o : r.o)
                o = 0;
            return;
        }
        std::uint32_t low[14], high[14];
        half(p, low);
        half(p + 32, high);
        for (int s = 0; s < kStateCount; ++s)
            r.q[s] = Bits(low[s]) | Bits(high[s]) << 32;
        r.draw = Bits(low[9]) | Bits(high[9]) << 32;
        r.o[0] = 0;
        for (int d = 1; d <= 4; ++d)
            r.o[d] = Bits(low[9 + d]) | Bits(high[9 + d]) << 32;
    }
};
#endif

// Asks for the cache lines of words [row, row + count) to be loaded.
inline void prefetchRow(const Word *row, std::size_t count)
{
    constexpr std::size_t kLine = 64;
    const char *bytes = reinterpret_cast<const char *>(row);
    for (std::size_t at = 0; at < count * sizeof(Word); at += kLine)
        __builtin_prefetch(bytes + at);
}

// The masks of one row: kMasks per 64 cells, with a zero group before the first and after the last.
template <class Isa>
__attribute__((always_inline)) inline void convertRow(const Word *row, int n, int behaviourFlag, Raw *raw, Bits *out)
{
    const int words = (n + kCells - 1) / kCells;
    Isa::convertRow(row, n, raw);
    for (int w = 0; w < words; ++w) {
        const Raw &r = raw[w];
        const Bits gel = r.q[Q5] | r.q[Q8];
        Bits *m = out + std::size_t(w + 1) * kMasks;
        m[mQ0] = r.q[Q0];
        m[mQ1] = r.q[Q1];
        m[mQ3] = r.q[Q3];
        m[mQ4] = r.q[Q4];
        m[mQ5] = r.q[Q5];
        m[mQ7] = r.q[Q7];
        m[mQ8] = r.q[Q8];
        m[mDraw] = r.draw;
        m[mBusy] = r.q[Q1] | r.q[Q3] | r.q[Q4] | r.q[Q6] | r.q[Q7] | gel;
        m[mExp] = r.q[Q3] | r.q[Q4] | r.q[Q6];
        m[mSrc] = r.q[Q5] | r.q[Q6];
        m[mFront] = m[mExp] | r.q[Q5];
        m[mCand] = r.q[Q3] | r.q[Q5] | r.q[Q6];
        m[mBlk] = behaviourFlag == 0 ? (r.q[Q0] | r.q[Q7]) : r.q[Q7];
        m[mSup] = r.q[Q1] | r.q[Q3] | r.q[Q4] | r.q[Q6];
        m[mGelW] = gel & r.o[West];
        m[mGelN] = gel & r.o[North];
        m[mGelS] = gel & r.o[South];
        m[mQ8E] = r.q[Q8] & r.o[East];
        m[mQ5E] = r.q[Q5] & r.o[East];
    }
}

// Cells of the word whose west neighbour passes a carry: c[k] = g[k] | (p[k] & c[k-1]), all 64 at once.
inline Bits carryChain(Bits g, Bits p)
{
    for (int s = 1; s < kCells; s *= 2) {
        g |= p & (g << s);
        p &= p << s;
    }
    return g;
}

struct RowContext
{
    const Bits *north, *row, *south; // masks of the rows i-1, i, i+1
    const Bits *northGelSouth;       // per word: cells above that are gel in the next words and point south
    Bits *gelSouth;                  // out: the same for this row
    std::uint8_t *dirty;             // per word: whether it changed in the last step (in), in this one (out)
    Bits *changedBits, *droppedBits; // per word: cells that change, and Q5 cells that become Q0
    std::int32_t *listed;            // room for the row's changed cells
    int i;                           // the row
    std::size_t rowStart;            // index of column 0
    std::int32_t rowBase;            // i * n
    int words;
};

template <class Isa>
__attribute__((always_inline)) inline void stepRow(Band &b, const RowContext &r, std::uint64_t &skipped,
                                                   std::vector<std::pair<std::size_t, Word>> &joins,
                                                   std::int64_t census[kStateCount])
{
    const Word *cur = b.cur + r.rowStart;
    Word *next = b.next + r.rowStart;
    const StampRow stamp = b.stamp;
    const auto stride = std::ptrdiff_t(b.stride);
    std::int64_t c0 = 0, c1 = 0, c4 = 0, c5 = 0, c7 = 0, c8 = 0;
    std::uint32_t nextDraws = 0, nextFree = 0, busyWords = 0;
    Bits nextBusy = 0;
    std::int32_t *listed = r.listed;
    Bits carry = 0; // the previous word's last cell: a gel cell that stays and points east
    for (int w = 0; w < r.words; ++w) {
        const Bits *c = r.row + std::size_t(w + 1) * kMasks;
        const Bits *cw = c - kMasks, *ce = c + kMasks;
        const Bits *no = r.north + std::size_t(w + 1) * kMasks;
        const Bits *so = r.south + std::size_t(w + 1) * kMasks;
        c0 += popcount(c[mQ0]);
        const int base = w * kCells;
        const bool whole = base + kCells <= b.n;
        const bool copy = !b.mirrored || r.dirty[w];
        const Bits around = (cw[mBusy] >> 63) | c[mBusy] | (ce[mBusy] << 63) | no[mBusy] | so[mBusy];
        if (around == 0) {
            if (copy)
                std::memcpy(next + base, cur + base, sizeof(Word) * std::size_t(whole ? kCells : b.n - base));
            // Only free space and inert cells here and around: nothing changes, the free cells draw.
            skipped += std::uint64_t(popcount(c[mDraw]));
            nextDraws += std::uint32_t(popcount(c[mDraw]));
            nextFree += std::uint32_t(popcount(c[mQ0]));
            r.gelSouth[w] = 0;
            r.dirty[w] = 0;
            r.changedBits[w] = 0;
            carry = 0;
            continue;
        }
        c1 += popcount(c[mQ1]);
        c4 += popcount(c[mQ4]);
        c5 += popcount(c[mQ5]);
        c7 += popcount(c[mQ7]);
        c8 += popcount(c[mQ8]);
        auto east = [&](Mask m) { return (c[m] >> 1) | (ce[m] << 63); };
        auto west = [&](Mask m) { return (c[m] << 1) | (cw[m] >> 63); };
        auto nb = [&](Mask m) { return east(m) | west(m) | no[m] | so[m]; };

        const Bits toQ6 = c[mQ1] & nb(mSrc);
        const Bits toQ4 = c[mQ7] & nb(mFront);
        const Bits join = c[mQ4] & ~nb(mBlk) & nb(mCand);
        const Bits q5 = c[mQ5];
        Bits kept5 = 0;
        if (q5) {
            // A Q5 cell stays while a support state touches it or a gel neighbour grew from it; the
            // west neighbour's orientation is its next one, so support runs east along a row of Q5
            // cells each grown from its west neighbour.
            const Bits held = nb(mSup) | east(mGelW) | so[mGelN] | r.northGelSouth[w] | west(mQ8E);
            const Bits pass = q5 & west(mQ5E);
            kept5 = carryChain((q5 & held) | (pass & carry), pass);
        }
        carry = kept5 >> 63;
        r.gelSouth[w] = c[mGelS] & ~(q5 & ~kept5);

        const std::size_t index = r.rowStart + std::size_t(base);
        for (Bits m = c[mQ3]; m; m &= m - 1)
            stamp.set(index + std::size_t(lowest(m)), b.newestStamp);

        // Free cells next to the front draw in row order; the draws of the others are owed and
        // skipped in one go before the next value is taken.
        Bits expanded = 0;
        const Bits draws = c[mDraw];
        Bits owed = draws;
        for (Bits m = draws & nb(mExp); m; m &= m - 1) {
            const Bits bit = m & (~m + 1);
            const Bits before = owed & (bit - 1);
            b.rng->discard(skipped + std::uint64_t(popcount(before)));
            skipped = 0;
            owed &= ~(before | bit);
            if (b.rng->next() % 4 < 2) {
                expanded |= bit;
                const std::size_t k = index + std::size_t(lowest(bit));
                stamp.set(k, ++*b.stampCounter - b.counterBase);
                if (b.newStamps)
                    b.newStamps->push_back(k);
            }
        }
        skipped += std::uint64_t(popcount(owed));

        const Word *cw0 = cur + base;
        Word *nw0 = next + base;
        const Bits changed = toQ6 | toQ4 | join | q5 | c[mQ8] | expanded;
        const Bits dropped = q5 & ~kept5;
        nextDraws += std::uint32_t(popcount((draws & ~expanded) | dropped));
        nextFree += std::uint32_t(popcount((c[mQ0] & ~expanded) | dropped));
        nextBusy |= (c[mBusy] & ~dropped) | expanded;
        ++busyWords;
        r.changedBits[w] = 0;
        if (changed == 0 || !whole) {
            if (copy)
                std::memcpy(nw0, cw0, sizeof(Word) * std::size_t(whole ? kCells : b.n - base));
            for (Bits m = changed; m; m &= m - 1) {
                const int j = lowest(m);
                nw0[j] = nextWord(cw0[j], (dropped >> j) & 1);
            }
        } else {
            // Written with the row's other whole words after the loop.
            r.changedBits[w] = changed;
            r.droppedBits[w] = dropped;
        }
        for (Bits m = join; m; m &= m - 1) {
            // The smallest stamp among the candidates wins; ties go east, north, west, south. A Q3
            // neighbour carries the newest stamp, even where another row has not written it yet.
            const int j = lowest(m);
            const std::ptrdiff_t k = std::ptrdiff_t(index) + j;
            const Word around4[4] = {cw0[j + 1], cw0[j - stride], cw0[j - 1], cw0[j + stride]};
            const std::ptrdiff_t at4[4] = {k + 1, k - stride, k - 1, k + stride};
            int best = 0;
            std::int64_t bestStamp = 0;
            for (int d = 0; d < 4; ++d) {
                const Word ns = around4[d] & kStates;
                if (!(ns & (B(Q3) | B(Q5) | B(Q6))))
                    continue;
                const std::int64_t st = ns == B(Q3) ? b.newestStamp : stamp.at(std::size_t(at4[d]));
                if (best == 0 || st < bestStamp) {
                    best = d + 1;
                    bestStamp = st;
                }
            }
            joins.push_back({index + std::size_t(j), Word(B(Q5) | (best << kShift))});
        }
        const std::int32_t first = r.rowBase + base;
        r.dirty[w] = changed != 0;
        for (Bits m = changed; m; m &= m - 1)
            *listed++ = first + lowest(m);
    }
    b.changed->insert(b.changed->end(), r.listed, listed);
    Isa::writeRow(cur, next, r.changedBits, r.droppedBits, b.n / kCells);
    b.rowDraws[r.i] = nextDraws;
    b.rowQ0[r.i] = nextFree;
    b.rowBusyOut[r.i] = nextBusy != 0;
    b.rowWork[r.i] = busyWords;
    for (const auto &joined : joins)
        b.next[joined.first] = joined.second;
    census[Q0] += c0;
    census[Q1] += c1;
    census[Q4] += c4;
    census[Q5] += c5;
    census[Q7] += c7;
    census[Q8] += c8;
}

template <class Isa>
__attribute__((always_inline)) inline void runBand(Band &b)
{
    const int n = b.n;
    const int words = (n + kCells - 1) / kCells;
    const std::size_t rowMasks = std::size_t(words + 2) * kMasks;
    // Four rows of masks (three in turn and one of zeros for the margin) and two gel rows. The
    // groups around each row stay zero: the conversion writes only the row's own.
    constexpr std::size_t rawBits = sizeof(Raw) / sizeof(Bits);
    static_assert(sizeof(Raw) == rawBits * sizeof(Bits), "Raw is a run of mask words");
    std::vector<Bits> &s = *b.scratch;
    s.assign(4 * rowMasks + 4 * std::size_t(words) + rawBits * std::size_t(words), 0);
    Bits *const zero = s.data() + 3 * rowMasks;
    Bits *slot[3] = {s.data(), s.data() + rowMasks, s.data() + 2 * rowMasks};
    Bits *gel[2] = {zero + rowMasks, zero + rowMasks + words};
    Bits *changedBits = gel[1] + words, *droppedBits = changedBits + words;
    Raw *raw = reinterpret_cast<Raw *>(droppedBits + words);
    // Kept by the caller from step to step: a step allocates nothing once the lattice's size is known.
    std::vector<std::pair<std::size_t, Word>> &joins = *b.joins;
    std::vector<std::int32_t> &listed = *b.rowCells;
    if (listed.size() < std::size_t(n))
        listed.resize(std::size_t(n));
    // Rows are turned into masks when a row beside them is judged, row r into slot r % 3.
    int slotRow[3] = {-1, -1, -1};
    auto masksOf = [&](int r) -> const Bits * {
        if (r < 0 || r >= n)
            return zero;
        const int k = r % 3;
        if (slotRow[k] != r) {
            convertRow<Isa>(b.cur + std::size_t(r + 1) * b.stride + 1, n, b.behaviourFlag, raw, slot[k]);
            slotRow[k] = r;
            // The row converted next: a row is about a page long, and the processor's own
            // prefetching does not cross into the next page.
            if (r + 1 < n)
                prefetchRow(b.cur + std::size_t(r + 2) * b.stride, b.stride);
        }
        return slot[k];
    };
    auto busy = [&](int r) { return r >= 0 && r < n && b.rowBusyIn[r]; };

    std::fill(std::begin(b.census), std::end(b.census), 0);
    std::uint64_t skipped = 0;
    Bits *gelIn = gel[0], *gelOut = gel[1];
    bool gelKnown = false; // gelIn holds the gel cells of the row above that point south next
    for (int i = b.first; i < b.end; ++i) {
        const std::uint8_t *marks = b.dirty + std::size_t(i) * std::size_t(words);
        if (b.mirrored && !busy(i - 1) && !busy(i) && !busy(i + 1) &&
            std::all_of(marks, marks + words, [](std::uint8_t m) { return m == 0; })) {
            // Free space and inert cells only, here and in the rows beside, as in the last step,
            // which left this row alone: its counts stand, its next words are in place already.
            b.census[Q0] += b.rowQ0[i];
            skipped += b.rowDraws[i];
            b.rowBusyOut[i] = 0;
            b.rowWork[i] = 0;
            std::fill(gelOut, gelOut + words, Bits(0));
        } else {
            const Bits *north = masksOf(i - 1), *row = masksOf(i), *south = masksOf(i + 1);
            if (!gelKnown) {
                // The band's first row: the row above as it is now.
                for (int w = 0; w < words; ++w)
                    gelIn[w] = north[std::size_t(w + 1) * kMasks + mGelS];
            }
            const RowContext ctx{north, row, south, gelIn, gelOut,
                                 b.dirty + std::size_t(i) * std::size_t(words), changedBits, droppedBits, listed.data(),
                                 i, std::size_t(i + 1) * b.stride + 1, std::int32_t(i) * n, words};
            joins.clear();
            stepRow<Isa>(b, ctx, skipped, joins, b.census);
        }
        std::swap(gelIn, gelOut);
        gelKnown = true;
    }
    b.rng->discard(skipped);
}

template <class Isa>
__attribute__((always_inline)) inline std::uint64_t countDraws(const Word *cur, std::size_t stride, int n, int first,
                                                               int end)
{
    std::uint64_t total = 0;
    for (int i = first; i < end; ++i) {
        const Word *row = cur + std::size_t(i + 1) * stride + 1;
        std::uint32_t d = 0;
        for (int j = 0; j < n; ++j)
            d += row[j] == B(Q0);
        total += d;
    }
    return total;
}

void runScalar(Band &b) { runBand<ScalarIsa>(b); }
std::uint64_t drawsScalar(const Word *cur, std::size_t stride, int n, int first, int end)
{
    return countDraws<ScalarIsa>(cur, stride, n, first, end);
}

#if defined(VELTRANE_X86_DISPATCH)
// Baseline x86-64, the same with the popcount instruction, and with AVX2; chosen once at run time.
void runSse2(Band &b) { runBand<Sse2Isa>(b); }
__attribute__((target("popcnt"))) void runPopcnt(Band &b) { runBand<Sse2Isa>(b); }
__attribute__((target("avx2,popcnt"))) void runAvx2(Band &b) { runBand<Avx2Isa>(b); }
__attribute__((target("avx2,popcnt"))) std::uint64_t drawsAvx2(const Word *cur, std::size_t stride, int n, int first,
                                                              int end)
{
    return countDraws<Avx2Isa>(cur, stride, n, first, end);
}

bool hasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}
#endif

using RunFn = void (*)(Band &);
using DrawsFn = std::uint64_t (*)(const Word *, std::size_t, int, int, int);

// The best build this processor runs; VELTRANE_ENGINE_ISA=portable, baseline or popcnt asks for one
// below it (each must give the same results, and the tests run each).
std::string requestedIsa()
{
    const char *isa = std::getenv("VELTRANE_ENGINE_ISA");
    return isa ? std::string(isa) : std::string();
}

RunFn chosenRun()
{
    const std::string isa = requestedIsa();
    if (isa == "portable")
        return runScalar;
#if defined(VELTRANE_X86_DISPATCH)
    __builtin_cpu_init();
    if (isa == "baseline")
        return runSse2;
    const bool popcnt = __builtin_cpu_supports("popcnt");
    if (isa != "popcnt" && hasAvx2())
        return runAvx2;
    return popcnt ? runPopcnt : runSse2;
#else
    return runScalar;
#endif
}

DrawsFn chosenDraws()
{
#if defined(VELTRANE_X86_DISPATCH)
    if (requestedIsa().empty() && hasAvx2())
        return drawsAvx2;
#endif
    return drawsScalar;
}

} // namespace

void run(Band &band)
{
    static const RunFn fn = chosenRun();
    fn(band);
}

std::uint64_t draws(const Word *cur, std::size_t stride, int n, int first, int end)
{
    static const DrawsFn fn = chosenDraws();
    return fn(cur, stride, n, first, end);
}

Word gelNext(Word c, Word east, Word north, Word northNext, Word west, Word westNext, Word south)
{
    constexpr Word gel = B(Q5) | B(Q8);
    const Word nb = (east | north | west | south) & kStates;
    const bool supported = (nb & kSupportStates) || ((east & gel) && (east >> kShift) == West) ||
                           ((north & gel) && (northNext >> kShift) == South) ||
                           ((west & gel) && (westNext >> kShift) == East) ||
                           ((south & gel) && (south >> kShift) == North);
    return supported ? Word(B(Q8) | (c & kOrientation)) : B(Q0);
}

} // namespace pass
} // namespace veltrane
