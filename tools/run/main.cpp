// veltrane-run: steps a lattice file through the automaton without a display and writes the
// final lattice, the population history and a picture. Same engine, reader and generator as the
// desktop application, so a run with a given seed can be repeated there and here.

#include "arenaimage.h"
#include "arguments.h"
#include "automaton.h"
#include "exportfile.h"
#include "filmencoder.h"
#include "frames.h"
#include "network.h"
#include "historycsv.h"
#include "memory.h"
#include "latticefile.h"
#include "latticeimage.h"
#include "outputfile.h"
#include "outputimage.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QTextCodec>

#include <array>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using veltrane::LatticeFile;
using veltrane::Parse;
using veltrane::parseWhole;
using veltrane::OutputFile;

// Returned for bad arguments and for outputs that clash with each other or with LATTICE, both
// found before the lattice is read. Failures after that point return kExitInput.
constexpr int kExitUsage = 2;
constexpr int kExitInput = 1;
// The application's view is 660 pixels wide; the picture gives each cell as many pixels as
// the view does, at least one.
constexpr int kViewWidth = 660;
// History rows are written out and dropped from memory in batches of this many generations.
constexpr std::size_t kHistoryBatch = 4096;

const char kUsage[] = "Usage: veltrane-run [--generations N] [--seed S] [--behaviour 0|1] [--threads N]\n"
                      "                    [--output FILE] [--history FILE] [--picture FILE.png|.jpg|.bmp]\n"
                      "                    [--frames DIR [--every K] [--film FILE.mp4|.gif]] [--image-size N]\n"
                      "                    [--metrics FILE] LATTICE\n";

const char kHelp[] =
    "Steps the lattice file LATTICE (dimension up to 16384) through the automaton, with no display.\n"
    "LATTICE may also be a PNG, JPEG, BMP or GIF picture (told by its content): each pixel takes\n"
    "the state whose colour is nearest.\n"
    "\n"
    "  --generations N   number of generations, 0 or more (default 100)\n"
    "  --seed S          seed of the generator, 0 to 4294967295 (default: the current time in\n"
    "                    seconds); always printed on standard error, so a run can be repeated\n"
    "  --behaviour 0|1   the behaviour switch: 1 lets gel next to free space join the network\n"
    "                    (default 0)\n"
    "  --threads N       threads that step the lattice, 1 to 1024 (default: every core from\n"
    "                    n = 400 on, one below); the run is the same whatever their number\n"
    "  --output FILE     the final lattice in the lattice text format; - for standard output\n"
    "  --history FILE    CSV: T,Q0,Q1,Q4,Q5,Q7,Q8, one row per generation\n"
    "  --picture FILE    picture of the final lattice in the cells' colours, 660 / n pixels per\n"
    "                    cell; PNG, JPEG or BMP as the name ends in .png, .jpg/.jpeg or .bmp\n"
    "  --frames DIR      PNGs of the lattice at the start and every K generations, numbered\n"
    "                    frame-000000.png, frame-000001.png, ... in DIR (made if missing)\n"
    "  --every K         generations from one frame to the next, 1 or more (default 1)\n"
    "  --film FILE       after the run, an MP4 or GIF film (by the name) of the frames, made by\n"
    "                    ffmpeg, which must be on PATH\n"
    "  --image-size N    a picture LATTICE becomes an N by N lattice, 1 to 16384 (default: its\n"
    "                    larger side); a lattice text file keeps its own size\n"
    "  --metrics FILE    JSON object of the final lattice's network figures; - for standard output\n"
    "  -h, --help        this text\n"
    "\n"
    "Options take their value as the next argument or after '='. Output files are replaced only\n"
    "when the whole run succeeds; a device, FIFO or socket (/dev/stdout, a pipe) is written to\n"
    "directly. Two outputs that are one file, or an output that is LATTICE, are refused.\n"
    "Exit status: 0 success, 2 usage error, 1 an input or output file that cannot be used.\n";

void say(const QString &message)
{
    std::fprintf(stderr, "veltrane-run: %s\n", message.toLocal8Bit().constData());
}

// What the command line asks for. An empty string means that the option was not given, and so does
// 0 in imageSize, threads or every; parseArguments refuses a typed 0 for those three, so the two
// cases cannot be confused. seed has no spare value, since 0 is a valid seed, and so needs
// seedGiven beside it.
struct Options
{
    int generations = 100;
    bool seedGiven = false;
    quint32 seed = 0;
    int behaviour = 0;
    int imageSize = 0;
    int threads = 0; // every core
    QString output;
    QString history;
    QString picture;
    QString frames;
    QString metrics;
    int every = 0; // 0: not given
    QString film;
    QString lattice;
};

// Scans the arguments into name and value pairs, then checks each value and stores it in o. Run
// means that o is filled and consistent; after Error o may be partly filled by the options read
// before the bad one. Combinations are checked after the loop, so the order in which options are
// typed does not matter.
Parse parseArguments(const QStringList &args, Options *o, QString *problem)
{
    veltrane::Arguments scanned;
    const Parse parse = veltrane::scanArguments(args,
                                                {"--generations", "--seed", "--behaviour", "--threads", "--output",
                                                 "--history", "--picture", "--frames", "--every", "--image-size",
                                                 "--film", "--metrics"},
                                                &scanned, problem);
    if (parse != Parse::Run)
        return parse;
    const QStringList &positional = scanned.positional;
    for (const auto &[name, value] : scanned.options) {
        quint64 number = 0;
        if (name == QLatin1String("--generations")) {
            // The limit INT_MAX makes the cast to int below exact; the other numeric options
            // likewise pass a limit that fits the type they are stored in.
            if (!parseWhole(value, INT_MAX, &number)) {
                *problem = QStringLiteral("--generations '%1': not a whole number from 0 to %2").arg(value).arg(INT_MAX);
                return Parse::Error;
            }
            o->generations = int(number);
        } else if (name == QLatin1String("--seed")) {
            if (!parseWhole(value, 0xffffffffu, &number)) {
                *problem = QStringLiteral("--seed '%1': not a whole number from 0 to 4294967295").arg(value);
                return Parse::Error;
            }
            o->seed = quint32(number);
            o->seedGiven = true;
        } else if (name == QLatin1String("--behaviour")) {
            if (value != QLatin1String("0") && value != QLatin1String("1")) {
                *problem = QStringLiteral("--behaviour '%1': must be 0 or 1").arg(value);
                return Parse::Error;
            }
            o->behaviour = value.toInt();
        } else if (name == QLatin1String("--every")) {
            // 0 is refused because Options uses it for an option that was not given.
            if (!parseWhole(value, INT_MAX, &number) || number == 0) {
                *problem = QStringLiteral("--every '%1': not a whole number from 1 to %2").arg(value).arg(INT_MAX);
                return Parse::Error;
            }
            o->every = int(number);
        } else if (name == QLatin1String("--frames")) {
            if (value.isEmpty() || value == QLatin1String("-")) {
                *problem = QStringLiteral("--frames needs a folder name");
                return Parse::Error;
            }
            o->frames = value;
        } else if (name == QLatin1String("--film")) {
            // suffix() is the part after the last dot, so run.v2.MP4 gives mp4 here. main takes
            // the same lower-cased suffix again and hands it to FilmEncoder::make.
            const QString suffix = QFileInfo(value).suffix().toLower();
            if (suffix != QLatin1String("mp4") && suffix != QLatin1String("gif")) {
                *problem = QStringLiteral("--film '%1': the name must end in .mp4 or .gif").arg(value);
                return Parse::Error;
            }
            o->film = value;
        } else if (name == QLatin1String("--image-size")) {
            if (!parseWhole(value, LatticeFile::kMaxRunnerDimension, &number) || number == 0) {
                *problem = QStringLiteral("--image-size '%1': not a whole number from 1 to %2")
                               .arg(value)
                               .arg(LatticeFile::kMaxRunnerDimension);
                return Parse::Error;
            }
            o->imageSize = int(number);
        } else if (name == QLatin1String("--threads")) {
            if (!parseWhole(value, 1024, &number) || number == 0) {
                *problem = QStringLiteral("--threads '%1': not a whole number from 1 to 1024").arg(value);
                return Parse::Error;
            }
            o->threads = int(number);
        } else {
            // --output, --history, --picture and --metrics end up here. An option added to the
            // scanned list without a branch of its own would arrive here too, and the last case
            // below would store it as the picture name.
            if (value.isEmpty()) {
                *problem = QStringLiteral("%1 needs a file name").arg(name);
                return Parse::Error;
            }
            if (value == QLatin1String("-") && name != QLatin1String("--output") && name != QLatin1String("--metrics")) {
                *problem = QStringLiteral("%1: only --output and --metrics can go to standard output (-)").arg(name);
                return Parse::Error;
            }
            if (name == QLatin1String("--picture") && veltrane::imageFormatFor(value).isEmpty()) {
                *problem = QStringLiteral("--picture '%1': the name must end in .png, .jpg, .jpeg or .bmp").arg(value);
                return Parse::Error;
            }
            QString &target = name == QLatin1String("--output")    ? o->output
                              : name == QLatin1String("--history") ? o->history
                              : name == QLatin1String("--metrics") ? o->metrics
                                                                    : o->picture;
            target = value;
        }
    }

    if (o->output == QLatin1String("-") && o->metrics == QLatin1String("-")) {
        *problem = QStringLiteral("--output and --metrics cannot both go to standard output");
        return Parse::Error;
    }
    if ((o->every || !o->film.isEmpty()) && o->frames.isEmpty()) {
        *problem = QStringLiteral("%1 needs --frames").arg(o->every ? "--every" : "--film");
        return Parse::Error;
    }
    if (positional.isEmpty()) {
        *problem = QStringLiteral("no LATTICE file given");
        return Parse::Error;
    }
    if (positional.size() > 1) {
        *problem = QStringLiteral("one LATTICE file expected, got %1: %2")
                       .arg(positional.size())
                       .arg(positional.join(QLatin1Char(' ')));
        return Parse::Error;
    }
    o->lattice = positional.first();

    return Parse::Run;
}

// The reader names the file by its bare name; say it by the path as given.
QString withPath(const QString &error, const QString &path)
{
    // Example: with path data/a.txt, an error that starts with a.txt gets those five characters
    // replaced by data/a.txt and keeps the rest. If path is already a bare name, or the error
    // starts in another way, it is returned as it is.
    const QString name = QFileInfo(path).fileName();
    if (!name.isEmpty() && name != path && error.startsWith(name))
        return path + error.mid(name.size());
    return error;
}

// A progress line on a terminal, once the run has taken about a second.
class Progress
{
public:
    // The clock starts here, so the rate shown later counts from construction. When standard error
    // is not a terminal, enabled stays false and tick draws nothing, which keeps carriage returns
    // out of log files.
    explicit Progress(int total)
        : total(total)
    {
        enabled = ::isatty(STDERR_FILENO) == 1;
        // Tests shorten the wait.
        if (const char *after = std::getenv("VELTRANE_RUN_PROGRESS_AFTER_MS"))
            nextMs = std::atoll(after);
        clock.start();
    }

    // Called after each generation, so a call between two redraws ends at the clock test. The
    // first line appears once nextMs has passed, 1000 by default, and each line puts off the next
    // by 250 ms.
    void tick(int done)
    {
        if (!enabled || clock.elapsed() < nextMs)
            return;
        nextMs = clock.elapsed() + 250;
        show(done);
    }

    // A run that ended before the first line was due has shown still false and prints nothing.
    // Otherwise the line is drawn once more, because the last tick may have been held back and
    // would leave an older count on the screen.
    void finish(int done)
    {
        if (!shown)
            return;
        show(done);
        endLine();
    }

    // Ends a progress line on the terminal, so that a message can follow on a line of its own.
    void endLine()
    {
        if (shown)
            std::fputc('\n', stderr);
        // Cleared so that a second call, as when a message follows a line that finish has already
        // ended, adds no blank line.
        shown = false;
    }

private:
    void show(int done)
    {
        // At least 1 ms is counted, so the division cannot be by zero. Example: 3000 generations
        // after 1500 ms give 3000 / 1.5 = 2000 generations/s. The carriage return at the start of
        // the text draws each line over the last one.
        const double seconds = qMax<qint64>(clock.elapsed(), 1) / 1000.0;
        std::fprintf(stderr, "\rveltrane-run: generation %d of %d, %.0f generations/s ", done, total, done / seconds);
        std::fflush(stderr);
        shown = true;
    }

    int total;
    bool enabled = false;
    bool shown = false;
    qint64 nextMs = 1000;
    QElapsedTimer clock;
};

// An argument that the locale's encoding cannot spell would name another file once decoded:
// empty, or why the run is refused.
QString undecodable(int argc, char *argv[])
{
    for (int k = 1; k < argc; ++k) {
        const QByteArray raw(argv[k]);
        // Decoding and encoding again must give back the same bytes. The test works on the raw
        // argv, because in the decoded strings that main collects the loss has already happened.
        if (QFile::encodeName(QFile::decodeName(raw)) == raw)
            continue;
        // Bytes from 0x80 up are written as hexadecimal escapes: a byte 0xE9 is shown as \xE9, and
        // the ASCII around it stays readable. The cast to uchar matters where char is signed, as
        // such a byte would otherwise be negative and pass for ASCII.
        QString shown;
        for (const char c : raw)
            shown += uchar(c) < 0x80 ? QString(QLatin1Char(c))
                                     : QStringLiteral("\\x") + QString::number(uchar(c), 16).toUpper();
        return QStringLiteral("'%1' is not valid %2 text, the locale's encoding: a file of that name can't be "
                              "used; rename it")
            .arg(shown, QString::fromLatin1(QTextCodec::codecForLocale()->name()));
    }
    return QString();
}

// Fills the closed standard streams with /dev/null, so that no file opened later takes their
// numbers; true if standard output was closed.
bool reserveStandardStreams()
{
    bool outputClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        // F_GETFD fails on a descriptor that is not open. Going upwards matters: open returns the
        // lowest free number, and those below fd are taken by then, so /dev/null lands on fd
        // itself.
        if (::fcntl(fd, F_GETFD) != -1)
            continue;
        outputClosed = outputClosed || fd == STDOUT_FILENO;
        ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
    return outputClosed;
}

} // namespace

int main(int argc, char *argv[])
{
    // A reader that went away is a write error, reported like any other.
    std::signal(SIGPIPE, SIG_IGN);
    // Must come before a file is opened. The answer is kept because, afterwards, a write to
    // descriptor 1 succeeds into /dev/null and a closed standard output can no longer be told from
    // an open one.
    const bool stdoutClosed = reserveStandardStreams();

    QStringList args;
    for (int k = 1; k < argc; ++k)
        args << QFile::decodeName(argv[k]);

    Options options;
    QString problem = undecodable(argc, argv);
    const Parse parse = problem.isEmpty() ? parseArguments(args, &options, &problem) : Parse::Error;
    if (parse == Parse::Help) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }

    // Every output is named and checked against the others and the input before anything runs.
    veltrane::OutputSet outputs;
    // Each pointer stays null unless its option was given, and the later steps test it to decide
    // whether to do their part.
    OutputFile *lattice = nullptr;
    OutputFile *history = nullptr;
    OutputFile *image = nullptr;
    OutputFile *film = nullptr;
    OutputFile *metrics = nullptr;
    if (parse == Parse::Run) {
        if (!options.output.isEmpty())
            lattice = options.output == QLatin1String("-") ? &outputs.addStandardOutput(QStringLiteral("--output"))
                                                           : &outputs.add(options.output, QStringLiteral("--output"));
        if (!options.history.isEmpty())
            history = &outputs.add(options.history, QStringLiteral("--history"));
        if (!options.picture.isEmpty())
            image = &outputs.add(options.picture, QStringLiteral("--picture"));
        if (!options.film.isEmpty())
            film = &outputs.add(options.film, QStringLiteral("--film"));
        if (!options.metrics.isEmpty())
            metrics = options.metrics == QLatin1String("-") ? &outputs.addStandardOutput(QStringLiteral("--metrics"))
                                                            : &outputs.add(options.metrics, QStringLiteral("--metrics"));
        for (OutputFile *out : {lattice, history, image, film, metrics})
            if (out)
                out->setWaitForReader(true);
        // The input is registered as well, so that clashes() can also find an output that is
        // LATTICE itself. Its answer lands in problem and is treated as a usage error, before the
        // lattice is read.
        outputs.addInput(options.lattice, QStringLiteral("LATTICE '%1'").arg(options.lattice));
        problem = outputs.clashes();
    }
    if (!problem.isEmpty()) {
        say(problem);
        std::fputs(kUsage, stderr);
        std::fputs("Try 'veltrane-run --help' for more.\n", stderr);
        return kExitUsage;
    }

    // The current seconds are cut to 32 bits, the width of the seed. The value is printed before
    // the lattice is read, so even a run that breaks off can be repeated with --seed.
    const quint32 seed = options.seedGiven ? options.seed : quint32(QDateTime::currentSecsSinceEpoch());
    say(QStringLiteral("seed %1").arg(seed));

    veltrane::ReadResult file =
        veltrane::readArena(options.lattice, LatticeFile::kMaxRunnerDimension, options.imageSize);
    if (!file.ok()) {
        say(withPath(file.error, options.lattice));
        return kExitInput;
    }
    if (lattice && options.output == QLatin1String("-") && stdoutClosed) {
        say(QStringLiteral("%1: standard output is closed").arg(lattice->where()));
        return kExitInput;
    }
    // Done before the stepping, so an output that cannot be opened is reported now and not after a
    // long run.
    if (const QString error = outputs.open(); !error.isEmpty()) {
        say(error);
        return kExitInput;
    }

    const int n = file.lattice.dimension;
    // A lattice that cannot fit is refused before any of it is allocated.
    veltrane::Automaton automaton;
    // Without --threads, every core on lattices where that pays.
    automaton.setThreads(options.threads, options.threads == 0 ? veltrane::Automaton::kThreadsPayFrom : 0);
    // The estimate depends on the number of threads, and that on setThreads above, so the order of
    // these lines counts.
    const std::uint64_t needed = veltrane::Automaton::bytesFor(n, automaton.threadsFor(n));
    const std::uint64_t available = veltrane::availableMemory();
    // The need is rounded up to whole MiB and the available memory is rounded down, so the message
    // shows the shortage: 5.5 MiB needed with 5.2 MiB available reads as 6 against 5.
    auto noRoom = [&](const QString &why) {
        say(QStringLiteral("%1: a lattice of %2 x %2 cells needs %3 MiB of memory, %4")
                .arg(options.lattice).arg(n).arg((needed + (1u << 20) - 1) >> 20).arg(why));
        return kExitInput;
    };
    if (needed > available)
        return noRoom(QStringLiteral("only %1 MiB are available").arg(available >> 20));
    // The check above compares an estimate with memory that other processes share, so the
    // allocation itself can still fail and gets the same kind of message.
    try {
        automaton.rebuild(n);
    } catch (const std::bad_alloc &) {
        return noRoom(QStringLiteral("more than could be allocated"));
    }
    automaton.lattice.setStates(file.lattice.states.data());
    automaton.random.setSeed(seed);

    QElapsedTimer clock;
    clock.start();
    Progress progress(options.generations);
    // Nothing is put in place after a failure: the outputs not committed go with `outputs`.
    auto fail = [&progress](const QString &error) {
        progress.endLine();
        say(error);
        return kExitInput;
    };

    std::unique_ptr<veltrane::FrameSequence> frames;
    const int every = qMax(1, options.every);
    // Looked up before the run although the film is made near its end, so a missing ffmpeg costs
    // no generations.
    if (!options.film.isEmpty() && veltrane::FilmEncoder::ffmpeg().isEmpty())
        return fail(QStringLiteral("--film %1: ffmpeg is not installed (not found on PATH)").arg(options.film));
    if (!options.frames.isEmpty()) {
        QDir().mkpath(options.frames);
        if (const QString problem = veltrane::checkWritableFolder(options.frames); !problem.isEmpty())
            return fail(QStringLiteral("--frames %1").arg(problem));
        frames = std::make_unique<veltrane::FrameSequence>(options.frames, veltrane::fittedCellSize(n));
        // The first frame is the lattice as read, before a generation is stepped. With 10
        // generations and --every 4, the loop below adds generations 4 and 8, which makes three
        // frames; generation 10 gets none.
        if (const QString error = frames->add(automaton.lattice); !error.isEmpty())
            return fail(QStringLiteral("--frames %1").arg(error));
    }

    if (history) {
        const QString error = history->write(veltrane::historyCsvHeader());
        if (!error.isEmpty())
            return fail(error);
    }
    // The history goes out in batches, so a long run holds only one batch of it in memory; the
    // time markers of the metrics keep what they need of each batch.
    veltrane::Timeline timeline;
    auto flushHistory = [&]() -> QString {
        QString error;
        // timeline and the CSV both have to read the batch before clearHistory drops it.
        timeline.addHistory(automaton);
        if (history)
            error = history->write(veltrane::historyCsvRows(automaton));
        automaton.clearHistory();
        return error;
    };
    for (std::int64_t g = 1; g <= options.generations; ++g) { // g + 1 stays in range at INT_MAX
        automaton.advance(options.behaviour);
        if (frames && g % every == 0) {
            if (const QString error = frames->add(automaton.lattice); !error.isEmpty())
                return fail(QStringLiteral("--frames %1").arg(error));
        }
        if (automaton.historyT.size() >= kHistoryBatch) {
            const QString error = flushHistory();
            if (!error.isEmpty())
                return fail(error);
        }
        progress.tick(int(g));
    }
    progress.finish(options.generations);
    // Taken before the last flush and the final outputs, so the time reported at the end covers
    // stepping, frames and the history batches written on the way, but not the picture, the film
    // or the network figures.
    const double seconds = clock.nsecsElapsed() / 1e9;
    // The rows since the last full batch are still in memory. They have to go out before history
    // is committed and before analyseNetwork reads timeline.
    if (const QString error = flushHistory(); !error.isEmpty())
        return fail(error);

    if (image) {
        // Integer division: n = 100 gives 6 pixels per cell, n = 660 gives 1, and a larger n gives
        // 0, which qMax raises to 1.
        const QImage drawn = veltrane::latticeImage(automaton.lattice, qMax(1, kViewWidth / n));
        if (drawn.isNull())
            return fail(QStringLiteral("%1: no memory for a picture of %2 x %2 cells").arg(image->where()).arg(n));
        if (const QString error = veltrane::writeImage(*image, drawn, veltrane::imageFormatFor(options.picture));
            !error.isEmpty())
            return fail(error);
    }
    // file.lattice was read with the same n that the automaton was rebuilt for, so the final
    // states fit in the place of the first ones and its dimension is still right for format.
    if (lattice) {
        // The states read are no longer needed: their room takes the final ones.
        automaton.lattice.copyStates(file.lattice.states.data());
        const QByteArray text = LatticeFile::format(file.lattice);
        if (const QString error = lattice->write(text); !error.isEmpty())
            return fail(error);
    }
    // frames cannot be null here, since parseArguments refuses --film without --frames. The film
    // is made into memory from the numbered frames and then written like the other outputs, so it
    // too waits for the commit.
    if (film) {
        QByteArray bytes;
        const QString error =
            veltrane::FilmEncoder::make(frames->pattern(), frames->count(), QFileInfo(options.film).suffix().toLower(), &bytes);
        if (!error.isEmpty())
            return fail(QStringLiteral("--film %1").arg(error));
        if (const QString written = film->write(bytes); !written.isEmpty())
            return fail(written);
    }
    if (metrics) {
        const std::string json = veltrane::figuresJson(veltrane::analyseNetwork(automaton.lattice, &timeline));
        if (const QString error = metrics->write(QByteArray::fromStdString(json)); !error.isEmpty())
            return fail(error);
    }
    // Every write, standard output included, has succeeded: only now are the files replaced.
    if (const QString error = outputs.commit(); !error.isEmpty())
        return fail(error);
    for (OutputFile *out : {lattice, history, image, film, metrics})
        if (out && out->kind() == OutputFile::Kind::InPlace)
            say(QStringLiteral("%1: %2").arg(out->where(), out->note()));

    say(QStringLiteral("%1 generation%2 of %3 x %3 in %4 s")
            .arg(options.generations)
            .arg(options.generations == 1 ? "" : "s")
            .arg(n)
            .arg(seconds, 0, 'f', 3));
    return 0;
}
