#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace veltrane {

// The states of a square lattice, row-major: states[i * dimension + j] is row i, column j.
struct LatticeStates
{
    int dimension = 0;
    std::vector<std::uint8_t> states;

    int at(int i, int j) const { return states[std::size_t(i) * std::size_t(dimension) + std::size_t(j)]; }
};

// Outcome of a read: the lattice, or an error naming the file and, where there is one, the line and column.
struct ReadResult
{
    LatticeStates lattice;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// The lattice text file: one line per row, one digit 0..8 per cell, a line feed after every line.
// The dimension is the length of the first non-empty line. The reader also takes CRLF line ends,
// a last line without a line end and empty lines anywhere, and ignores characters after the n-th
// of a row; anything else is refused as a whole, before any of it is used. A file that opens with a
// byte-order mark is read without it, and decoded from UTF-16 or UTF-32 when the mark says so.
class LatticeFile
{
public:
    // Largest dimension the desktop application loads, and the one the headless runner loads.
    static constexpr int kMaxAppDimension = 660;
    static constexpr int kMaxRunnerDimension = 16384;

    // Largest file read for maxDimension: twice a full CRLF file plus 64 KiB for blank lines and
    // ignored text, in code units of codeUnit bytes (2 for UTF-16, 4 for UTF-32). Anything larger
    // is refused without being read.
    static qint64 maxFileBytes(int maxDimension, int codeUnit = 1);

    // The size of a code unit that the byte-order mark at the start of file announces: 4 for UTF-32,
    // 2 for UTF-16, 1 for UTF-8 or no mark.
    static int codeUnitOf(const QByteArray &head);

    // Parses a whole file's bytes; fileName only labels the error text.
    static ReadResult parse(const QByteArray &file, const QString &fileName, int maxDimension);

    // Reads and parses the regular file at path. Directories, FIFOs, devices and sockets are refused
    // without being opened; at most maxFileBytes(maxDimension, unit) + 1 bytes are ever read, unit
    // being the code unit of the file's byte-order mark.
    static ReadResult read(const QString &path, int maxDimension);

    // The file text of an n-by-n lattice: each cell's code in decimal, a line feed after each row.
    static QByteArray format(int n, const std::function<int(int row, int column)> &state);
    static QByteArray format(const LatticeStates &lattice);

    // name with ".txt" appended unless it already ends in ".txt", in any case.
    static QString withTxtSuffix(const QString &name);
};

} // namespace veltrane
