/*
 * Reads and writes the text form of a square lattice. read() checks that the path is a regular
 * file of bearable size, collects its bytes and gives them to parse(), which decodes a byte-order
 * mark, takes the dimension from the first non-empty line and checks each row before storing it.
 * Every failure returns a fresh result holding just an error, so a caller never sees half a
 * lattice. The two format() overloads share formatStates() for the way back.
 */
#include "latticefile.h"

#include <QFileInfo>
#include <QTextCodec>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrane {

namespace {

QString at(const QString &fileName, int line)
{
    return QStringLiteral("%1, line %2").arg(fileName, QString::number(line));
}

QString at(const QString &fileName, int line, int column)
{
    return QStringLiteral("%1, line %2, column %3").arg(fileName, QString::number(line), QString::number(column));
}

QString notAState(unsigned char c)
{
    QString what;
    // Characters that would not show in a message are given by value: a tab reads "byte 0x09",
    // padded to two digits.
    if (c == ' ')
        what = QStringLiteral("a space");
    else if (c > ' ' && c < 0x7f)
        what = QStringLiteral("'%1'").arg(QChar(c));
    else
        what = QStringLiteral("byte 0x%1").arg(QString::number(c, 16).toUpper().rightJustified(2, QChar('0')));
    return what + QStringLiteral(" is not a state (0 to 8)");
}

ReadResult failure(QString error)
{
    ReadResult result;
    result.error = std::move(error);
    return result;
}

QString notRegular(const QString &fileName, mode_t mode)
{
    QString kind;
    if (S_ISDIR(mode))
        kind = QStringLiteral("a folder, ");
    else if (S_ISFIFO(mode))
        kind = QStringLiteral("a FIFO, ");
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        kind = QStringLiteral("a device, ");
    else if (S_ISSOCK(mode))
        kind = QStringLiteral("a socket, ");
    return QStringLiteral("%1: %2not a regular file").arg(fileName, kind);
}

QString tooLarge(const QString &fileName, qint64 bound)
{
    return QStringLiteral("%1: larger than %2 bytes, too large for a lattice file").arg(fileName, QString::number(bound));
}

} // namespace

qint64 LatticeFile::maxFileBytes(int maxDimension, int codeUnit)
{
    // For dimension 660 and one-byte units this is 2 * 660 * 662 + 65536 = 939376 bytes. For 16384
    // in UTF-32 the product passes the range of int, and the cap applies; the 65536 kept free
    // below INT_MAX also lets read() ask for bound + 1 bytes in an int.
    const qint64 n = qMax(maxDimension, 0);
    // Never more than one QByteArray can hold.
    return qMin(qint64(qBound(1, codeUnit, 4)) * (2 * n * (n + 2) + 65536), qint64(INT_MAX) - 65536);
}

int LatticeFile::codeUnitOf(const QByteArray &head)
{
    // The four-byte marks come first, because the little-endian UTF-32 mark begins with the UTF-16
    // one. The explicit lengths are needed for the zero bytes, which would end a plain C string.
    if (head.startsWith(QByteArray("\xff\xfe\0\0", 4)) || head.startsWith(QByteArray("\0\0\xfe\xff", 4)))
        return 4;
    if (head.startsWith("\xff\xfe") || head.startsWith("\xfe\xff"))
        return 2;
    return 1;
}

ReadResult LatticeFile::parse(const QByteArray &file, const QString &fileName, int maxDimension)
{
    // A text editor may have saved the file with a byte-order mark, or in UTF-16 or UTF-32: the
    // text is read as a text stream would read it, without the mark.
    QByteArray bytes = file;
    // Without a mark the codec is null and the bytes stay as they are.
    if (QTextCodec *unicode = QTextCodec::codecForUtfText(file, nullptr)) {
        if (unicode->mibEnum() == 106) // UTF-8: dropping the mark keeps the columns
            bytes = file.mid(3);
        else
            bytes = unicode->toUnicode(file).toUtf8();
    }
    const char *const data = bytes.constData();
    const qsizetype size = bytes.size();

    ReadResult result;
    std::vector<std::uint8_t> &states = result.lattice.states;
    // Zero until the first non-empty line sets it; after that it is the length required of every
    // row.
    int n = 0;
    int rows = 0;
    int line = 0;
    qsizetype pos = 0;
    while (pos < size) {
        // Counted before blank lines are skipped, so the numbers in errors match those of an
        // editor.
        ++line;
        const void *newline = std::memchr(data + pos, '\n', std::size_t(size - pos));
        // A last line without a line feed ends at size; pos then becomes size + 1, which ends the
        // loop.
        const qsizetype end = newline ? static_cast<const char *>(newline) - data : size;
        qsizetype length = end - pos;
        // Takes off a single carriage return, so a line holding nothing but CRLF counts as empty.
        if (length > 0 && data[end - 1] == '\r')
            --length;
        const char *const row = data + pos;
        pos = end + 1;
        if (length == 0)
            continue;

        if (n == 0) {
            // Everything on the first row counts as a cell, so trailing text is not ignored here:
            // "012 " sets the dimension to 4 and is then refused for the space in column 4.
            if (length > maxDimension)
                return failure(QStringLiteral("%1: the first row has %2 cells, more than the %3 a lattice may have")
                                   .arg(at(fileName, line), QString::number(length), QString::number(maxDimension)));
            n = int(length);
            // n rows of n cells fit in the file, so the room reserved is never more than its size.
            states.reserve(std::size_t(qMin<qsizetype>(qsizetype(n) * n, size)));
        }
        // After the last row any further non-empty line is refused, even one of blanks.
        if (rows == n)
            return failure(QStringLiteral("%1: one row too many, the lattice has %2").arg(at(fileName, line), QString::number(n)));
        // With n = 3, "0123" is read as "012", while "01" passes the digit check and is refused
        // below at column 3, after 2 of 3 cells.
        const int cells = int(qMin<qsizetype>(length, n));
        for (int j = 0; j < cells; ++j) {
            const unsigned char c = static_cast<unsigned char>(row[j]);
            if (c < '0' || c > '8')
                return failure(QStringLiteral("%1: %2").arg(at(fileName, line, j + 1), notAState(c)));
        }
        if (cells < n)
            return failure(QStringLiteral("%1: the row ends after %2 of %3 cells")
                               .arg(at(fileName, line, cells + 1), QString::number(cells), QString::number(n)));
        // The row has been checked in full by now, so exactly n digits are appended and the states
        // stay row-major without gaps.
        const std::size_t from = states.size();
        states.resize(from + std::size_t(n));
        std::transform(row, row + n, states.begin() + std::ptrdiff_t(from),
                       [](char c) { return std::uint8_t(c - '0'); });
        ++rows;
    }
    if (n == 0)
        return failure(QStringLiteral("%1: no rows, the file holds no non-empty line").arg(fileName));
    if (rows < n)
        return failure(QStringLiteral("%1, end of file: %2 of %3 rows").arg(fileName, QString::number(rows), QString::number(n)));
    result.lattice.dimension = n;
    return result;
}

ReadResult LatticeFile::read(const QString &path, int maxDimension)
{
    QString fileName = QFileInfo(path).fileName();
    // A path ending in a slash has no file name, so the errors show the whole path.
    if (fileName.isEmpty())
        fileName = path;
    const QByteArray local = QFile::encodeName(path);

    // Look before opening: opening a FIFO would block, or wake a writer waiting on it.
    struct stat info;
    if (::stat(local.constData(), &info) != 0)
        return failure(QStringLiteral("%1: %2").arg(fileName, qt_error_string(errno)));
    if (!S_ISREG(info.st_mode))
        return failure(notRegular(fileName, info.st_mode));

    // O_NONBLOCK and the second look cover a file swapped for a FIFO or device in between.
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return failure(QStringLiteral("%1: %2").arg(fileName, qt_error_string(errno)));
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return failure(QStringLiteral("%1: %2").arg(fileName, qt_error_string(error)));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return failure(notRegular(fileName, info.st_mode));
    }
    // A file in UTF-16 or UTF-32 takes two or four bytes a character: its mark sets the bound.
    char head[4];
    // pread() leaves the file position at 0, so the loop below still reads from the start. A
    // failed or empty read counts as no mark, hence one byte a character.
    const ssize_t headSize = ::pread(fd, head, sizeof head, 0);
    const qint64 bound = maxFileBytes(maxDimension, codeUnitOf(QByteArray(head, int(qMax<ssize_t>(headSize, 0)))));
    // Refuses by the reported size before reading; the loop checks again, since a file may grow or
    // report too little.
    if (info.st_size > bound) {
        ::close(fd);
        return failure(tooLarge(fileName, bound));
    }

    // Files under /proc report size 0 and still hold data: read to the end, never past the bound.
    QByteArray bytes;
    constexpr qint64 chunk = 65536;
    for (;;) {
        const qint64 used = bytes.size();
        // The one byte beyond the bound shows that a file is too large without reading the rest.
        // At this point used is at most bound, so room is at least 1 and a read of 0 bytes means
        // the end of the file.
        const qint64 room = qMin(chunk, bound + 1 - used);
        bytes.resize(int(used + room));
        const ssize_t got = ::read(fd, bytes.data() + used, std::size_t(room));
        if (got < 0 && errno == EINTR) {
            // Takes back the room added for the interrupted read, so the retry starts at the same
            // offset.
            bytes.resize(int(used));
            continue;
        }
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return failure(QStringLiteral("%1: cannot be read: %2").arg(fileName, qt_error_string(error)));
        }
        // Cuts the buffer to the bytes received; a short read leaves no filler behind.
        bytes.resize(int(used + got));
        if (bytes.size() > bound) {
            ::close(fd);
            return failure(tooLarge(fileName, bound));
        }
        if (got == 0)
            break;
    }
    ::close(fd);
    return parse(bytes, fileName, maxDimension);
}

namespace {

template <class State>
QByteArray formatStates(int n, const State &state)
{
    if (n <= 0)
        return QByteArray();
    // One byte per cell and per line end; a code of several digits makes room for itself.
    QByteArray out(n * (n + 1), Qt::Uninitialized);
    char *at = out.data();
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int code = state(i, j);
            if (code >= 0 && code <= 9) {
                *at++ = char('0' + code);
                continue;
            }
            const QByteArray digits = QByteArray::number(code);
            // Resizing may move the buffer, so the position is kept as an offset and the pointer
            // made anew. A 3 by 3 lattice starts with 12 bytes; one cell of code 12 needs two
            // digits and makes it 13. Negative codes come this way too, with their sign.
            const int written = int(at - out.data());
            out.resize(out.size() + digits.size() - 1);
            at = out.data() + written;
            std::memcpy(at, digits.constData(), std::size_t(digits.size()));
            at += digits.size();
        }
        *at++ = '\n';
    }
    return out;
}

} // namespace

QByteArray LatticeFile::format(int n, const std::function<int(int, int)> &state)
{
    return formatStates(n, state);
}

QByteArray LatticeFile::format(const LatticeStates &lattice)
{
    // at() checks no bounds, so the states must hold dimension * dimension entries.
    return formatStates(lattice.dimension, [&lattice](int i, int j) { return lattice.at(i, j); });
}

QString LatticeFile::withTxtSuffix(const QString &name)
{
    // "a.TXT" stays as it is; "a.dat" becomes "a.dat.txt".
    if (name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return name;
    return name + QStringLiteral(".txt");
}

} // namespace veltrane
