/*
 * Checks a lattice text parser and writer, on byte arrays in memory and on real files, down to the
 * exact error texts. QtTest runs a slot once for each row its _data partner adds, and the row's
 * columns carry the input and the expected outcome. Inputs come from literals or from the helpers
 * in the unnamed namespace, which build random lattices, uniform squares and marked Unicode text.
 * The class holds no state between tests; those that create files do so in a temporary folder that
 * goes away with the test function.
 */
#include "latticefile.h"
#include "outputfile.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>


#include <sys/stat.h>
#include <unistd.h>

using veltrane::LatticeFile;
using veltrane::LatticeStates;
using veltrane::ReadResult;

namespace {

// States run from 0 to 8, since bounded(9) excludes 9. The same n and seed give the same lattice;
// sizeLimitFollowsTheMark() depends on that when it calls this again to get the expected states.
LatticeStates randomLattice(int n, quint32 seed)
{
    QRandomGenerator generator(seed);
    LatticeStates lattice;
    lattice.dimension = n;
    lattice.states.resize(std::size_t(n) * std::size_t(n));
    for (auto &s : lattice.states)
        s = std::uint8_t(generator.bounded(9));
    return lattice;
}

QByteArray squareOf(char c, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += QByteArray(n, c) + '\n';
    return out;
}

// ASCII text with the byte-order mark of UTF-16 (unit 2) or UTF-32 (unit 4), little- or big-endian.
QByteArray unicodeText(const QByteArray &ascii, int unit, bool bigEndian)
{
    QByteArray out;
    auto append = [&](uint code) {
        for (int k = 0; k < unit; ++k) {
            // Little-endian puts out the lowest byte first: in UTF-16 the mark 0xfeff gets the
            // shifts 0 and 8 and becomes FF FE. Big-endian reverses the shifts and gives FE FF, or
            // 00 00 FE FF in UTF-32.
            const int shift = 8 * (bigEndian ? unit - 1 - k : k);
            out.append(char((code >> shift) & 0xff));
        }
    };
    // The mark takes one unit, so a caller that wants more text without a second mark cuts off the
    // first unit bytes.
    append(0xfeff);
    for (const char c : ascii)
        append(uchar(c));
    return out;
}

} // namespace

// QtTest takes a slot named X_data as the table for X, so a test and its table must share the
// name. A failed check returns from the slot, so later checks may build on earlier ones.
class TestLatticeFile : public QObject
{
    Q_OBJECT

private slots:
    void parseAccepts_data();
    void parseAccepts();
    void parseRefuses_data();
    void parseRefuses();
    void fileNameIsQuotedVerbatim();
    void dimensionLimits_data();
    void dimensionLimits();
    void formatWritesDecimalCodes();
    void roundTrip_data();
    void roundTrip();
    void readRefuses_data();
    void readRefuses();
    void readRefusesUnreadableFile();
    void sizeLimitFollowsTheMark_data();
    void sizeLimitFollowsTheMark();
    void txtSuffix_data();
    void txtSuffix();
};

// Every accepted layout must give the lattice its canonical file names.
void TestLatticeFile::parseAccepts_data()
{
    // bytes is the input, canonical the text format() must give back for it: rows of equal length,
    // each ended by LF, with no mark and no empty lines.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("canonical");

    const QByteArray ring("2222\n2002\n2002\n2222\n");
    QTest::newRow("start-up lattice") << ring << ring;
    QTest::newRow("CRLF line ends") << QByteArray("2222\r\n2002\r\n2002\r\n2222\r\n") << ring;
    QTest::newRow("last line without line end") << QByteArray("2222\n2002\n2002\n2222") << ring;
    QTest::newRow("last line CR without LF") << QByteArray("2222\n2002\n2002\n2222\r") << ring;
    QTest::newRow("empty lines anywhere") << QByteArray("\n\r\n2222\n\n2002\r\n\r\n2002\n2222\n\n\n") << ring;
    QTest::newRow("characters after the n-th ignored")
        << QByteArray("01\n78 9x\x00\xff\r\x01\n") << QByteArray("01\n78\n");
    QTest::newRow("single cell") << QByteArray("8") << QByteArray("8\n");
    // Saved by an editor with a byte-order mark, as a text stream reads it.
    QTest::newRow("UTF-8 mark") << QByteArray("\xef\xbb\xbf") + ring << ring;
    QTest::newRow("UTF-16LE mark, CRLF") << unicodeText("2222\r\n2002\r\n2002\r\n2222\r\n", 2, false) << ring;
    QTest::newRow("UTF-16BE mark") << unicodeText(ring, 2, true) << ring;
    QTest::newRow("UTF-32LE mark") << unicodeText(ring, 4, false) << ring;
    // The seven cells of the first row set the dimension to 7. mid(8) drops the first row of fives
    // with its LF, which leaves six rows to complete the square.
    QTest::newRow("first row 0 to 6")
        << QByteArray("0123456\n") + squareOf('5', 7).mid(8) << QByteArray("0123456\n") + squareOf('5', 7).mid(8);
}

void TestLatticeFile::parseAccepts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, canonical);
    const ReadResult result = LatticeFile::parse(bytes, QStringLiteral("m.txt"), LatticeFile::kMaxAppDimension);
    QVERIFY2(result.ok(), qPrintable(result.error));
    // The first LF comes right after the first row, so its index is the row length and with it the
    // dimension: 4 for the start-up lattice.
    QCOMPARE(result.lattice.dimension, canonical.indexOf('\n'));
    QCOMPARE(result.lattice.states.size(), std::size_t(result.lattice.dimension * result.lattice.dimension));
    QCOMPARE(LatticeFile::format(result.lattice), canonical);
}

// The texts fix how positions are counted: lines and columns start at 1, empty lines count as
// lines, and a mark at the start of the file takes no column. A short row is reported at its first
// missing cell.
void TestLatticeFile::parseRefuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty file") << QByteArray() << "m.txt: no rows, the file holds no non-empty line";
    QTest::newRow("only line ends") << QByteArray("\n\r\n\n") << "m.txt: no rows, the file holds no non-empty line";
    QTest::newRow("9 after an empty line")
        << QByteArray("22222\n\n20002\n20092\n20002\n22222\n") << "m.txt, line 4, column 4: '9' is not a state (0 to 8)";
    QTest::newRow("letter") << QByteArray("222\n2a2\n222\n") << "m.txt, line 2, column 2: 'a' is not a state (0 to 8)";
    QTest::newRow("row of spaces") << QByteArray("222\n   \n222\n") << "m.txt, line 2, column 1: a space is not a state (0 to 8)";
    // The length is given because a byte array made from a plain literal ends at the first NUL.
    // The escape uses all three octal digits, so the 2 after it is a cell of its own and the bytes
    // add up to 7.
    QTest::newRow("NUL") << QByteArray("22\n2\0002\n", 7) << "m.txt, line 2, column 2: byte 0x00 is not a state (0 to 8)";
    // The literal is split after the mark because a hex escape takes in all hex digits that follow
    // it, and the cells would become part of it.
    QTest::newRow("UTF-8 mark, columns after it")
        << QByteArray("\xef\xbb\xbf" "222\n2a2\n222\n") << "m.txt, line 2, column 2: 'a' is not a state (0 to 8)";
    QTest::newRow("mark inside the text") << QByteArray("22\n\xef\xbb\xbf" "22\n")
                                          << "m.txt, line 2, column 1: byte 0xEF is not a state (0 to 8)";
    QTest::newRow("non-ASCII byte") << QByteArray("2\xc3\xa9\n222\n222\n") << "m.txt, line 1, column 2: byte 0xC3 is not a state (0 to 8)";
    QTest::newRow("CR inside a row") << QByteArray("2\r2\n222\n222\n") << "m.txt, line 1, column 2: byte 0x0D is not a state (0 to 8)";
    QTest::newRow("minus sign") << QByteArray("-1\n00\n") << "m.txt, line 1, column 1: '-' is not a state (0 to 8)";
    QTest::newRow("bad cell in the last row") << QByteArray("22\n2x") << "m.txt, line 2, column 2: 'x' is not a state (0 to 8)";
    QTest::newRow("short row") << QByteArray("222\n20\n222\n") << "m.txt, line 2, column 3: the row ends after 2 of 3 cells";
    QTest::newRow("short row with CRLF") << QByteArray("222\r\n20\r\n222\r\n") << "m.txt, line 2, column 3: the row ends after 2 of 3 cells";
    QTest::newRow("too few rows") << QByteArray("222\n\n202\n\n") << "m.txt, end of file: 2 of 3 rows";
    QTest::newRow("one row too many") << QByteArray("22\n22\n\n22\n") << "m.txt, line 4: one row too many, the lattice has 2";
    // 661 is one above the limit. The text has this one row only, so the width has to be refused
    // before missing rows are reported.
    QTest::newRow("first row too long") << QByteArray(661, '0') + '\n'
                                        << "m.txt, line 1: the first row has 661 cells, more than the 660 a lattice may have";
}

void TestLatticeFile::parseRefuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const ReadResult result = LatticeFile::parse(bytes, QStringLiteral("m.txt"), LatticeFile::kMaxAppDimension);
    QVERIFY(!result.ok());
    QCOMPARE(result.error, error);
    QCOMPARE(result.lattice.dimension, 0);
    QVERIFY(result.lattice.states.empty());
}

// Placeholders inside a file name must not take the line or column numbers.
void TestLatticeFile::fileNameIsQuotedVerbatim()
{
    // If the name went into the message first and the numbers followed in separate arg() calls,
    // they would replace the %1 and %2 of the name. Both a bad state and a short row are tried.
    const QString name = QStringLiteral("50%2 off %1.txt");
    QCOMPARE(LatticeFile::parse("222\n292\n222\n", name, 660).error,
             QStringLiteral("50%2 off %1.txt, line 2, column 2: '9' is not a state (0 to 8)"));
    QCOMPARE(LatticeFile::parse("22\n2\n", name, 660).error,
             QStringLiteral("50%2 off %1.txt, line 2, column 2: the row ends after 1 of 2 cells"));
}

void TestLatticeFile::dimensionLimits_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("maxDimension");
    QTest::addColumn<bool>("accepted");

    // Both limits are tested at their value and one above it. 661 is refused with one limit and
    // accepted with the other, so the argument decides, not a constant in the parser.
    QTest::newRow("660 in the app") << 660 << LatticeFile::kMaxAppDimension << true;
    QTest::newRow("661 in the app") << 661 << LatticeFile::kMaxAppDimension << false;
    QTest::newRow("661 in the runner") << 661 << LatticeFile::kMaxRunnerDimension << true;
    QTest::newRow("4097 in the runner") << 4097 << LatticeFile::kMaxRunnerDimension << true;
    QTest::newRow("16384 in the runner") << 16384 << LatticeFile::kMaxRunnerDimension << true;
    QTest::newRow("16385 in the runner") << 16385 << LatticeFile::kMaxRunnerDimension << false;
}

void TestLatticeFile::dimensionLimits()
{
    QFETCH(int, n);
    QFETCH(int, maxDimension);
    QFETCH(bool, accepted);
    const QByteArray bytes = squareOf('3', n);
    // The bound on the file size must leave room for each lattice the dimension limit allows. For
    // a row that is to be refused, the size does not matter.
    QVERIFY(bytes.size() <= LatticeFile::maxFileBytes(maxDimension) || !accepted);
    const ReadResult result = LatticeFile::parse(bytes, QStringLiteral("m.txt"), maxDimension);
    QCOMPARE(result.ok(), accepted);
    QCOMPARE(result.lattice.dimension, accepted ? n : 0);
}

// format() asks the callback for each cell by row and column. The codes lie row by row, so cell
// (1, 0) is codes[2], which is 49. Dimension 0 gives an empty text, not a lone LF.
void TestLatticeFile::formatWritesDecimalCodes()
{
    // Codes the view may hold beyond one digit are written in full, as their decimal text.
    const std::vector<int> codes{0, 9, 49, -16};
    const QByteArray text = LatticeFile::format(2, [&codes](int i, int j) { return codes[std::size_t(i * 2 + j)]; });
    QCOMPARE(text, QByteArray("09\n49-16\n"));
    QVERIFY(LatticeFile::format(0, [](int, int) { return 0; }).isEmpty());
}

void TestLatticeFile::roundTrip_data()
{
    QTest::addColumn<int>("n");
    for (int n : {1, 2, 7, 64, 660})
        QTest::addRow("%d", n) << n;
}

void TestLatticeFile::roundTrip()
{
    QFETCH(int, n);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The seed depends on n alone, so a size that fails will fail again with the same lattice.
    const LatticeStates original = randomLattice(n, quint32(n) * 7919u);
    const QString path = dir.filePath(QStringLiteral("lattice.txt"));

    QCOMPARE(veltrane::writeFile(path, LatticeFile::format(original)), QString());
    QCOMPARE(QFileInfo(path).size(), qint64(n) * (n + 1));

    const ReadResult back = LatticeFile::read(path, LatticeFile::kMaxAppDimension);
    QVERIFY2(back.ok(), qPrintable(back.error));
    QCOMPARE(back.lattice.dimension, n);
    QVERIFY(back.lattice.states == original.states);
}

// What read() meets on disk, set up by kind.
void TestLatticeFile::readRefuses_data()
{
    // kind is a word that readRefuses() turns into a setup or, when it starts with a slash, the
    // path to read. The errors name the file without its folders, hence null and zero for the
    // devices.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");

    QTest::newRow("folder") << "folder" << "m.txt: a folder, not a regular file";
    QTest::newRow("FIFO") << "fifo" << "m.txt: a FIFO, not a regular file";
    QTest::newRow("device") << "/dev/null" << "null: a device, not a regular file";
    QTest::newRow("endless device") << "/dev/zero" << "zero: a device, not a regular file";
    QTest::newRow("missing") << "missing" << "m.txt: No such file or directory";
    QTest::newRow("inside a file") << "inside a file" << "m.txt: Not a directory";
    QTest::newRow("larger than the bound")
        << "sparse" << QStringLiteral("m.txt: larger than %1 bytes, too large for a lattice file").arg(LatticeFile::maxFileBytes(660));
    // 4 GiB is 2 to the power of 32, which would look like 0 if the size were cut to 32 bits. The
    // row above is a single byte too large.
    QTest::newRow("4 GiB") << "huge" << QStringLiteral("m.txt: larger than %1 bytes, too large for a lattice file").arg(LatticeFile::maxFileBytes(660));
    // Reports size 0 but holds text: the size is not trusted.
    QTest::newRow("proc file with data") << "/proc/self/status" << "status, line 1, column 1: 'N' is not a state (0 to 8)";
    // Opens, then fails on read() with EIO.
    QTest::newRow("read error") << "/proc/self/mem" << "mem: cannot be read: Input/output error";
}

void TestLatticeFile::readRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The kind "missing" has no branch below, so nothing is created at this path.
    QString path = dir.filePath(QStringLiteral("m.txt"));

    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("m.txt")));
    } else if (kind == QLatin1String("fifo")) {
        // No program opens the other end, so a read() that waited for a writer would hang the
        // test.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("inside a file")) {
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("plain")), "0"));
        path = dir.filePath(QStringLiteral("plain/m.txt"));
    } else if (kind == QLatin1String("sparse") || kind == QLatin1String("huge")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(kind == QLatin1String("huge") ? qint64(1) << 32 : LatticeFile::maxFileBytes(660) + 1));
    } else if (kind.startsWith(QLatin1Char('/'))) {
        if (!QFileInfo::exists(kind))
            QSKIP("this system has no such file");
        path = kind;
    }

    const ReadResult result = LatticeFile::read(path, LatticeFile::kMaxAppDimension);
    QCOMPARE(result.error, error);
    QCOMPARE(result.lattice.dimension, 0);
}

void TestLatticeFile::readRefusesUnreadableFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("m.txt"));
    QVERIFY(writeBytes(path, "2222\n2002\n2002\n2222\n"));
    // The permissions go after the content is written. They do not hold back root, so the read
    // takes place while the AsUnprivileged object is alive, and only once it has reported ok().
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    AsUnprivileged user(dir.path());
    QVERIFY(user.ok());
    QCOMPARE(LatticeFile::read(path, LatticeFile::kMaxAppDimension).error, QStringLiteral("m.txt: Permission denied"));
}

// The size limit counts code units of the encoding the byte-order mark announces, so that a
// lattice as large as the application loads also loads in UTF-16 or UTF-32.
void TestLatticeFile::sizeLimitFollowsTheMark_data()
{
    QTest::addColumn<int>("unit"); // 1: no mark
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<qint64>("padTo"); // 0: the lattice as it is; else zeros after the mark up to this size
    QTest::addColumn<bool>("accepted");

    // The bound for one byte per character. The size plainBound + 1 is tried twice: without a mark
    // it must be refused, after a UTF-32 mark it must load.
    const qint64 plainBound = LatticeFile::maxFileBytes(660);
    // With CRLF the lattice has 660 * 662 = 436920 characters. Adding the mark, that makes 1747684
    // bytes in UTF-32 and 873842 in UTF-16, which must stay within the bound for the encoding.
    QTest::newRow("UTF-32LE, 660, CRLF") << 4 << false << qint64(0) << true;
    QTest::newRow("UTF-32BE, 660, CRLF") << 4 << true << qint64(0) << true;
    QTest::newRow("UTF-16LE, 660, CRLF") << 2 << false << qint64(0) << true;
    QTest::newRow("UTF-32 past its bound") << 4 << false << LatticeFile::maxFileBytes(660, 4) + 1 << false;
    QTest::newRow("UTF-16 past its bound") << 2 << true << LatticeFile::maxFileBytes(660, 2) + 1 << false;
    QTest::newRow("no mark, past the plain bound") << 1 << false << plainBound + 1 << false;
    QTest::newRow("UTF-32 mark, within its bound") << 4 << false << plainBound + 1 << true;
}

void TestLatticeFile::sizeLimitFollowsTheMark()
{
    QFETCH(int, unit);
    QFETCH(bool, bigEndian);
    QFETCH(qint64, padTo);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("m.txt"));
    QByteArray ascii = LatticeFile::format(randomLattice(660, 5));
    ascii.replace("\n", "\r\n");
    QByteArray bytes = unit == 1 ? ascii : unicodeText(ascii, unit, bigEndian);
    // unicodeText() puts a mark before the encoded LF, and mid(unit) cuts it off, so that the file
    // has a mark at its start only.
    if (padTo > 0) {
        // Blank lines after the rows, in the file's own encoding, up to the size wanted.
        const QByteArray blank = unit == 1 ? QByteArray("\n") : unicodeText("\n", unit, bigEndian).mid(unit);
        bytes.reserve(int(padTo));
        // Whole units are added, so the size may pass padTo by up to unit - 1 bytes but does not
        // fall short of it. A text that is already longer than padTo gets no padding.
        while (bytes.size() < padTo)
            bytes += blank;
    }
    QVERIFY(writeBytes(path, bytes));

    const ReadResult result = LatticeFile::read(path, LatticeFile::kMaxAppDimension);
    QVERIFY2(result.ok() == accepted, qPrintable(result.error));
    if (accepted) {
        QCOMPARE(result.lattice.dimension, 660);
        QVERIFY(result.lattice.states == randomLattice(660, 5).states);
    } else {
        QCOMPARE(result.error, QStringLiteral("m.txt: larger than %1 bytes, too large for a lattice file")
                                   .arg(LatticeFile::maxFileBytes(660, unit)));
    }
}

void TestLatticeFile::txtSuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The suffix is recognised in any mix of case and kept as typed. It counts only with its dot
    // and at the end of the path, so maze.txt.bak still gets one.
    QTest::newRow("no extension") << "maze" << "maze.txt";
    QTest::newRow(".txt") << "maze.txt" << "maze.txt";
    QTest::newRow(".TXT") << "maze.TXT" << "maze.TXT";
    QTest::newRow(".Txt") << "maze.Txt" << "maze.Txt";
    QTest::newRow("other extension") << "maze.dat" << "maze.dat.txt";
    QTest::newRow(".txt not at the end") << "maze.txt.bak" << "maze.txt.bak.txt";
    QTest::newRow("almost .txt") << "mazetxt" << "mazetxt.txt";
    QTest::newRow("folder named .txt") << "a.txt/maze" << "a.txt/maze.txt";
}

void TestLatticeFile::txtSuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(LatticeFile::withTxtSuffix(name), expected);
}

// The macro supplies main(). The .moc include after it brings in the meta-object code that a
// Q_OBJECT class defined in a .cpp file needs to link.
QTEST_MAIN(TestLatticeFile)
#include "tst_latticefile.moc"
