// libFuzzer target for the lattice file parser: any input must give either a whole
// lattice that writes back to a file reading the same, or an error naming the file.
#include "latticefile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using veltrane::LatticeFile;
using veltrane::ReadResult;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkResult(const ReadResult &result, int maxDimension)
{
    const QString name = QStringLiteral("fuzz.txt");
    if (!result.ok()) {
        check(result.error.startsWith(name));
        check(result.lattice.dimension == 0 && result.lattice.states.empty());
        return;
    }
    const int n = result.lattice.dimension;
    check(n >= 1 && n <= maxDimension);
    check(result.lattice.states.size() == std::size_t(n) * std::size_t(n));
    for (std::uint8_t s : result.lattice.states)
        check(s <= 8);

    const QByteArray text = LatticeFile::format(result.lattice);
    check(text.size() == n * (n + 1));
    const ReadResult again = LatticeFile::parse(text, name, maxDimension);
    check(again.ok() && again.lattice.dimension == n && again.lattice.states == result.lattice.states);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > std::size_t(LatticeFile::maxFileBytes(LatticeFile::kMaxRunnerDimension)))
        return 0;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QString name = QStringLiteral("fuzz.txt");

    // A small limit as well, so that the dimension check is reached by short inputs.
    constexpr int kSmall = 5;
    const ReadResult wide = LatticeFile::parse(bytes, name, LatticeFile::kMaxRunnerDimension);
    const ReadResult narrow = LatticeFile::parse(bytes, name, kSmall);
    checkResult(wide, LatticeFile::kMaxRunnerDimension);
    checkResult(narrow, kSmall);
    // The limit only ever refuses more: the same lattice, or a refusal for its size.
    if (narrow.ok())
        check(wide.ok() && wide.lattice.states == narrow.lattice.states);
    else if (wide.ok())
        check(wide.lattice.dimension > kSmall);
    return 0;
}
