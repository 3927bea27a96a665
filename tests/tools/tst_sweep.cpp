/*
 * Starts the sweep program as a child process in a temporary folder and checks its exit code, its
 * messages and the bytes of the tables it writes. The tests share that folder and one cached
 * table, made by a single worker; several tests demand the very same bytes from more workers,
 * merged shards, a resumed file or a sweep file. Files outlive the test that wrote them, so a test
 * that needs a file to be absent or fresh removes it first. Refusals are driven by data rows that
 * pair a bad input with an exit code and a piece of the error text.
 */
#include "testfiles.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// When the program gives no usable exit, code stays -1 and both outputs stay empty, so a
// comparison with an expected exit code fails without a separate check.
struct Result
{
    int code = -1; // -1: did not start, crashed or hung
    QByteArray out;
    QByteArray err;
};

// File names in args are relative to dir, which becomes the child's working directory. The call
// blocks for up to two minutes; a child still running after that is killed when the local QProcess
// is destroyed.
Result run(const QString &program, const QStringList &args, const QString &dir,
           const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir);
    process.start(program, args);
    Result r;
    // A failed start also makes waitForFinished() return false. The exit status is tested as well
    // because exitCode() means nothing after a crash.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = process.exitCode();
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

Result sweep(const QStringList &args, const QString &dir,
             const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    return run(QStringLiteral(VELTRANE_SWEEP), args, dir, env);
}

// If the tests themselves run inside a Slurm array task, the inherited variables would make a
// sweep compute just one shard. keys() returns a separate list, so removing entries does not
// disturb the loop.
QProcessEnvironment withoutSlurm()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : env.keys())
        if (name.startsWith(QLatin1String("SLURM_")))
            env.remove(name);
    return env;
}

// The newline that ends a table leaves an empty last piece, which is dropped: "a\nb\n" gives two
// lines. A last line without a newline still counts, and empty input gives an empty list.
QList<QByteArray> lines(const QByteArray &bytes)
{
    QList<QByteArray> l = bytes.split('\n');
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

// Two lattices in the test folder: the maze and a small detour; 2 × 3 × 2 × 2 = 24 runs.
const QStringList kTable = {"--seeds", "4-6", "--behaviours", "0,1", "--generations", "40,90", "maze.txt",
                            "detour.txt"};

} // namespace

// Qt Test runs the private slots in the order declared and feeds each test the rows of its _data
// slot. All of them use one object, which is why the folder and the cached table carry over from
// test to test.
class SweepTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sameTableWhateverTheWorkers();
    void shardsMergeIntoTheLocalTable();
    void mergeRefusesBadShards_data();
    void mergeRefusesBadShards();
    void resumesAfterAnInterruption();
    void resumesAfterAKill();
    void refusesBadInput_data();
    void refusesBadInput();
    void sweepFileGivesTheSameTable();
    void fitsTheWorkersToTheMemory();
    void perRunOutputsMatchTheRunner();

private:
    QTemporaryDir dir;
    QByteArray table1; // the whole table with one worker
    QString path(const QString &name) const { return dir.filePath(name); }
    QByteArray reference();
};

// Runs before each test and each data row, so every one of them starts from fresh lattices. The
// old copy must go first because QFile::copy() does not overwrite.
void SweepTest::init()
{
    QVERIFY(dir.isValid());
    for (const char *name : {"maze.txt", "detour.txt"}) {
        QFile::remove(path(name));
        QVERIFY(QFile::copy(QStringLiteral(VELTRANE_EXAMPLES "/") + name, path(name)));
    }
}

// Computes the table on first use and keeps it. A failed run leaves the cache empty, so callers
// check for an empty result: QVERIFY cannot be used here, since it returns without a value.
QByteArray SweepTest::reference()
{
    if (table1.isEmpty()) {
        const Result r = sweep(QStringList{"--jobs", "1", "--output", "one.csv"} + kTable, dir.path(), withoutSlurm());
        if (r.code == 0)
            table1 = readBytes(path("one.csv"));
    }
    return table1;
}

void SweepTest::sameTableWhateverTheWorkers()
{
    const QByteArray one = reference();
    QVERIFY(!one.isEmpty());
    // With "-" as output the table arrives on stdout. Five workers may finish their runs in a
    // different order, yet the rows must come out in run order to match.
    const Result r = sweep(QStringList{"--jobs", "5", "--output", "-"} + kTable, dir.path(), withoutSlurm());
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, one);

    const QList<QByteArray> rows = lines(one);
    QCOMPARE(rows.size(), 1 + 24);
    QVERIFY(rows[0].startsWith("run,lattice,seed,behaviour,generations,network_cells,network_components,"));
    // Nesting: lattice, then seed, then behaviour, then generations.
    QVERIFY(rows[1].startsWith("0,maze.txt,4,0,40,"));
    // With the header at index 0, run n is rows[n + 1], and n = 12 × lattice + 4 × seed + 2 ×
    // behaviour + generations, each counted by position in its list. The last row is 12 + 8 + 2 +
    // 1 = 23.
    QVERIFY(rows[2].startsWith("1,maze.txt,4,0,90,"));
    QVERIFY(rows[3].startsWith("2,maze.txt,4,1,40,"));
    QVERIFY(rows[5].startsWith("4,maze.txt,5,0,40,"));
    QVERIFY(rows[13].startsWith("12,detour.txt,4,0,40,"));
    QVERIFY(rows[24].startsWith("23,detour.txt,6,1,90,"));
    // The summary names every metric.
    for (const char *metric : {"network_cells", "stretch_mean", "fault_tolerance", "settled_generation"})
        QVERIFY2(r.err.contains(metric), r.err.constData());
}

// Splits the table into five shards, named in two ways: odd k through --shard, even k through the
// Slurm variables. Both must select the same runs, or the merged table would have gaps or
// duplicates.
void SweepTest::shardsMergeIntoTheLocalTable()
{
    const QByteArray one = reference();
    QVERIFY(!one.isEmpty());
    QStringList shards;
    for (int k = 0; k < 5; ++k) {
        const QString name = QStringLiteral("shard%1.csv").arg(k);
        QProcessEnvironment env = withoutSlurm();
        QStringList args = QStringList{"--jobs", "2", "--output", name} + kTable;
        if (k % 2) {
            args << "--shard" << QStringLiteral("%1/5").arg(k);
        } else {
            // The array task's number and count come from Slurm; arrays need not start at 0.
            env.insert("SLURM_ARRAY_TASK_ID", QString::number(k + 3));
            // The shard is the task number less this minimum: for k = 4 the task is 7, and 7 - 3
            // gives shard 4 of 5.
            env.insert("SLURM_ARRAY_TASK_MIN", "3");
            env.insert("SLURM_ARRAY_TASK_COUNT", "5");
        }
        const Result r = sweep(args, dir.path(), env);
        QCOMPARE(r.code, 0);
        const QList<QByteArray> rows = lines(readBytes(path(name)));
        // A shard with just a header would let the loop below pass without checking anything.
        QVERIFY(rows.size() > 1);
        // Runs are dealt out in turn, so run n belongs to shard n % 5. Shard 4 gets runs 4, 9, 14
        // and 19, the others five runs each.
        for (int i = 1; i < rows.size(); ++i)
            QCOMPARE(rows[i].split(',').first().toInt() % 5, k);
        shards.prepend(name); // any order
    }
    const Result r = sweep(QStringList{"merge", "--output", "merged.csv"} + shards, dir.path());
    QCOMPARE(r.code, 0);
    QCOMPARE(readBytes(path("merged.csv")), one);
}

void SweepTest::mergeRefusesBadShards_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    // The four seeds make runs 0 to 3. Shard 0 holds runs 0 and 3, shard 1 holds run 1 and shard 2
    // holds run 2, so dropping the middle file leaves a gap of exactly one run.
    QTest::newRow("a shard missing") << "drop" << "runs 1 to 1 are in no shard";
    QTest::newRow("a shard twice") << "twice" << "is in another shard too";
    QTest::newRow("an unfinished row") << "cut" << "the last row is unfinished";
    QTest::newRow("another table") << "header" << "line 1";
}

void SweepTest::mergeRefusesBadShards()
{
    QFETCH(QString, damage);
    QFETCH(QString, message);
    // The merge test before this one leaves a merged.csv in the shared folder, which would defeat
    // the check at the end that a refused merge writes no file.
    QFile::remove(path("merged.csv"));
    QStringList shards;
    for (int k = 0; k < 3; ++k) {
        const QString name = QStringLiteral("part%1.csv").arg(k);
        // Part files from the previous data row are still there, so the sweep resumes them; after
        // "cut" it drops the short row and runs it again. A changed header would be refused
        // instead, so a row added after "header" would need the part files removed first.
        QCOMPARE(sweep({"--shard", QStringLiteral("%1/3").arg(k), "--output", name, "--seeds", "1-4", "maze.txt"},
                       dir.path(), withoutSlurm())
                     .code,
                 0);
        shards << name;
    }
    if (damage == "drop")
        shards.removeAt(1);
    if (damage == "twice")
        shards << shards.first();
    if (damage == "cut") {
        const QByteArray bytes = readBytes(path(shards[2]));
        // Taking five bytes off the end removes the final newline and the tail of the last row,
        // which is how a write that stopped midway looks.
        QVERIFY(writeBytes(path(shards[2]), bytes.left(bytes.size() - 5)));
    }
    if (damage == "header") {
        QByteArray bytes = readBytes(path(shards[1]));
        QVERIFY(writeBytes(path(shards[1]), bytes.replace("network_cells", "cells")));
    }
    const Result r = sweep(QStringList{"merge", "--output", "merged.csv"} + shards, dir.path());
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    QVERIFY(!QFile::exists(path("merged.csv")));
}

void SweepTest::resumesAfterAnInterruption()
{
    const QByteArray one = reference();
    QVERIFY(!one.isEmpty());
    // As an interrupted sweep leaves it: some rows in the order they finished, and a row cut short.
    // One kept row is marked, to show that kept rows are not run again.
    QList<QByteArray> rows = lines(one);
    // With the header taken off, the index of a row equals its run number, as the lines below rely
    // on.
    const QByteArray header = rows.takeFirst();
    QByteArray marked = rows[7];
    // Overwrites the last field. The length given is more than what remains after the comma, so
    // the replacement reaches to the end of the row.
    marked.replace(marked.lastIndexOf(',') + 1, marked.size(), "77");
    // Runs 9, 7 and 2 are complete and out of order. Run 15 is cut to "15,detour.tx" with no
    // newline, so it must be run again and is not among the three counted as present.
    QByteArray partial = header + '\n' + rows[9] + '\n' + marked + '\n' + rows[2] + '\n' + rows[15].left(12);
    QVERIFY(writeBytes(path("resumed.csv"), partial));

    const Result r = sweep(QStringList{"--jobs", "3", "--output", "resumed.csv"} + kTable, dir.path(), withoutSlurm());
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.contains("3 of 24 runs already in resumed.csv"), r.err.constData());
    QVERIFY2(r.err.contains("dropped an unfinished last row"), r.err.constData());
    QByteArray expected = one;
    // The mark must survive, which shows that run 7 was copied rather than computed again, while
    // the other rows must equal the reference and stand in run order.
    expected.replace(rows[7] + '\n', marked + '\n');
    QCOMPARE(readBytes(path("resumed.csv")), expected);

    // A finished table is left as it is.
    const Result again = sweep(QStringList{"--output", "resumed.csv"} + kTable, dir.path(), withoutSlurm());
    QCOMPARE(again.code, 0);
    QVERIFY(again.err.contains("24 of 24 runs already"));
    QCOMPARE(readBytes(path("resumed.csv")), expected);
}

// A sweep killed while it runs keeps the rows it finished; the rerun gives the one-shot table.
void SweepTest::resumesAfterAKill()
{
    // Forty runs of 3000 generations should last long enough for the polling below to catch the
    // sweep midway.
    const QStringList args = {"--jobs", "2", "--seeds", "1-40", "--generations", "3000", "maze.txt"};
    const Result whole = sweep(args + QStringList{"--output", "-"}, dir.path(), withoutSlurm());
    QCOMPARE(whole.code, 0);

    // A file left from before would count as finished rows and could end the wait at once.
    QFile::remove(path("killed.csv"));
    // run() waits for the end, so the process is handled directly here to be able to stop it.
    QProcess process;
    process.setProcessEnvironment(withoutSlurm());
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(VELTRANE_SWEEP), args + QStringList{"--output", "killed.csv"});
    QVERIFY(process.waitForStarted());
    // More than four lines means the header and at least three complete rows are on disk. The
    // second condition ends the wait early if the sweep is already over; the macro processes
    // events while it waits, which keeps state() current.
    QTRY_VERIFY_WITH_TIMEOUT(lines(readBytes(path("killed.csv"))).size() > 4 || process.state() == QProcess::NotRunning,
                             30000);
    process.kill();
    // The file is counted after the process has gone, so that no more rows can arrive in between.
    process.waitForFinished();
    const int kept = lines(readBytes(path("killed.csv"))).size() - 1;
    // With all 40 rows written there is nothing left to resume, so the test is skipped rather than
    // passed without having tested anything.
    if (kept >= 40)
        QSKIP("the sweep finished before it could be killed");

    const Result rerun = sweep(args + QStringList{"--output", "killed.csv"}, dir.path(), withoutSlurm());
    QCOMPARE(rerun.code, 0);
    QVERIFY2(rerun.err.contains(QStringLiteral("%1 of 40 runs already").arg(kept).toUtf8()), rerun.err.constData());
    QCOMPARE(readBytes(path("killed.csv")), whole.out);
}

void SweepTest::refusesBadInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("sweepFile"); // written as sweep.txt when not empty
    QTest::addColumn<QString>("existing");  // written as out.csv when not empty; {header} is this sweep's
                                            // header line, {blank} the commas of empty metric fields
    QTest::addColumn<QString>("slurm");     // SLURM_ARRAY_TASK_ID/SLURM_ARRAY_TASK_COUNT when not empty
    // Exit code 2 stands for a bad command line or Slurm variable, 1 for a problem with a file: a
    // lattice, the sweep file or an existing output.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QStringList maze{"--output", "out.csv", "maze.txt"};
    QTest::newRow("backward range") << (QStringList{"--seeds", "10-1"} + maze) << "" << "" << "" << 2
                                    << "--seeds '10-1': the range runs backwards";
    QTest::newRow("no jobs") << (QStringList{"--jobs", "0"} + maze) << "" << "" << "" << 2 << "--jobs '0'";
    QTest::newRow("shard past the count") << (QStringList{"--shard", "5/4"} + maze) << "" << "" << "" << 2
                                          << "--shard '5/4'";
    QTest::newRow("shard of nothing") << (QStringList{"--shard", "0/0"} + maze) << "" << "" << "" << 2
                                      << "--shard '0/0'";
    // No minimum is set in these rows, so tasks count from 0 and the last of four is 3.
    QTest::newRow("array task past the count") << maze << "" << "" << "4/4" << 2 << "SLURM_ARRAY_TASK_ID '4'";
    QTest::newRow("array task not a number") << maze << "" << "" << "x/4" << 2 << "SLURM_ARRAY_TASK_ID 'x'";
    QTest::newRow("behaviour 2") << (QStringList{"--behaviours", "0,2"} + maze) << "" << "" << "" << 2
                                 << "--behaviours '2'";
    QTest::newRow("seed twice") << (QStringList{"--seeds", "1-5,3"} + maze) << "" << "" << "" << 2
                                << "3 given twice";
    // This is 2^32, one more than the largest unsigned 32-bit number.
    QTest::newRow("seed too large") << (QStringList{"--seeds", "4294967296"} + maze) << "" << "" << "" << 2
                                    << "--seeds '4294967296'";
    QTest::newRow("generations not a number") << (QStringList{"--generations", "ten"} + maze) << "" << "" << "" << 2
                                              << "--generations 'ten'";
    QTest::newRow("empty list") << (QStringList{"--seeds", ""} + maze) << "" << "" << "" << 2
                                << "--seeds: empty list";
    QTest::newRow("unknown option") << (QStringList{"--seed", "1"} + maze) << "" << "" << "" << 2
                                    << "unknown option";
    QTest::newRow("no lattice") << QStringList{"--output", "out.csv"} << "" << "" << "" << 2 << "no LATTICE";
    // The two spellings name one file, so comparing the arguments as text would not find the
    // duplicate.
    QTest::newRow("lattice twice") << (maze + QStringList{"./maze.txt"}) << "" << "" << "" << 2
                                   << "lattice './maze.txt' given twice";
    QTest::newRow("missing lattice") << QStringList{"--output", "out.csv", "maze.txt", "gone.txt"} << "" << "" << ""
                                     << 1 << "lattice 'gone.txt'";
    QTest::newRow("malformed lattice") << QStringList{"--output", "out.csv", "maze.txt", "bad.txt"} << "" << "" << ""
                                       << 1 << "lattice 'bad.txt': bad.txt, line 2";
    QTest::newRow("sweep file names a missing lattice")
        << QStringList{"--sweep", "sweep.txt", "--output", "out.csv"}
        << "seeds 1-3\n\nlattice maze.txt\nlattice nowhere.txt\n" << "" << "" << 1
        << "sweep.txt, line 4: lattice 'nowhere.txt'";
    QTest::newRow("sweep file, unknown key") << QStringList{"--sweep", "sweep.txt"}
                                             << "# a comment\nlattices maze.txt\n" << "" << "" << 1
                                             << "sweep.txt, line 2: unknown key 'lattices'";
    QTest::newRow("sweep file, backward range")
        << QStringList{"--sweep", "sweep.txt"} << "lattice maze.txt\nseeds 9-2\n" << "" << "" << 1
        << "sweep.txt, line 2: seeds '9-2': the range runs backwards";
    QTest::newRow("sweep file, key twice") << QStringList{"--sweep", "sweep.txt"}
                                           << "lattice maze.txt\ngenerations 5\ngenerations 6\n" << "" << "" << 1
                                           << "sweep.txt, line 3: 'generations' given twice";
    QTest::newRow("missing sweep file") << QStringList{"--sweep", "none.txt"} << "" << "" << "" << 1 << "none.txt";
    QTest::newRow("output of another table") << maze << "" << "run,lattice,seed\n0,maze.txt,1\n" << "" << 1
                                             << "out.csv, line 1: the header is not this sweep's";
    QTest::newRow("output with a foreign run") << maze << "" << "{header}0,maze.txt,99,0,100{blank}\n" << "" << 1
                                               << "out.csv, line 2: run '0' is not a run of this sweep";
    QTest::newRow("output with a broken row") << maze << "" << "{header}0,maze.txt\n" << "" << 1
                                              << "out.csv, line 2: not a row of";
    QTest::newRow("output with a run twice")
        << (QStringList{"--seeds", "1,2"} + maze) << "" << "{header}1,maze.txt,2,0,100{blank}\n1,maze.txt,2,0,100{blank}\n"
        << "" << 1 << "out.csv, line 3: run 1 appears twice";
    // Run 0 is a valid run of the whole table, but 0 % 2 = 0 puts it in shard 0/2.
    QTest::newRow("shard with another shard's run") << (QStringList{"--shard", "1/2"} + maze) << ""
                                                    << "{header}0,maze.txt,1,0,100{blank}\n" << "" << 1
                                                    << "run 0 is not in shard 1/2";
}

void SweepTest::refusesBadInput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, sweepFile);
    QFETCH(QString, existing);
    QFETCH(QString, slurm);
    QFETCH(int, code);
    QFETCH(QString, message);

    QVERIFY(writeBytes(path("bad.txt"), "222\n2A2\n222\n"));
    // Both files may remain from the previous data row, and a leftover would change what this row
    // tests.
    QFile::remove(path("out.csv"));
    QFile::remove(path("sweep.txt"));
    if (!sweepFile.isEmpty())
        QVERIFY(writeBytes(path("sweep.txt"), sweepFile.toUtf8()));
    QByteArray before;
    if (!existing.isEmpty()) {
        const QByteArray header = lines(reference()).first();
        // The rows in the data spell out five fields with four commas, so the header's other
        // commas fill up the row. For a header of 12 columns, 11 - 4 = 7 commas follow the fifth
        // field and make 12 fields.
        before = existing.toUtf8()
                     .replace("{header}", header + '\n')
                     .replace("{blank}", QByteArray(header.count(',') - 4, ','));
        QVERIFY(writeBytes(path("out.csv"), before));
    }
    QProcessEnvironment env = withoutSlurm();
    if (!slurm.isEmpty()) {
        env.insert("SLURM_ARRAY_TASK_ID", slurm.section('/', 0, 0));
        env.insert("SLURM_ARRAY_TASK_COUNT", slurm.section('/', 1, 1));
    }
    const Result r = sweep(args, dir.path(), env);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    QVERIFY(r.out.isEmpty());
    // Nothing written: no table, or the old one untouched.
    QCOMPARE(QFile::exists(path("out.csv")), !existing.isEmpty());
    // A missing file reads as empty, and so is before when the row has no existing table, so one
    // comparison serves both cases.
    QCOMPARE(readBytes(path("out.csv")), before);
}

// The sweep file has a comment, an indented line and one line ending in \r\n, none of which may
// affect the table. Its seeds 1-9 would give 72 runs if the command line did not replace them.
void SweepTest::sweepFileGivesTheSameTable()
{
    const QByteArray one = reference();
    QVERIFY(!one.isEmpty());
    QVERIFY(QDir(dir.path()).mkpath("sweeps"));
    // Lattices are found beside the sweep file and named in the rows as the file writes them.
    QVERIFY(writeBytes(path("sweeps/table.sweep"), "# the reference table\n"
                                                   "lattice ../maze.txt\n"
                                                   "  seeds 1-9\n"
                                                   "behaviours 0,1\r\n"
                                                   "generations 40,90\n"));
    // The command line's seeds replace the file's; its lattices come after the file's.
    const Result r = sweep({"--sweep", "sweeps/table.sweep", "--seeds", "4-6", "--output", "-", "detour.txt"},
                           dir.path(), withoutSlurm());
    QCOMPARE(r.code, 0);
    // Just the lattice name differs from the reference, in the 12 rows of the maze. The commas in
    // the pattern keep the replacement to a whole field.
    QByteArray expected = one;
    expected.replace(",maze.txt,", ",../maze.txt,");
    QCOMPARE(r.out, expected);
}

// Under an address-space limit: fewer workers when some fit, a refusal naming the lattice when none does.
void SweepTest::fitsTheWorkersToTheMemory()
{
#ifdef VELTRANE_SANITIZED
    QSKIP("the sanitizers reserve more address space than the limits tested here");
#endif
    // The lattice is 3000 × 3000 cells, a border of 2s around 0s, large enough for the memory of a
    // single run to matter under the limits below.
    const int n = 3000;
    QByteArray big = QByteArray(n, '2') + '\n';
    const QByteArray inner = '2' + QByteArray(n - 2, '0') + "2\n";
    for (int i = 1; i < n - 1; ++i)
        big += inner;
    big += QByteArray(n, '2') + '\n';
    QVERIFY(writeBytes(path("big.txt"), big));
    // ulimit is a shell builtin and counts in KiB, so a shell sets the limit and then becomes the
    // sweep through exec, which keeps the limit and passes on the exit code. The argument after
    // the script is its $0, here the sweep's path, so that path needs no quoting of its own.
    const auto limited = [&](int kib, const QString &output) {
        return run("/bin/sh",
                   {"-c", QStringLiteral("ulimit -v %1 && exec \"$0\" --jobs 8 --seeds 1-2 --generations 1 --output %2 "
                                         "big.txt")
                              .arg(kib)
                              .arg(output),
                    QStringLiteral(VELTRANE_SWEEP)},
                   dir.path(), withoutSlurm());
    };
    const Result some = limited(2000000, "-");
    QCOMPARE(some.code, 0);
    QVERIFY2(some.err.contains("workers instead of 8: a run of 'big.txt' needs"), some.err.constData());
    // Fewer workers must not lose runs: the header and one row for each of the two seeds.
    QCOMPARE(lines(some.out).size(), 3);

    QFile::remove(path("none.csv"));
    // About 293 MiB, too little for even one worker, so the sweep must stop before it creates the
    // output.
    const Result none = limited(300000, "none.csv");
    QCOMPARE(none.code, 1);
    QVERIFY2(none.err.contains("lattice 'big.txt': a run of 3000 x 3000 cells needs"), none.err.constData());
    QVERIFY(!QFile::exists(path("none.csv")));
}

// Each run's files must match what the single-run program writes for the same settings. They are
// numbered by run, not by seed: seed 3 is run 0 and seed 8 is run 1.
void SweepTest::perRunOutputsMatchTheRunner()
{
    const Result r = sweep({"--seeds", "3,8", "--generations", "70", "--behaviours", "1", "--runs", "runs", "--output",
                            "t.csv", "maze.txt"},
                           dir.path(), withoutSlurm());
    QCOMPARE(r.code, 0);
    for (const auto &[index, seed] : {std::pair{0, "3"}, std::pair{1, "8"}}) {
        const Result alone = run(QStringLiteral(VELTRANE_RUN),
                                 {"--seed", seed, "--generations", "70", "--behaviour", "1", "--output", "final.txt",
                                  "--history", "history.csv", "--picture", "final.png", "maze.txt"},
                                 dir.path());
        QCOMPARE(alone.code, 0);
        QCOMPARE(readBytes(path(QStringLiteral("runs/run-%1.txt").arg(index))), readBytes(path("final.txt")));
        QCOMPARE(readBytes(path(QStringLiteral("runs/run-%1.csv").arg(index))), readBytes(path("history.csv")));
        const QImage picture(path(QStringLiteral("runs/run-%1.png").arg(index)));
        // Two images that failed to load would compare equal.
        QVERIFY(!picture.isNull());
        // Pictures are compared as pixels in one common format, so differences in how the PNG
        // files are encoded do not count.
        QCOMPARE(picture.convertToFormat(QImage::Format_RGB32), QImage(path("final.png")).convertToFormat(QImage::Format_RGB32));
    }
}

// Creates a QCoreApplication, which the processes and timed waits need, without requiring a
// display.
QTEST_GUILESS_MAIN(SweepTest)
#include "tst_sweep.moc"
