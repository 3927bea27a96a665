// veltrane-sweep: runs a table of headless runs (lattices × seeds × behaviours × generation
// counts) on a thread pool and writes one CSV row of network figures per run. Rows are appended
// as runs finish, so an interrupted sweep resumes where it stopped, and the finished table is
// written in run order, the same whatever the number of workers or shards.

#include "arenaimage.h"
#include "arguments.h"
#include "automaton.h"
#include "historycsv.h"
#include "latticeimage.h"
#include "memory.h"
#include "latticefile.h"
#include "network.h"
#include "outputfile.h"
#include "outputimage.h"
#include "table.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

#include <unistd.h>

namespace {

using sweep::Run;
using veltrane::Parse;
using veltrane::parseWhole;
using sweep::Table;

// Bad arguments, a lattice given twice and a table of too many runs return kExitUsage. A bad list
// returns it when typed as an option, but kExitInput when it stands in a sweep file, like other
// faults in a file.
constexpr int kExitUsage = 2;
constexpr int kExitInput = 1;
// Limits both the length of one list and the size of the whole table: parseList applies it before
// it expands a range, and main again once the lattices are known, as short lists can still
// multiply past it.
constexpr std::int64_t kMaxRuns = 10'000'000;
constexpr int kMaxJobs = 1024;
// History is handed to the time markers (and the per-run history file) in batches of this many steps.
constexpr std::size_t kHistoryBatch = 4096;

const char kUsage[] =
    "Usage: veltrane-sweep [--seeds LIST] [--behaviours LIST] [--generations LIST] [--jobs N]\n"
    "                      [--output FILE] [--runs DIR] [--shard K/N] [--sweep FILE] [--image-size N]\n"
    "                      [LATTICE...]\n"
    "       veltrane-sweep merge --output FILE SHARD.csv...\n";

const char kHelp[] =
    "Runs every LATTICE with every seed, behaviour and generation count (in that order of nesting) and\n"
    "writes one CSV row per run: run,lattice,seed,behaviour,generations and the network figures.\n"
    "\n"
    "  --seeds LIST        seeds, 0 to 4294967295 (default 1)\n"
    "  --behaviours LIST   behaviour switch values, 0 or 1 (default 0)\n"
    "  --generations LIST  generation counts (default 100)\n"
    "                      a LIST is numbers and ranges A-B separated by commas: 1-100 or 1,5,9\n"
    "  --jobs N            runs at a time, 1 to 1024 (default: every core)\n"
    "  --output FILE       the table (default: standard output, -). Rows are added to FILE as runs\n"
    "                      finish; a rerun with the same FILE skips the runs already in it. At the end\n"
    "                      FILE holds the rows in run order.\n"
    "  --runs DIR          also write each run's final lattice (run-N.txt), history (run-N.csv) and\n"
    "                      picture (run-N.png)\n"
    "  --shard K/N         only the runs whose number modulo N is K (0 <= K < N); by default taken from\n"
    "                      SLURM_ARRAY_TASK_ID (less SLURM_ARRAY_TASK_MIN) and SLURM_ARRAY_TASK_COUNT\n"
    "  --sweep FILE        a sweep file: lines 'lattice PATH' (PATH relative to FILE's folder),\n"
    "                      'seeds LIST', 'behaviours LIST', 'generations LIST'; '#' starts a comment\n"
    "                      line. Options on the command line replace the file's; lattices add to it.\n"
    "  --image-size N      a LATTICE that is a PNG, JPEG, BMP or GIF picture (told by its content)\n"
    "                      becomes an N by N lattice, 1 to 16384 (default: its larger side)\n"
    "  -h, --help          this text\n"
    "\n"
    "merge joins shard tables into the table one run of the whole sweep writes, byte for byte.\n"
    "A summary of each metric (runs, mean, standard deviation, minimum, maximum) goes to standard error.\n"
    "Exit status: 0 success, 2 usage error, 1 a file that cannot be read or written.\n";

void say(const QString &message)
{
    std::fprintf(stderr, "veltrane-sweep: %s\n", message.toLocal8Bit().constData());
}

// The one place lattices are read: a lattice file, or a picture made a lattice of imageSize (0: its own size).
veltrane::ReadResult loadLattice(const QString &path, int imageSize)
{
    return veltrane::readArena(path, veltrane::LatticeFile::kMaxRunnerDimension, imageSize);
}

// Numbers and ranges A-B separated by commas, each from 0 to max, none twice.
bool parseList(const QString &name, const QString &text, quint64 max, std::vector<quint64> *values, QString *problem)
{
    values->clear();
    std::set<quint64> seen;
    if (text.trimmed().isEmpty()) {
        *problem = QStringLiteral("%1: empty list").arg(name);
        return false;
    }
    for (const QString &raw : text.split(QLatin1Char(','))) {
        const QString item = raw.trimmed();
        const int dash = item.indexOf(QLatin1Char('-'));
        quint64 from = 0, to = 0;
        const bool ok = dash < 0 ? parseWhole(item, max, &from)
                                 : parseWhole(item.left(dash).trimmed(), max, &from) &&
                                       parseWhole(item.mid(dash + 1).trimmed(), max, &to);
        if (!ok) {
            *problem = QStringLiteral("%1 '%2': not a whole number or range from 0 to %3").arg(name, item).arg(max);
            return false;
        }
        if (dash < 0)
            to = from;
        if (to < from) {
            *problem = QStringLiteral("%1 '%2': the range runs backwards").arg(name, item);
            return false;
        }
        // Checked before the range is expanded, and the first test also bounds the sum in the
        // second. Exactly kMaxRuns values pass: after 9,999,990 values a range of ten numbers has
        // to - from = 9, which gives 9,999,999 and is allowed, while a range of eleven gives
        // 10,000,000 and is refused.
        if (to - from >= quint64(kMaxRuns) || values->size() + (to - from) >= std::size_t(kMaxRuns)) {
            *problem = QStringLiteral("%1 '%2': more than %3 values").arg(name, item).arg(kMaxRuns);
            return false;
        }
        // The test for the end stands after the push and compares for equality, so the loop would
        // stop even for a range that ends at the largest quint64, where v <= to could never become
        // false.
        for (quint64 v = from;; ++v) {
            // Overlaps count as repeats: 1-5,3 is refused at 3. Two equal values would give two
            // runs with the same settings under different numbers.
            if (!seen.insert(v).second) {
                *problem = QStringLiteral("%1: %2 given twice").arg(name).arg(v);
                return false;
            }
            values->push_back(v);
            if (v == to)
                break;
        }
    }
    return true;
}

// A list left unset is different from one given as an empty text: the first can still be filled
// from the sweep file or by a default, the second is refused by parseList.
struct Lists
{
    std::optional<QString> seeds, behaviours, generations;
};

// Turns the three lists into the table's columns; problem names the source of a bad one.
bool fillTable(const Lists &lists, Table *table, QString *problem)
{
    std::vector<quint64> v;
    if (!parseList(QStringLiteral("seeds"), lists.seeds.value_or(QStringLiteral("1")), 0xffffffffu, &v, problem))
        return false;
    table->seeds.assign(v.begin(), v.end());
    if (!parseList(QStringLiteral("behaviours"), lists.behaviours.value_or(QStringLiteral("0")), 1, &v, problem))
        return false;
    table->behaviours.assign(v.begin(), v.end());
    if (!parseList(QStringLiteral("generations"), lists.generations.value_or(QStringLiteral("100")), INT_MAX, &v,
                   problem))
        return false;
    table->generations.assign(v.begin(), v.end());
    return true;
}

// Settings of the sweep before the sweep file is merged in. 0 in jobs means every core, and 0 in
// imageSize the picture's own size. Shard 0 of 1 selects the whole table, as k % 1 is 0 for each
// run. lattices keeps the names as they were written, for the messages and the table.
struct Options
{
    Lists lists;
    int jobs = 0;
    int imageSize = 0;
    QString output = QStringLiteral("-");
    QString runs;
    bool shardGiven = false;
    int shard = 0, shards = 1;
    QString sweepFile;
    QStringList lattices;
};

// Reads K/N: 3/8 gives k = 3 and n = 8, while 8/8 and 0/0 are refused. k and n are written only on
// success, so after a failure the caller's values stand.
bool parseShard(const QString &text, int *k, int *n)
{
    const int slash = text.indexOf(QLatin1Char('/'));
    quint64 a = 0, b = 0;
    if (slash < 0 || !parseWhole(text.left(slash), INT_MAX, &a) || !parseWhole(text.mid(slash + 1), INT_MAX, &b) ||
        b == 0 || a >= b)
        return false;
    *k = int(a);
    *n = int(b);
    return true;
}

// Run means that the options are valid on their own; the sweep file has not been opened yet. The
// shard comes from --shard if given, else from the SLURM variables, else it stays 0 of 1.
Parse parseArguments(const QStringList &args, Options *o, QString *problem)
{
    veltrane::Arguments scanned;
    const Parse parse = veltrane::scanArguments(args,
                                                {"--seeds", "--behaviours", "--generations", "--jobs", "--output",
                                                 "--runs", "--shard", "--sweep", "--image-size"},
                                                &scanned, problem);
    if (parse != Parse::Run)
        return parse;
    o->lattices = scanned.positional;
    for (const auto &[name, value] : scanned.options) {
        quint64 number = 0;
        if (name == QLatin1String("--seeds")) {
            o->lists.seeds = value;
        } else if (name == QLatin1String("--behaviours")) {
            o->lists.behaviours = value;
        } else if (name == QLatin1String("--generations")) {
            o->lists.generations = value;
        } else if (name == QLatin1String("--jobs")) {
            if (!parseWhole(value, kMaxJobs, &number) || number == 0) {
                *problem = QStringLiteral("--jobs '%1': not a whole number from 1 to %2").arg(value).arg(kMaxJobs);
                return Parse::Error;
            }
            o->jobs = int(number);
        } else if (name == QLatin1String("--image-size")) {
            if (!parseWhole(value, veltrane::LatticeFile::kMaxRunnerDimension, &number) || number == 0) {
                *problem = QStringLiteral("--image-size '%1': not a whole number from 1 to %2")
                               .arg(value)
                               .arg(veltrane::LatticeFile::kMaxRunnerDimension);
                return Parse::Error;
            }
            o->imageSize = int(number);
        } else if (name == QLatin1String("--shard")) {
            if (!parseShard(value, &o->shard, &o->shards)) {
                *problem = QStringLiteral("--shard '%1': not K/N with 0 <= K < N").arg(value);
                return Parse::Error;
            }
            o->shardGiven = true;
        } else if (value.isEmpty()) {
            *problem = QStringLiteral("%1 needs a name").arg(name);
            return Parse::Error;
        } else if (name == QLatin1String("--output")) {
            o->output = value;
        } else if (name == QLatin1String("--runs")) {
            o->runs = value;
        } else {
            o->sweepFile = value;
        }
    }
    // The lists are checked here too, so a bad one is a usage error.
    Table probe;
    // probe is thrown away: main fills the real table later, when the sweep file has supplied the
    // lists left open. The messages of parseList start with the bare list name, so the dashes
    // added below turn seeds into the option --seeds.
    if (!fillTable(o->lists, &probe, problem)) {
        *problem = QStringLiteral("--") + *problem;
        return Parse::Error;
    }
    if (o->lattices.isEmpty() && o->sweepFile.isEmpty()) {
        *problem = QStringLiteral("no LATTICE given");
        return Parse::Error;
    }
    if (!o->shardGiven) {
        const QByteArray id = qgetenv("SLURM_ARRAY_TASK_ID"), count = qgetenv("SLURM_ARRAY_TASK_COUNT");
        if (!id.isEmpty() || !count.isEmpty()) {
            quint64 k = 0, n = 0, min = 0;
            const QByteArray low = qgetenv("SLURM_ARRAY_TASK_MIN");
            // MIN is parsed with k as its limit, so k - min cannot wrap below zero. Example: ID 5,
            // MIN 1 and COUNT 8 give shard 4/8, whereas ID 9 gives 8, which is not below 8 and is
            // an error. Without MIN, min stays 0.
            if (!parseWhole(QString::fromLatin1(id), INT_MAX, &k) || !parseWhole(QString::fromLatin1(count), INT_MAX, &n) ||
                (!low.isEmpty() && !parseWhole(QString::fromLatin1(low), k, &min)) || n == 0 || k - min >= n) {
                *problem = QStringLiteral("SLURM_ARRAY_TASK_ID '%1' (less SLURM_ARRAY_TASK_MIN '%2') and "
                                          "SLURM_ARRAY_TASK_COUNT '%3' do not make a shard K/N with 0 <= K < N")
                               .arg(QString::fromLatin1(id), QString::fromLatin1(low), QString::fromLatin1(count));
                return Parse::Error;
            }
            o->shard = int(k - min);
            o->shards = int(n);
        }
    }
    return Parse::Run;
}

// The sweep file: adds its lattices (before those of the command line) and the lists the
// command line leaves open. Errors name the file and line.
bool readSweepFile(const QString &path, Options *o, QStringList *paths, QString *error)
{
    // Tested before opening, because opening a FIFO for reading would wait for a writer.
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("%1: not a readable file").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1 << 20) {
        *error = QStringLiteral("%1: %2").arg(path, file.isOpen() ? QStringLiteral("larger than 1 MiB") : file.errorString());
        return false;
    }
    const QDir base = QFileInfo(path).absoluteDir();
    const QList<QByteArray> lines = file.readAll().split('\n');
    Lists fromFile;
    for (int k = 0; k < lines.size(); ++k) {
        const QString line = QString::fromUtf8(lines[k]).trimmed();
        const QString where = QStringLiteral("%1, line %2").arg(path).arg(k + 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The key ends at the first whitespace and the rest is the value, so a lattice path may
        // hold spaces. On a line of one word space is -1, left(-1) returns the whole line as the
        // key, and the empty value is refused next.
        const int space = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const QString key = line.left(space), value = space < 0 ? QString() : line.mid(space + 1).trimmed();
        if (value.isEmpty()) {
            *error = QStringLiteral("%1: '%2' needs a value").arg(where, key);
            return false;
        }
        if (key == QLatin1String("lattice")) {
            const QString resolved = QDir::isAbsolutePath(value) ? value : base.filePath(value);
            if (!QFileInfo(resolved).isFile()) {
                *error = QStringLiteral("%1: lattice '%2' is not a readable file").arg(where, value);
                return false;
            }
            // paths->size() counts the lattices taken from this file so far, so each goes behind
            // those and ahead of the command line's; paths has to be empty on entry. With c on the
            // command line and a, b in the file, the list becomes a, c and then a, b, c. The name
            // is kept as written, while paths gets the resolved path for opening.
            o->lattices.insert(paths->size(), value);
            paths->append(resolved);
            continue;
        }
        std::optional<QString> *slot = key == QLatin1String("seeds")        ? &fromFile.seeds
                                       : key == QLatin1String("behaviours") ? &fromFile.behaviours
                                       : key == QLatin1String("generations") ? &fromFile.generations
                                                                             : nullptr;
        if (!slot) {
            *error = QStringLiteral("%1: unknown key '%2' (lattice, seeds, behaviours, generations)").arg(where, key);
            return false;
        }
        if (*slot) {
            *error = QStringLiteral("%1: '%2' given twice").arg(where, key);
            return false;
        }
        Table probe;
        Lists one;
        (key == QLatin1String("seeds") ? one.seeds : key == QLatin1String("behaviours") ? one.behaviours : one.generations) =
            value;
        QString problem;
        if (!fillTable(one, &probe, &problem)) {
            *error = QStringLiteral("%1: %2").arg(where, problem);
            return false;
        }
        *slot = value;
    }
    // A list given as an option is already set and wins; otherwise the file's is taken. If that is
    // unset too, the default is left to fillTable.
    for (auto [mine, theirs] : {std::pair{&o->lists.seeds, &fromFile.seeds}, std::pair{&o->lists.behaviours, &fromFile.behaviours},
                                std::pair{&o->lists.generations, &fromFile.generations}})
        if (!*mine)
            *mine = *theirs;
    return true;
}

// Bytes of a whole regular file, or an error.
bool readWhole(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, QFileInfo(path).isFile() ? file.errorString()
                                                                              : QStringLiteral("not a regular file"));
        return false;
    }
    *bytes = file.readAll();
    // readAll returns what it got even when reading breaks off, so the error is asked for
    // separately. A table cut short by a read error could otherwise pass for one with fewer runs.
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Writes bytes as the whole of path through the output writer ("-": standard output).
QString replaceFile(const QString &path, const QByteArray &bytes)
{
    if (path != QLatin1String("-"))
        return veltrane::writeFile(path, bytes);
    const std::unique_ptr<veltrane::OutputFile> out = veltrane::OutputFile::standardOutput(QStringLiteral("--output"));
    QString error = out->open();
    if (error.isEmpty())
        error = out->write(bytes);
    if (error.isEmpty())
        error = out->commit();
    return error;
}

// One run: the CSV row, or an empty row and an error.
QByteArray execute(const Table &table, const std::vector<veltrane::LatticeStates> &lattices, const Run &run,
                   const QString &runsDir, QString *error)
{
    // table and lattices are shared by the workers and only read here. Each run sets its start
    // states in an automaton of its own, so one lattice can serve several runs at the same time.
    const veltrane::LatticeStates &states = lattices[std::size_t(run.lattice)];
    const int n = states.dimension;
    veltrane::Automaton a;
    a.setThreads(1); // the pool runs the runs side by side
    a.rebuild(n);
    a.lattice.setStates(states.states.data());
    a.random.setSeed(run.seed);

    veltrane::Timeline timeline;
    QByteArray history = runsDir.isEmpty() ? QByteArray() : veltrane::historyCsvHeader();
    auto flush = [&]() {
        timeline.addHistory(a);
        if (!runsDir.isEmpty())
            history += veltrane::historyCsvRows(a);
        a.clearHistory();
    };
    for (std::int64_t g = 0; g < run.generations; ++g) {
        a.advance(run.behaviour);
        if (a.historyT.size() >= kHistoryBatch)
            flush();
    }
    flush();
    const veltrane::NetworkFigures figures = veltrane::analyseNetwork(a.lattice, &timeline);

    if (!runsDir.isEmpty()) {
        // The name uses the run's number in the whole table, not its place within the shard, so
        // shards that write to one folder do not overwrite each other's files.
        const QString stem = QDir(runsDir).filePath(QStringLiteral("run-%1").arg(run.index));
        const QByteArray final =
            veltrane::LatticeFile::format(n, [&a](int i, int j) { return a.lattice.state(i, j); });
        for (const auto &[path, bytes] : {std::pair{stem + QStringLiteral(".txt"), final},
                                          std::pair{stem + QStringLiteral(".csv"), history}}) {
            if (const QString e = replaceFile(path, bytes); !e.isEmpty()) {
                *error = e;
                return QByteArray();
            }
        }
        const QString picture = stem + QStringLiteral(".png");
        const QImage image = veltrane::latticeImage(a.lattice, veltrane::fittedCellSize(n));
        if (image.isNull()) {
            *error = QStringLiteral("%1: no picture of %2 x %2 cells").arg(picture).arg(n);
            return QByteArray();
        }
        if (const QString e = veltrane::writeImageFile(picture, image); !e.isEmpty()) {
            *error = e;
            return QByteArray();
        }
    }
    // The row is made last, after the run's files have been written. A row found in the table on a
    // rerun therefore means that the files of that run were finished too, if --runs was given
    // then.
    return sweep::row(table, run, veltrane::metricValues(figures));
}

// A progress bar on a terminal: runs done, rate and time left.
class Progress
{
public:
    // already is the number of rows taken over from an earlier sweep. They count in the bar but
    // not in the rate, which would otherwise look far too high after a resume.
    Progress(std::int64_t already, std::int64_t total)
        : already(already)
        , total(total)
        , enabled(::isatty(STDERR_FILENO) == 1)
    {
        clock.start();
    }

    // Redraws at most every 200 ms, except that last draws regardless and ends the line. Example:
    // already 40 and done 60 of 100 after 10 s give (60 - 40) / 10 = 2 runs/s, 40 / 2 = 20 s left
    // and 30 * 60 / 100 = 18 marks.
    void show(std::int64_t done, bool last = false)
    {
        if (!enabled || (!last && clock.elapsed() < nextMs))
            return;
        nextMs = clock.elapsed() + 200;
        const double seconds = qMax<qint64>(clock.elapsed(), 1) / 1000.0;
        const double rate = double(done - already) / seconds;
        const int width = 30;
        // A shard can hold no runs, as 5/8 of a table of 3 does; total is then 0 and the bar is
        // drawn full instead of dividing by it.
        const int filled = total ? int(width * done / total) : width;
        const QString left = rate > 0 ? QStringLiteral("%1 s left").arg(double(total - done) / rate, 0, 'f', 0)
                                      : QStringLiteral("? s left");
        std::fprintf(stderr, "\r[%s%s] %lld/%lld runs, %.1f runs/s, %s ",
                     QByteArray(filled, '#').constData(), QByteArray(width - filled, '.').constData(),
                     static_cast<long long>(done), static_cast<long long>(total), rate, left.toLatin1().constData());
        if (last)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    std::int64_t already, total;
    bool enabled;
    qint64 nextMs = 0;
    QElapsedTimer clock;
};

// Collects the shard tables in memory and writes only when they fit together: no unfinished row,
// no run twice and no gap in the numbers. A fault in one shard ends the merge before the output is
// written.
int merge(const QStringList &args)
{
    veltrane::Arguments arguments;
    QString problem;
    const Parse scanned = veltrane::scanArguments(args, {"--output"}, &arguments, &problem);
    const auto &options = arguments.options;
    const QStringList &shards = arguments.positional;
    if (scanned == Parse::Help) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    // Each case asks for Parse::Run again, so that a message the scanner has already put in
    // problem is not replaced by one of these.
    if (scanned == Parse::Run && options.empty())
        problem = QStringLiteral("merge needs --output FILE");
    else if (scanned == Parse::Run && options.front().second.isEmpty())
        problem = QStringLiteral("--output needs a name");
    else if (scanned == Parse::Run && shards.isEmpty())
        problem = QStringLiteral("merge needs at least one SHARD.csv");
    if (!problem.isEmpty()) {
        say(problem);
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    QByteArray head;
    // Keyed by run number, so the rows come out in run order whatever the order of the shards on
    // the command line.
    std::map<std::int64_t, QByteArray> all;
    for (const QString &path : shards) {
        QByteArray bytes;
        QString error;
        if (!readWhole(path, &bytes, &error)) {
            say(error);
            return kExitInput;
        }
        const std::optional<sweep::Rows> rows = sweep::readRows(bytes, path, &head, nullptr, &error);
        if (!rows) {
            say(error);
            return kExitInput;
        }
        if (rows->unfinishedAt) {
            say(QStringLiteral("%1: the last row is unfinished: run that shard again").arg(path));
            return kExitInput;
        }
        for (const auto &[index, line] : rows->byRun) {
            if (!all.emplace(index, line).second) {
                say(QStringLiteral("%1: run %2 is in another shard too").arg(path).arg(index));
                return kExitInput;
            }
        }
    }
    // The map is sorted, so the numbers must count 0, 1, 2 and so on. With rows 0 and 3 the loop
    // reaches 3 while expecting 1 and reports runs 1 to 2.
    std::int64_t expected = 0;
    for (const auto &entry : all) {
        if (entry.first != expected) {
            say(QStringLiteral("runs %1 to %2 are in no shard").arg(expected).arg(entry.first - 1));
            return kExitInput;
        }
        ++expected;
    }
    QByteArray table = head;
    for (const auto &entry : all)
        table += entry.second;
    if (const QString error = replaceFile(options.front().second, table); !error.isEmpty()) {
        say(error);
        return kExitInput;
    }
    std::fputs(sweep::summaryText(sweep::summarise(veltrane::metricKeys(), all)).constData(), stderr);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int k = 1; k < argc; ++k)
        args << QString::fromLocal8Bit(argv[k]);
    // Only the first argument selects the subcommand, so a lattice file of that name can still be
    // given as ./merge.
    if (!args.isEmpty() && args.first() == QLatin1String("merge"))
        return merge(args.mid(1));

    Options o;
    QString problem;
    switch (parseArguments(args, &o, &problem)) {
    case Parse::Help:
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    case Parse::Error:
        say(problem);
        std::fputs(kUsage, stderr);
        std::fputs("Try 'veltrane-sweep --help' for more.\n", stderr);
        return kExitUsage;
    case Parse::Run:
        break;
    }

    // Lattices: the sweep file's, then the command line's; every one is read before any run.
    QStringList paths;
    if (!o.sweepFile.isEmpty() && !readSweepFile(o.sweepFile, &o, &paths, &problem)) {
        say(problem);
        return kExitInput;
    }
    // paths holds the sweep file's lattices by now, which readSweepFile put at the front of
    // o.lattices. The rest of that list came from the command line and is opened as typed,
    // relative to the current folder. From here on paths[k] and o.lattices[k] stand for the same
    // lattice.
    for (int k = paths.size(); k < o.lattices.size(); ++k)
        paths << o.lattices[k];
    Table table;
    table.lattices = o.lattices;
    if (!fillTable(o.lists, &table, &problem)) {
        say(problem);
        return kExitInput;
    }
    std::vector<veltrane::LatticeStates> lattices;
    std::vector<veltrane::FileIdentity> identities;
    for (int k = 0; k < paths.size(); ++k) {
        const veltrane::FileIdentity id = veltrane::FileIdentity::of(paths[k]);
        if (std::any_of(identities.begin(), identities.end(), [&](const auto &other) { return id.sameFileAs(other); })) {
            say(QStringLiteral("lattice '%1' given twice").arg(o.lattices[k]));
            return kExitUsage;
        }
        identities.push_back(id);
        veltrane::ReadResult read = loadLattice(paths[k], o.imageSize);
        if (!read.ok()) {
            say(QStringLiteral("lattice '%1': %2").arg(o.lattices[k], read.error));
            return kExitInput;
        }
        // Pushed in the order of table.lattices, since execute uses a run's lattice number as an
        // index into this vector.
        lattices.push_back(std::move(read.lattice));
    }
    if (table.size() > kMaxRuns) {
        say(QStringLiteral("%1 runs: more than %2").arg(table.size()).arg(kMaxRuns));
        return kExitUsage;
    }
    if (!o.runs.isEmpty() && !QDir().mkpath(o.runs)) {
        say(QStringLiteral("--runs %1: cannot make the folder").arg(o.runs));
        return kExitInput;
    }

    int jobs = o.jobs ? o.jobs : qMax(1, QThread::idealThreadCount());
    // Every worker holds one run of the largest lattice: as many workers as the memory holds.
    if (!lattices.empty()) {
        int largest = 0;
        for (std::size_t k = 0; k < lattices.size(); ++k)
            if (lattices[k].dimension > lattices[std::size_t(largest)].dimension)
                largest = int(k);
        // Widened to 64 bits for the products below: at the limit n = 16384, 32 * n * n is 2^33
        // bytes or 8 GiB, more than 32 bits can hold.
        const std::uint64_t n = std::uint64_t(lattices[std::size_t(largest)].dimension);
        // The engine's own arrays, the analysis's (about 30 bytes a cell) and the row of figures.
        const std::uint64_t perRun = veltrane::Automaton::bytesFor(int(n), 1) + 32 * n * n + (1 << 20);
        // The division rounds down, so a worker that would fit only partly is not counted: 10 GiB
        // available at 3 GiB a run give 3 workers. The largest lattice is assumed for each worker,
        // since several of its runs can be in progress together.
        const std::uint64_t fit = veltrane::availableMemory() / perRun;
        if (fit == 0) {
            say(QStringLiteral("lattice '%1': a run of %2 x %2 cells needs %3 MiB of memory, %4 MiB are available")
                    .arg(o.lattices[largest]).arg(n).arg(perRun >> 20).arg(veltrane::availableMemory() >> 20));
            return kExitInput;
        }
        if (fit < std::uint64_t(jobs)) {
            say(QStringLiteral("%1 workers instead of %2: a run of '%3' needs %4 MiB of memory")
                    .arg(fit).arg(jobs).arg(o.lattices[largest]).arg(perRun >> 20));
            jobs = int(fit);
        }
    }

    const std::vector<std::string> metrics = veltrane::metricKeys();
    QByteArray head = sweep::header(metrics);
    // A regular file (or a new one) takes the rows as they finish and resumes from them; a
    // device, FIFO or standard output gets the table at the end.
    bool toFile = false;
    if (o.output != QLatin1String("-")) {
        veltrane::OutputFile target(o.output, QStringLiteral("--output"));
        const veltrane::OutputFile::Kind kind = target.kind();
        if (kind == veltrane::OutputFile::Kind::Refused) {
            say(target.open());
            return kExitInput;
        }
        toFile = kind != veltrane::OutputFile::Kind::Direct;
    }
    std::map<std::int64_t, QByteArray> rows;
    QFile journal(o.output);
    if (toFile) {
        if (QFileInfo::exists(o.output)) {
            QByteArray bytes;
            if (!readWhole(o.output, &bytes, &problem)) {
                say(problem);
                return kExitInput;
            }
            std::optional<sweep::Rows> old = sweep::readRows(bytes, o.output, &head, &table, &problem);
            if (!old) {
                say(problem);
                return kExitInput;
            }
            for (const auto &entry : old->byRun) {
                // Run 5 has no place in shard 0/2, as 5 % 2 is 1. A file that holds such a row is
                // refused, so that the rows of two shards are not mixed in one output.
                if (entry.first % o.shards != o.shard) {
                    say(QStringLiteral("%1: run %2 is not in shard %3/%4").arg(o.output).arg(entry.first).arg(o.shard).arg(o.shards));
                    return kExitInput;
                }
            }
            rows = std::move(old->byRun);
            // unfinishedAt is the offset where the broken row starts. The file is cut there before
            // journal appends, or the next row would be joined to the fragment. An offset of 0
            // leaves an empty file, which gets its header again below; no row was lost then, so no
            // message is given.
            if (old->unfinishedAt) {
                if (!QFile::resize(o.output, *old->unfinishedAt)) {
                    say(QStringLiteral("%1: cannot drop the unfinished last row").arg(o.output));
                    return kExitInput;
                }
                if (*old->unfinishedAt > 0)
                    say(QStringLiteral("%1: dropped an unfinished last row").arg(o.output));
            }
        }
        // Append keeps the rows of an earlier sweep. Unbuffered passes each row to the system with
        // its write call, so a killed process does not take finished rows with it.
        if (!journal.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            say(QStringLiteral("%1: %2").arg(o.output, journal.errorString()));
            return kExitInput;
        }
        if (journal.size() == 0 && journal.write(head) != head.size()) {
            say(QStringLiteral("%1: %2").arg(o.output, journal.errorString()));
            return kExitInput;
        }
    }

    std::vector<std::int64_t> pending;
    std::int64_t inShard = 0;
    // Shard K/N holds runs K, K + N, K + 2N and so on: 1/4 of 10 runs is 1, 5 and 9. Those already
    // in rows count in inShard but are not run again.
    for (std::int64_t k = o.shard; k < table.size(); k += o.shards) {
        ++inShard;
        if (!rows.count(k))
            pending.push_back(k);
    }
    if (!rows.empty())
        say(QStringLiteral("%1 of %2 runs already in %3").arg(rows.size()).arg(inShard).arg(o.output));

    // Workers take runs in order and hand their rows to this thread, which writes them.
    std::mutex lock;
    std::condition_variable ready;
    // finished and failure are shared with the workers and guarded by lock while these run. next
    // and stop are atomic, so a worker can look at them without taking it.
    std::deque<std::pair<std::int64_t, QByteArray>> finished;
    QString failure;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    QThreadPool pool;
    pool.setMaxThreadCount(jobs);
    const int workers = int(qMin<std::size_t>(std::size_t(jobs), pending.size()));
    for (int w = 0; w < workers; ++w) {
        // The lambda holds references to the locals of main, so main must not leave their scope
        // before waitForDone has returned.
        pool.start([&]() {
            // next++ hands each position in pending to one worker, in rising order. stop is tested
            // first, so once it is set a worker takes no further run, while runs in progress are
            // carried to their end.
            for (std::size_t k; !stop && (k = next++) < pending.size();) {
                QString error;
                QByteArray line = execute(table, lattices, table.run(pending[k]), o.runs, &error);
                std::lock_guard<std::mutex> hold(lock);
                if (!error.isEmpty() && failure.isEmpty()) {
                    failure = error;
                    stop = true;
                }
                if (error.isEmpty())
                    finished.emplace_back(pending[k], std::move(line));
                ready.notify_one();
            }
        });
    }

    Progress progress(std::int64_t(rows.size()), inShard);
    std::size_t written = 0;
    while (written < pending.size()) {
        std::deque<std::pair<std::int64_t, QByteArray>> batch;
        {
            std::unique_lock<std::mutex> hold(lock);
            // The predicate is checked under the lock, so a row added just before the wait is not
            // missed. The 200 ms limit lets the loop come round to redraw the progress bar while
            // long runs are under way.
            ready.wait_for(hold, std::chrono::milliseconds(200), [&] { return !finished.empty() || stop; });
            // Swapping empties the queue in one step, so the file writes below happen with the
            // lock released and do not hold up the workers.
            batch.swap(finished);
            if (batch.empty() && stop)
                break;
        }
        for (auto &[index, line] : batch) {
            if (toFile && journal.write(line) != line.size()) {
                std::lock_guard<std::mutex> hold(lock);
                failure = QStringLiteral("%1: %2").arg(o.output, journal.errorString());
                stop = true;
                break;
            }
            rows.emplace(index, std::move(line));
            ++written;
        }
        if (stop)
            break;
        progress.show(std::int64_t(rows.size()));
    }
    // Needed after a failure as well: workers still in execute use table, lattices and the queue,
    // which are locals of this function. Once it returns, failure can be read without the lock.
    pool.waitForDone();
    if (!failure.isEmpty()) {
        say(failure);
        say(QStringLiteral("%1 runs kept; run the same command again to go on").arg(rows.size()));
        return kExitInput;
    }
    progress.show(std::int64_t(rows.size()), true);
    // Closed before the same name is replaced by the sorted table below. The journal holds new
    // rows in the order they finished; the map gives them in run order, which makes the result
    // independent of the number of workers.
    journal.close();

    QByteArray sorted = head;
    for (const auto &entry : rows)
        sorted += entry.second;
    if (const QString error = replaceFile(o.output, sorted); !error.isEmpty()) {
        say(error);
        return kExitInput;
    }
    std::fputs(sweep::summaryText(sweep::summarise(metrics, rows)).constData(), stderr);
    return 0;
}
