/*
 * Runs the command-line runner as a separate process and checks its exit code, its messages and
 * the files it leaves behind. There are three ways to start it: runner() goes through QProcess,
 * spawn() forks by hand to pass raw bytes, a broken standard output or a file-size limit, and
 * runOnTerminal() gives it a pseudo-terminal. Tests that need files make their own temporary
 * folder, so none depends on what another left. The last test loads the same lattice and seed into
 * the application's window, steps it as many times and compares cells, engine and history with the
 * runner's files.
 */
#include "automaton.h"
#include "latticefile.h"
#include "mainwindow.h"
#include "rectangulo.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <map>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using veltrane::LatticeFile;

// POSIX leaves the declaration of environ to the program. Both fork helpers copy its pointers into
// the environment they hand to the child.
extern char **environ;

namespace {

// With code -1 the texts may be empty even if the process wrote something: runner() and the
// timeout in spawn() return before reading them.
struct Run
{
    int code = -1; // -1: did not start, crashed or hung
    QByteArray out;
    QByteArray err;
};

// Waits up to two minutes. The program can be replaced, which refusesALatticeThatCannotFit() uses
// to start the runner through a shell. Arguments pass through QString here, so names that are not
// valid in the locale's encoding need spawn() instead.
Run runner(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
           const QString &program = QStringLiteral(VELTRANE_RUN))
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    Run run;
    // waitForFinished() is also false when the program could not be started. A child that is still
    // running is killed when process is destroyed on return.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// How spawn() starts the runner: its arguments as bytes, what its standard output is, and faults.
struct Spawn
{
    // File captures standard output, Closed starts the runner without descriptor 1, and DeadPipe
    // gives it the write end of a pipe that has no reader, so that a write raises SIGPIPE or fails
    // with EPIPE.
    enum class Out { File, Closed, DeadPipe };
    QList<QByteArray> args;
    QList<QByteArray> env; // NAME=value, before the test's own environment
    Out out = Out::File;
    // RLIM_INFINITY means that the child's limit is left as inherited.
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

// Starts the runner with exactly the bytes of spawn.args, SIGPIPE at its default action, and waits
// up to a minute; stdout and stderr go through files in scratch.
Run spawn(const Spawn &how, const QString &scratch)
{
    // argv holds bare pointers into argStore, so the store must be complete before they are taken
    // and must live until execve(); envStore and envp follow the same rule. All of it is built
    // before fork(), so the child has no memory to allocate.
    std::vector<QByteArray> argStore{QByteArray(VELTRANE_RUN)};
    argStore.insert(argStore.end(), how.args.begin(), how.args.end());
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // These come ahead of the inherited variables because glibc's getenv() returns the first
    // match: an LC_ALL given by a test wins over one already set.
    std::vector<QByteArray> envStore(how.env.begin(), how.env.end());
    std::vector<char *> envp;
    for (QByteArray &e : envStore)
        envp.push_back(e.data());
    for (char **e = environ; *e; ++e)
        envp.push_back(*e);
    envp.push_back(nullptr);

    const QByteArray outName = QFile::encodeName(scratch + "/stdout"), errName = QFile::encodeName(scratch + "/stderr");
    // Files instead of pipes mean that the child cannot block on a full buffer while the parent
    // only polls for its end. O_TRUNC drops the text of an earlier run, and close-on-exec keeps
    // these extra descriptors out of the runner. The file-size limit, when set, applies to these
    // files too.
    const int outFd = ::open(outName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFd = ::open(errName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int pipeEnds[2] = {-1, -1};
    if (how.out == Spawn::Out::DeadPipe && ::pipe2(pipeEnds, O_CLOEXEC) == 0)
        ::close(pipeEnds[0]); // nobody will ever read
    Run run;
    const pid_t pid = ::fork();
    // Between fork() and execve() the child makes only plain system calls. dup2() clears
    // close-on-exec on the copy, so descriptors 1 and 2 survive the exec while the originals
    // close.
    if (pid == 0) {
        ::dup2(errFd, 2);
        if (how.out == Spawn::Out::File)
            ::dup2(outFd, 1);
        else if (how.out == Spawn::Out::Closed)
            ::close(1);
        else
            ::dup2(pipeEnds[1], 1);
        ::signal(SIGPIPE, SIG_DFL);
        // Limits and ignored signals are both kept across execve(). If SIGXFSZ were not ignored,
        // its default action would kill the runner before it could report the failed write.
        if (how.fileSizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG, as on a full disk
            // Soft and hard limit are set alike, so an unprivileged runner cannot raise it again.
            const rlimit limit{how.fileSizeLimit, how.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    // Only DeadPipe opens the pipe; in the other cases the entry is still -1.
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);
    // Checked after the descriptors are closed, so a failed fork leaks none of them.
    if (pid < 0)
        return run;
    int status = 0;
    // waitpid() with WNOHANG returns 0 as long as the child runs. waited adds up the sleeps of 10
    // ms, not the real time, so the limit is reached after 6001 rounds and can take somewhat more
    // than a minute.
    for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
        // The second waitpid() blocks until the kill has taken effect, which reaps the child and
        // leaves no zombie.
        if (waited > 60000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return run;
        }
        QTest::qSleep(10);
    }
    // A code of 127 comes from the _exit() above: execve() itself failed, for instance because the
    // runner is not at the expected path. Death by a signal, such as SIGPIPE, gives -1.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readBytes(scratch + "/stdout");
    run.err = readBytes(scratch + "/stderr");
    return run;
}

// An initial point and three sources in an empty lattice of n by n: it grows a network.
QByteArray growingLattice(int n)
{
    return LatticeFile::format(n, [n](int i, int j) {
        // The border is decided first, so a point that fell on it would be lost to the wall.
        if (i == 0 || j == 0 || i == n - 1 || j == n - 1)
            return 2;
        if (i == n / 2 && j == n / 2)
            return 3;
        // For n = 40 the initial point is at row 20, column 20 and the sources are at (6, 8), (32,
        // 13) and (13, 34). n must be at least 12 for all three sources to lie inside: with 11, n
        // - n / 6 is 10, which is the border column.
        if ((i == n / 6 && j == n / 5) || (i == n - n / 5 && j == n / 3) || (i == n / 3 && j == n - n / 6))
            return 1;
        return 0;
    });
}

// A lone Q8 cell: Q8 always turns Q5, and a Q5 cell with nothing around it turns Q0.
const QByteArray kLoneGel("22222\n"
                          "20002\n"
                          "20802\n"
                          "20002\n"
                          "22222\n");

quint32 seedIn(const QByteArray &err, bool *found)
{
    // The line feed is part of the pattern, so the number has to end its line.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("seed (\\d+)\n")).match(QString::fromLocal8Bit(err));
    *found = m.hasMatch();
    // Without a match the captured text is empty and the result is 0, which is also a valid seed;
    // callers have to look at found.
    return m.captured(1).toUInt();
}

// Splits the runner's history into its header line and rows of numbers. A field that is not a
// number becomes 0 and is not reported here, so it shows up only when the caller compares values.
std::vector<std::vector<qint64>> csvRows(const QByteArray &csv, QByteArray *header)
{
    QList<QByteArray> lines = csv.split('\n');
    std::vector<std::vector<qint64>> rows;
    if (lines.isEmpty())
        return rows;
    *header = lines.takeFirst();
    // The text after the final line feed is an empty piece, not a row: "T,Q0\n1,8\n" splits into
    // three pieces, and the last one is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QByteArray &line : lines) {
        std::vector<qint64> row;
        for (const QByteArray &field : line.split(','))
            row.push_back(field.toLongLong());
        rows.push_back(row);
    }
    return rows;
}

// The cell items of the window's scene by row and column, from their squares' positions.
std::map<std::pair<int, int>, Rectangulo *> cellsByPosition(MainWindow &w, int n)
{
    // The scene owns the items, so the pointers are good only while the window lives. Two items at
    // one position would overwrite each other, which the caller notices by comparing the size of
    // the map with n * n.
    std::map<std::pair<int, int>, Rectangulo *> cells;
    const QGraphicsScene *scene = w.findChild<QGraphicsView *>("graphicsView")->scene();
    // The width of a cell in whole pixels. For n = 60 it is 11, so a square whose top is at 33
    // belongs to row 3. n must not exceed 660, or the side would be 0 and the divisions below
    // would fail.
    const int side = 660 / n;
    for (QGraphicsItem *item : scene->items()) {
        // The scene may hold items of other kinds; the cast passes over them.
        if (auto *cell = dynamic_cast<Rectangulo *>(item)) {
            const QRectF r = cell->mapRectToScene(cell->boundingRect());
            cells[{int(r.top()) / side, int(r.left()) / side}] = cell;
        }
    }
    return cells;
}

// Runs the runner on a pseudo-terminal (its stderr is a terminal) and returns all it printed.
QByteArray runOnTerminal(const QStringList &args, const QByteArray &extraEnv, int *code,
                         rlim_t fileSizeLimit = RLIM_INFINITY)
{
    // Everything the child needs is built before the fork.
    std::vector<QByteArray> argStore{QByteArray(VELTRANE_RUN)};
    for (const QString &a : args)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // execve() takes pointers to non-const characters, so the variable is copied into a buffer of
    // its own.
    QByteArray extra = extraEnv;
    std::vector<char *> envp;
    for (char **e = environ; *e; ++e)
        envp.push_back(*e);
    envp.push_back(extra.data());
    envp.push_back(nullptr);

    int master = -1;
    // forkpty() makes the terminal the child's standard input, output and error at once, so what
    // the caller gets back is both output streams mixed in the order of writing.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return QByteArray();
    if (pid == 0) {
        // The limit concerns regular files. Writes to the terminal still succeed, so the runner
        // can print its error.
        if (fileSizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    QByteArray seen;
    char buffer[4096];
    // The terminal has to be drained before the child is waited for: its buffer is small, and a
    // child blocked on a full one would never exit. The loop goes on until the terminal closes,
    // without a time limit of its own.
    for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0)
            seen.append(buffer, int(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the child has closed the terminal
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return seen;
}

} // namespace

// A slot whose name ends in _data fills the table for the slot it is named after. QtTest calls the
// latter once per row, so a row that fails does not stop the others.
class RunnerTest : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void help();
    void outputAndHistoryFormats();
    void zeroGenerationsGiveTheInputBack();
    void sameSeedSameRun();
    void pictureInTheCellsColours_data();
    void pictureInTheCellsColours();
    void progressOnlyOnATerminal();
    void errorEndsTheProgressLine();
    void directTargets_data();
    void directTargets();
    void failedRunKeepsOutputs_data();
    void failedRunKeepsOutputs();
    void namesOutsideTheLocale_data();
    void namesOutsideTheLocale();
    void summaryCountsGenerations_data();
    void summaryCountsGenerations();
    void pictureFormatFromExtension_data();
    void pictureFormatFromExtension();
    void anyThreadCountGivesTheSameRun_data();
    void anyThreadCountGivesTheSameRun();
    void refusesALatticeThatCannotFit();
    void agreesWithTheApplication_data();
    void agreesWithTheApplication();
};

// Code 2 marks a command line that is refused before a run is set up, and code 1 a run whose files
// turn out to be unusable. refusals() derives two more checks from the code: the usage text must
// appear with 2 alone, and the seed line with 1 alone.
void RunnerTest::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // {good} is a usable lattice; every row also asks for all three outputs, in {out}.
    QTest::newRow("no lattice") << QStringList{} << 2 << "no LATTICE file given";
    QTest::newRow("two lattices") << QStringList{"{good}", "{good}"} << 2 << "one LATTICE file expected, got 2";
    QTest::newRow("unknown option") << QStringList{"--speed", "3", "{good}"} << 2 << "unknown option '--speed'";
    QTest::newRow("single dash option") << QStringList{"-g", "3", "{good}"} << 2 << "unknown option '-g'";
    QTest::newRow("missing value") << QStringList{"{good}", "--generations"} << 2 << "--generations needs a value";
    QTest::newRow("negative generations") << QStringList{"--generations", "-1", "{good}"} << 2 << "--generations '-1'";
    QTest::newRow("generations not a number") << QStringList{"--generations=1e3", "{good}"} << 2 << "--generations '1e3'";
    // One more than 2147483647, the largest 32-bit signed integer.
    QTest::newRow("generations too many") << QStringList{"--generations", "2147483648", "{good}"} << 2
                                          << "from 0 to 2147483647";
    QTest::newRow("generations twice") << QStringList{"--generations", "1", "--generations=2", "{good}"} << 2
                                       << "--generations given twice";
    // 2 to the power of 32, one more than the largest seed.
    QTest::newRow("seed above 32 bits") << QStringList{"--seed", "4294967296", "{good}"} << 2 << "--seed '4294967296'";
    QTest::newRow("negative seed") << QStringList{"--seed=-5", "{good}"} << 2 << "--seed '-5'";
    QTest::newRow("seed with blank") << QStringList{"--seed", " 5", "{good}"} << 2 << "--seed ' 5'";
    QTest::newRow("no threads") << QStringList{"--threads", "0", "{good}"} << 2 << "--threads '0': not a whole number from 1 to 1024";
    QTest::newRow("threads above 1024") << QStringList{"--threads=1025", "{good}"} << 2 << "--threads '1025'";
    QTest::newRow("threads not a number") << QStringList{"--threads", "all", "{good}"} << 2 << "--threads 'all'";
    QTest::newRow("behaviour 2") << QStringList{"--behaviour", "2", "{good}"} << 2 << "--behaviour '2': must be 0 or 1";
    QTest::newRow("empty file name") << QStringList{"--output=", "{good}"} << 2 << "--output needs a file name";
    QTest::newRow("history to stdout") << QStringList{"--history", "-", "{good}"} << 2
                                       << "only --output and --metrics can go to standard output";
    QTest::newRow("same file twice") << QStringList{"--output", "{out}/x", "--history", "{out}/./x", "{good}"} << 2
                                     << "--output and --history name the same file";
    // hist.csv is a link to out.txt, which does not exist. The link has to be followed even though
    // nothing is at its end; a comparison of existing files alone would miss this.
    QTest::newRow("a link to the other, absent") << QStringList{"--output", "{dir}/out.txt", "--history", "{dir}/hist.csv", "{good}"}
                                                 << 2 << "--output and --history name the same file";
    // d2 is a link to the folder out, so the file names match only after the folder part is
    // resolved.
    QTest::newRow("through a linked folder") << QStringList{"--output", "{out}/x.png", "--picture", "{dir}/d2/x.png", "{good}"}
                                             << 2 << "--output and --picture name the same file";
    QTest::newRow("history over the input") << QStringList{"--history", "{good}", "{good}"} << 2
                                            << "--history names the input LATTICE '{good}'";
    QTest::newRow("output links to the input") << QStringList{"--output", "{dir}/link-to-good", "{good}"} << 2
                                               << "--output names the input LATTICE '{good}'";
    QTest::newRow("picture format unknown") << QStringList{"--picture", "{out}/p.gif", "{good}"} << 2
                                            << "--picture '{out}/p.gif': the name must end in .png, .jpg, .jpeg or .bmp";
    QTest::newRow("picture without extension") << QStringList{"--picture", "{out}", "{good}"} << 2
                                               << "--picture '{out}': the name must end in";

    // From here on the command line is well formed, and the trouble lies in the lattice file or in
    // an output that cannot be written.
    QTest::newRow("missing lattice") << QStringList{"{dir}/none.txt"} << 1 << "none.txt: No such file or directory";
    QTest::newRow("folder as lattice") << QStringList{"{dir}"} << 1 << "a folder, not a regular file";
    // The file holds only blank lines, and blank lines do not count as rows.
    QTest::newRow("empty lattice") << QStringList{"{dir}/empty.txt"} << 1 << "empty.txt: no rows";
    QTest::newRow("not a state") << QStringList{"{dir}/bad.txt"} << 1 << "bad.txt, line 2, column 3: '9' is not a state";
    // The first row sets the width at 4; the third has two cells, so column 3 is the first one
    // missing.
    QTest::newRow("short row") << QStringList{"{dir}/short.txt"} << 1 << "short.txt, line 3, column 3: the row ends";
    // The file is a single row of 16385 cells, so its length alone has to trigger the refusal.
    QTest::newRow("above 16384") << QStringList{"{dir}/big.txt"} << 1 << "16385 cells, more than the 16384";
    QTest::newRow("output folder missing") << QStringList{"--history", "{out}/none/h.csv", "{good}"} << 1
                                           << "--history {out}/none/h.csv: No such file or directory";
    // The name ends in .png and passes the check of the extension, but a folder already has it.
    QTest::newRow("picture over a folder") << QStringList{"--picture", "{dir}/folder.png", "{good}"} << 1
                                           << "--picture {dir}/folder.png: Filename refers to a directory";
}

void RunnerTest::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkdir(out));
    QVERIFY(writeBytes(out + "/old.txt", "old\n"));
    QVERIFY(writeBytes(dir.filePath("good.txt"), kLoneGel));
    QVERIFY(writeBytes(dir.filePath("empty.txt"), "\n\r\n"));
    QVERIFY(writeBytes(dir.filePath("bad.txt"), "222\n209\n222\n"));
    QVERIFY(writeBytes(dir.filePath("short.txt"), "2222\n2002\n20\n2222\n"));
    QVERIFY(writeBytes(dir.filePath("big.txt"), QByteArray(16385, '0') + '\n'));
    QVERIFY(QDir().mkdir(dir.filePath("folder.png")));
    // The links are relative and resolve inside the temporary folder. hist.csv is left dangling on
    // purpose, since out.txt is never created here.
    QVERIFY(QFile::link("out", dir.filePath("d2")));
    QVERIFY(QFile::link("out.txt", dir.filePath("hist.csv")));
    QVERIFY(QFile::link("good.txt", dir.filePath("link-to-good")));

    auto expand = [&](QString s) {
        return s.replace("{good}", dir.filePath("good.txt")).replace("{dir}", dir.path()).replace("{out}", out);
    };
    // Every output the row does not name itself, first: the old file must survive, nothing else appear.
    QStringList full;
    const std::pair<const char *, const char *> outputs[] = {
        {"--output", "/old.txt"}, {"--history", "/h.csv"}, {"--picture", "/p.png"}};
    for (auto [option, file] : outputs) {
        // A search in the joined text also finds the form --output=NAME, so an option is not given
        // twice by accident, which would be refused for that reason instead.
        if (!args.join(' ').contains(option))
            full << option << out + file;
    }
    // The row's own arguments go last. The row "missing value" ends in --generations and must find
    // nothing after it.
    for (const QString &a : args)
        full << expand(a);

    const Run run = runner(full);
    QCOMPARE(run.code, code);
    QVERIFY2(run.err.contains(expand(message).toLocal8Bit()), run.err.constData());
    QCOMPARE(run.err.contains("Usage: veltrane-run"), code == 2);
    bool seedShown = false;
    seedIn(run.err, &seedShown);
    QCOMPARE(seedShown, code == 1); // an input refusal comes after the run was set up
    QVERIFY(run.out.isEmpty());
    // The listing includes hidden entries, so a temporary file left behind under a name that
    // starts with a dot is noticed as well.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"old.txt"});
    QCOMPARE(readBytes(out + "/old.txt"), QByteArray("old\n"));
    // Some rows name the input as an output or reach it through a link, so its bytes are checked
    // too.
    QCOMPARE(readBytes(dir.filePath("good.txt")), kLoneGel);
    // Writing through the dangling link hist.csv would have created this file.
    QCOMPARE(typeOf(dir.filePath("out.txt")), QString("none"));
}

void RunnerTest::help()
{
    for (const char *flag : {"--help", "-h"}) {
        // --bogus would be refused on its own; after a help flag it must not matter.
        const Run run = runner({flag, "--bogus"});
        QCOMPARE(run.code, 0);
        for (const char *word : {"--generations", "--seed", "--behaviour", "--threads", "--output", "--history", "--picture", "LATTICE"})
            QVERIFY2(run.out.contains(word), word);
        QVERIFY(run.err.isEmpty());
    }
}

void RunnerTest::outputAndHistoryFormats()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString lattice = dir.filePath("gel.txt");
    QVERIFY(writeBytes(lattice, kLoneGel));

    // Walls have no column in the history. Of the 25 cells 16 are walls, so the counts of each row
    // add up to 9, starting with 8 empty cells and the one Q8.
    const Run run = runner({"--generations", "3", "--seed", "1", "--output", dir.filePath("final.txt"), "--history",
                            dir.filePath("history.csv"), lattice});
    QCOMPARE(run.code, 0);
    QVERIFY(run.out.isEmpty());
    // Q8 -> Q5 -> Q0: the census of each step counts the generation it started from.
    QCOMPARE(readBytes(dir.filePath("history.csv")), QByteArray("T,Q0,Q1,Q4,Q5,Q7,Q8\n"
                                                                "1,8,0,0,0,0,1\n"
                                                                "2,8,0,0,1,0,0\n"
                                                                "3,9,0,0,0,0,0\n"));
    QCOMPARE(readBytes(dir.filePath("final.txt")), QByteArray("22222\n20002\n20002\n20002\n22222\n"));

    // To standard output: the lattice alone, the messages on stderr.
    const Run piped = runner({"--generations", "1", "--seed", "1", "--output", "-", lattice});
    QCOMPARE(piped.code, 0);
    QCOMPARE(piped.out, QByteArray("22222\n20002\n20502\n20002\n22222\n"));
    QVERIFY(piped.err.contains("seed 1\n"));
}

void RunnerTest::zeroGenerationsGiveTheInputBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The output is compared with this strict form and not with the loose one, so the runner has
    // to normalise line ends and drop blank lines.
    const QByteArray grown = growingLattice(12);
    QByteArray loose = grown;
    loose.replace("\n", "\r\n\r\n"); // CRLF line ends and blank lines, as the reader takes them
    QVERIFY(writeBytes(dir.filePath("in.txt"), loose));

    const Run run = runner({"--generations", "0", "--output", "-", "--history", dir.filePath("h.csv"), dir.filePath("in.txt")});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, grown);
    // The census is taken per step, so without steps the history is its header alone.
    QCOMPARE(readBytes(dir.filePath("h.csv")), QByteArray("T,Q0,Q1,Q4,Q5,Q7,Q8\n"));
}

void RunnerTest::sameSeedSameRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString lattice = dir.filePath("grow.txt");
    QVERIFY(writeBytes(lattice, growingLattice(40)));

    // Returns the run with the bytes of its history and stores the printed seed. The test macros
    // return from the enclosing function without a value, which a lambda with a result does not
    // allow; a missing seed line is therefore turned into code -1, and the caller's check of the
    // code catches it.
    auto run = [&](const QStringList &seedArgs, const QString &tag, quint32 *seed) {
        const QString history = dir.filePath(tag + ".csv");
        Run r = runner(QStringList{"--generations", "80", "--output", "-", "--history", history} + seedArgs + QStringList{lattice});
        bool found = false;
        *seed = seedIn(r.err, &found);
        if (!found)
            r.code = -1;
        return std::pair{r, readBytes(history)};
    };

    // Without --seed the seed is made up and printed; giving it back repeats the run exactly.
    quint32 chosen = 0, again = 0;
    const auto [first, firstHistory] = run({}, "a", &chosen);
    QCOMPARE(first.code, 0);
    const auto [second, secondHistory] = run({"--seed", QString::number(chosen)}, "b", &again);
    QCOMPARE(second.code, 0);
    QCOMPARE(again, chosen);
    QCOMPARE(second.out, first.out);
    QCOMPARE(secondHistory, firstHistory);
    // The header and one row for each of the 80 generations.
    QCOMPARE(firstHistory.count('\n'), 81);

    // The seed matters: of three other seeds, one at least grows differently.
    bool differs = false;
    // The additions wrap at 32 bits, so a chosen seed of 4294967295 is followed by 0, 1 and 2,
    // which are valid seeds as well.
    for (quint32 other : {chosen + 1, chosen + 2, chosen + 3}) {
        quint32 shown = 0;
        const auto [r, h] = run({"--seed=" + QString::number(other)}, "c", &shown);
        QCOMPARE(r.code, 0);
        QCOMPARE(shown, other);
        // Differences add up over the three runs. A single seed could by chance give the same
        // growth, so one that differs is enough.
        differs = differs || h != firstHistory || r.out != first.out;
    }
    QVERIFY(differs);
}

// The side of a cell is 660 / n in whole pixels: 73 for 9 cells, which makes a picture of 657 by
// 657. For 700 cells the division gives 0, and a cell gets one pixel instead.
void RunnerTest::pictureInTheCellsColours_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("side");
    QTest::newRow("9: as the view draws it") << 9 << 73;
    QTest::newRow("700: a pixel per cell") << 700 << 1;
}

void RunnerTest::pictureInTheCellsColours()
{
    QFETCH(int, n);
    QFETCH(int, side);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Every state, in a pattern that tells rows from columns.
    const auto code = [](int i, int j) { return (i * 2 + j) % 9; };
    QVERIFY(writeBytes(dir.filePath("all.txt"), LatticeFile::format(n, code)));

    const QString png = dir.filePath("all.png");
    const Run run = runner({"--generations", "0", "--picture", png, dir.filePath("all.txt")});
    QCOMPARE(run.code, 0);
    const QImage image(png, "PNG");
    QCOMPARE(image.size(), QSize(n * side, n * side));
    // The step n / 9 is 1 for 9 cells, so each cell is looked at. For 700 it is 77, which samples
    // 10 rows by 10 columns and keeps the test quick.
    for (int i = 0; i < n; i += n / 9) {
        for (int j = 0; j < n; j += n / 9) {
            const QColor expected = Rectangulo::brushFor(code(i, j))->color();
            // pixelColor() takes x first, so the column comes before the row. The first and the
            // last pixel of the square are both checked, which would reveal a grid line or a shift
            // by one pixel; with a side of 1 they are the same pixel.
            QCOMPARE(image.pixelColor(j * side, i * side), expected);
            QCOMPARE(image.pixelColor(j * side + side - 1, i * side + side - 1), expected);
        }
    }
}

void RunnerTest::progressOnlyOnATerminal()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeBytes(dir.filePath("grow.txt"), growingLattice(30)));
    const QStringList args{"--generations", "50", "--seed", "3", dir.filePath("grow.txt")};

    int code = -1;
    const QByteArray seen = runOnTerminal(args, "VELTRANE_RUN_PROGRESS_AFTER_MS=0", &code);
    QCOMPARE(code, 0);
    QVERIFY2(seen.contains("\rveltrane-run: generation 50 of 50"), seen.constData());

    // The variable has the same value as in the terminal run, so the missing progress can only
    // come from standard error being a pipe.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELTRANE_RUN_PROGRESS_AFTER_MS", "0");
    const Run piped = runner(args, env);
    QCOMPARE(piped.code, 0);
    QVERIFY2(!piped.err.contains("generation 50 of 50"), piped.err.constData());
    QVERIFY(!piped.err.contains('\r'));
}

// A mid-run error on a terminal comes on a line of its own, after the progress line.
void RunnerTest::errorEndsTheProgressLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeBytes(dir.filePath("gel.txt"), kLoneGel));
    const QString history = dir.filePath("h.csv");
    QVERIFY(writeBytes(history, "old\n"));
    // A history row takes at least 14 bytes, as "1,8,0,0,0,0,1" and its line feed do. 20000 of
    // them need at least 280000 bytes, far beyond the limit of 4000 given below.
    int code = -1;
    // The first batch of history rows is past the file-size limit.
    const QByteArray seen = runOnTerminal({"--generations", "20000", "--seed", "1", "--history", history, dir.filePath("gel.txt")},
                                          "VELTRANE_RUN_PROGRESS_AFTER_MS=0", &code, 4000);
    QCOMPARE(code, 1);
    const QByteArray error = ("veltrane-run: --history " + history + ": File too large").toLocal8Bit();
    const int at = seen.indexOf(error);
    // Strictly above 0, because the character before the message is read next.
    QVERIFY2(at > 0, seen.constData());
    QVERIFY2(seen.contains("\rveltrane-run: generation "), seen.constData());
    // A terminal may turn a line feed into a carriage return and a line feed, but the line feed
    // still comes last, directly before the message.
    QCOMPARE(seen.at(at - 1), '\n');
    QCOMPARE(readBytes(history), QByteArray("old\n"));
}

// Devices, FIFOs and the standard streams are written to, never replaced.
void RunnerTest::directTargets_data()
{
    // typeAfter is what the target must still be after the run, as typeOf() names it; where it is
    // empty, the check is left out.
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("typeAfter");

    // The link itself has to remain: replacing it with a regular file would also succeed and give
    // code 0.
    QTest::newRow("--output to a link to /dev/null") << "--output" << "link to null" << "link";
    QTest::newRow("--output to a device node") << "--output" << "device" << "character device";
    QTest::newRow("--history to a device node") << "--history" << "device" << "character device";
    QTest::newRow("--history to a FIFO") << "--history" << "fifo" << "fifo";
    QTest::newRow("--picture to a FIFO") << "--picture" << "fifo" << "fifo";
    QTest::newRow("--output /dev/stdout") << "--output" << "stdout" << "";
    QTest::newRow("--history /dev/stderr") << "--history" << "stderr" << "";
}

void RunnerTest::directTargets()
{
    QFETCH(QString, option);
    QFETCH(QString, setup);
    QFETCH(QString, typeAfter);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeBytes(dir.filePath("gel.txt"), kLoneGel));
    // A picture's format is taken from its extension, so a FIFO for a picture needs one too.
    QString target = dir.filePath(option == "--picture" ? "target.png" : "target");
    const QByteArray name = QFile::encodeName(target);
    int reader = -1;
    if (setup == "link to null") {
        QVERIFY(QFile::link("/dev/null", target));
    } else if (setup == "device") {
        if (::geteuid() != 0)
            QSKIP("making a device node needs root");
        // Device 1, 3 is the null device on Linux, so whatever is written to the node vanishes.
        QCOMPARE(::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    } else if (setup == "fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        // The reading end is opened before the runner starts, because opening a FIFO for writing
        // blocks until there is a reader. O_NONBLOCK lets this open return although nobody writes
        // yet.
        QVERIFY((reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK)) >= 0);
    } else {
        target = "/dev/" + setup;
    }

    const Run run = runner({"--generations", "2", "--seed", "1", option, target, dir.filePath("gel.txt")});
    QCOMPARE(run.code, 0);
    if (!typeAfter.isEmpty())
        QCOMPARE(typeOf(target), typeAfter);
    const QByteArray history("T,Q0,Q1,Q4,Q5,Q7,Q8\n1,8,0,0,0,0,1\n2,8,0,0,1,0,0\n");
    const QByteArray lattice("22222\n20002\n20002\n20002\n22222\n");
    if (setup == "stdout")
        QCOMPARE(run.out, lattice);
    // Standard error also carries the runner's messages, so the history is searched for within it
    // and not compared whole.
    if (setup == "stderr")
        QVERIFY2(run.err.contains(history), run.err.constData());
    if (reader >= 0) {
        QByteArray got;
        char buffer[65536];
        // The FIFO is emptied only after the runner has ended, so the whole output has to fit in
        // the pipe's buffer. With the writer gone, read() returns 0 at the end of the data.
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            got.append(buffer, int(n));
        ::close(reader);
        if (option == "--history")
            QCOMPARE(got, history);
        else
            QVERIFY(got.startsWith("\x89PNG"));
    }
}

// A run that fails anywhere, standard output included, leaves every output file as it was.
void RunnerTest::failedRunKeepsOutputs_data()
{
    // {h} and {p} in the message stand for the paths of the history and the picture. The lattice
    // goes to standard output in each row, so out decides whether that part of the run can
    // succeed.
    QTest::addColumn<int>("out"); // Spawn::Out
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("message");

    const int file = int(Spawn::Out::File);
    QTest::newRow("standard output closed") << int(Spawn::Out::Closed) << "" << "p.png"
                                            << "--output (standard output): standard output is closed";
    QTest::newRow("pipe closed by its reader") << int(Spawn::Out::DeadPipe) << "" << "p.png"
                                               << "--output (standard output): Broken pipe";
    QTest::newRow("fsync fails") << file << "fsync" << "p.png" << "--history {h}: Input/output error";
    QTest::newRow("disk full at the PNG") << file << "limit" << "p.png" << "--picture {p}: File too large";
    QTest::newRow("disk full at the JPEG") << file << "limit" << "p.jpg" << "--picture {p}: File too large";
    QTest::newRow("disk full at the BMP") << file << "limit" << "p.bmp" << "--picture {p}: File too large";
    QTest::newRow("disk full mid-run") << file << "long limit" << "p.png" << "--history {h}: File too large";
}

void RunnerTest::failedRunKeepsOutputs()
{
    QFETCH(int, out);
    QFETCH(QString, fault);
    QFETCH(QString, picture);
    QFETCH(QString, message);
    // dir holds nothing but the two old outputs, so its listing at the end must be exactly these.
    // The input and the captured streams are kept apart in scratch.
    QTemporaryDir dir, scratch;
    QVERIFY(dir.isValid() && scratch.isValid());
    // 60 by 60 cells of every state: a picture of some kilobytes in any format.
    QVERIFY(writeBytes(scratch.filePath("in.txt"), LatticeFile::format(60, [](int i, int j) { return (i * 7 + j * 3 + i * j) % 9; })));
    const QString h = dir.filePath("h.csv"), p = dir.filePath(picture);
    QVERIFY(writeBytes(h, "old history\n"));
    QVERIFY(writeBytes(p, "old picture\n"));

    Spawn how;
    how.out = Spawn::Out(out);
    how.args = {"--generations", fault == "long limit" ? "20000" : "3", "--seed", "1", "--output", "-", "--history",
                QFile::encodeName(h), "--picture", QFile::encodeName(p), QFile::encodeName(scratch.filePath("in.txt"))};
    // Three history rows fit into 3000 bytes, so with "limit" the picture is what the message must
    // name. With "long limit" the 20000 rows pass the limit while the run is still going on.
    if (fault.endsWith("limit"))
        how.fileSizeLimit = 3000;
    // The preloaded library takes the place of fsync() and fdatasync() in the child alone. The
    // second variable lets a runner built with AddressSanitizer accept a library that is loaded
    // ahead of the sanitizer's own.
    if (fault == "fsync")
        how.env = {"LD_PRELOAD=" VELTRANE_FAIL_FSYNC, "ASAN_OPTIONS=verify_asan_link_order=0"};
    const Run run = spawn(how, scratch.path());
    QCOMPARE(run.code, 1);
    const QString expected = QString(message).replace("{h}", h).replace("{p}", p);
    QVERIFY2(run.err.contains(expected.toLocal8Bit()), run.err.constData());
    QCOMPARE(readBytes(h), QByteArray("old history\n"));
    QCOMPARE(readBytes(p), QByteArray("old picture\n"));
    // A temporary file that was not cleaned up would be a third entry.
    QCOMPARE(entries(dir.path()), QStringList({"h.csv", picture}));
}

// A name the locale's encoding cannot spell is refused; nothing is written under another name.
void RunnerTest::namesOutsideTheLocale_data()
{
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<QByteArray>("name");

    // The byte FF cannot occur in UTF-8 text.
    QTest::newRow("--output") << QByteArray("--output") << QByteArray("o\xff.txt");
    QTest::newRow("--history") << QByteArray("--history") << QByteArray("o\xff.txt");
    QTest::newRow("--picture") << QByteArray("--picture") << QByteArray("o\xff.png");
    // An empty option means that the name is given as the lattice itself.
    QTest::newRow("the lattice") << QByteArray() << QByteArray("\xff.txt");
}

void RunnerTest::namesOutsideTheLocale()
{
    QFETCH(QByteArray, option);
    QFETCH(QByteArray, name);
    QTemporaryDir dir, scratch;
    QVERIFY(dir.isValid() && scratch.isValid());
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    // The name the bytes would decode to holds another file, and the bytes name the lattice.
    QByteArray decoded = name;
    // EF BF BD is U+FFFD in UTF-8, the character a decoder puts in place of an invalid byte. A
    // runner that decoded the name and encoded it again would end up at this other file, so its
    // content is checked after the run.
    decoded.replace("\xff", "\xef\xbf\xbd");
    QVERIFY(writeBytes(QFile::decodeName(folder + decoded), "unrelated\n"));
    QFile raw;
    // The file is opened with fopen() because a name held in a QString cannot carry the raw byte.
    // The handle passes to raw, whose close() also closes it.
    QVERIFY(raw.open(fopen((folder + (option.isEmpty() ? name : QByteArray("in.txt"))).constData(), "w"), QIODevice::WriteOnly,
                     QFileDevice::AutoCloseHandle));
    QCOMPARE(raw.write(kLoneGel), qint64(kLoneGel.size()));
    raw.close();
    const QStringList before = entries(dir.path());

    Spawn how;
    // Fixes the child's encoding to UTF-8, whatever locale the tests run in.
    how.env = {"LC_ALL=C.UTF-8"};
    how.args = {"--generations", "1", "--seed", "1"};
    if (!option.isEmpty())
        how.args << option << folder + name << folder + "in.txt";
    else
        how.args << folder + name;
    const Run run = spawn(how, scratch.path());
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains("\\xFF") && run.err.contains("is not valid UTF-8 text"), run.err.constData());
    QCOMPARE(entries(dir.path()), before);
    QCOMPARE(readBytes(QFile::decodeName(folder + decoded)), QByteArray("unrelated\n"));
}

// Only 1 takes the singular. The expected text stops before the elapsed time, which differs from
// run to run.
void RunnerTest::summaryCountsGenerations_data()
{
    QTest::addColumn<int>("generations");
    QTest::addColumn<QString>("summary");
    QTest::newRow("0") << 0 << "veltrane-run: 0 generations of 5 x 5 in ";
    QTest::newRow("1") << 1 << "veltrane-run: 1 generation of 5 x 5 in ";
    QTest::newRow("2") << 2 << "veltrane-run: 2 generations of 5 x 5 in ";
}

void RunnerTest::summaryCountsGenerations()
{
    QFETCH(int, generations);
    QFETCH(QString, summary);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeBytes(dir.filePath("gel.txt"), kLoneGel));
    const Run run = runner({"--generations", QString::number(generations), "--seed", "1", dir.filePath("gel.txt")});
    QCOMPARE(run.code, 0);
    QVERIFY2(run.err.contains(summary.toLocal8Bit()), run.err.constData());
}

void RunnerTest::pictureFormatFromExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow(".png") << "p.png" << QByteArray("png");
    // The extension is matched without regard to case.
    QTest::newRow(".PNG") << "p.PNG" << QByteArray("png");
    QTest::newRow(".jpg") << "p.jpg" << QByteArray("jpeg");
    QTest::newRow(".jpeg") << "p.jpeg" << QByteArray("jpeg");
    QTest::newRow(".bmp") << "p.bmp" << QByteArray("bmp");
}

void RunnerTest::pictureFormatFromExtension()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeBytes(dir.filePath("gel.txt"), kLoneGel));
    const Run run = runner({"--generations", "0", "--picture", dir.filePath(name), dir.filePath("gel.txt")});
    QCOMPARE(run.code, 0);
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QImageReader reader(&file); // the content tells the format, whatever the name says
    QCOMPARE(reader.format(), format);
    const QImage image = reader.read();
    // 660 / 5 gives squares of 132 pixels. The point looked at below is 2 * 132 + 66 = 330 in both
    // directions, the middle of the Q8 cell in the centre.
    QCOMPARE(image.size(), QSize(5 * 132, 5 * 132));
    // Lossless formats give the cells' colours exactly, JPEG close to them.
    const QColor gel = image.pixelColor(2 * 132 + 66, 2 * 132 + 66);
    const QColor expected = Rectangulo::brushFor(8)->color();
    // Adds up the differences of the three colour channels, so the 24 allowed for JPEG is for all
    // of them together.
    QVERIFY2(qAbs(gel.red() - expected.red()) + qAbs(gel.green() - expected.green()) + qAbs(gel.blue() - expected.blue()) <= (format == "jpeg" ? 24 : 0),
             qPrintable(gel.name()));
}

void RunnerTest::anyThreadCountGivesTheSameRun_data()
{
    QTest::addColumn<QString>("threads");
    QTest::newRow("2") << "2";
    QTest::newRow("7") << "7";
    QTest::newRow("more threads than rows") << "100";
    // The empty text makes the test leave --threads out, so the runner uses its own default.
    QTest::newRow("every core") << QString();
}

void RunnerTest::anyThreadCountGivesTheSameRun()
{
    QFETCH(QString, threads);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString lattice = dir.filePath("grow.txt");
    QVERIFY(writeBytes(lattice, growingLattice(70)));
    auto run = [&](const QStringList &threadArgs, const QString &tag) {
        const QString history = dir.filePath(tag + ".csv");
        const Run r = runner(QStringList{"--generations", "150", "--seed", "77", "--output", "-", "--history", history} +
                             threadArgs + QStringList{lattice});
        return std::pair{r, readBytes(history)};
    };
    // The run with one thread is the reference for each row.
    const auto [single, singleHistory] = run({"--threads", "1"}, "one");
    QCOMPARE(single.code, 0);
    // The lattice must have changed; two runs that both did nothing would also agree.
    QVERIFY(single.out != growingLattice(70));
    const auto [many, manyHistory] = run(threads.isEmpty() ? QStringList{} : QStringList{"--threads", threads}, "many");
    QCOMPARE(many.code, 0);
    QCOMPARE(many.out, single.out);
    QCOMPARE(manyHistory, singleHistory);
}

void RunnerTest::refusesALatticeThatCannotFit()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's shadow memory does not fit under an address-space limit");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeBytes(dir.filePath("large.txt"), growingLattice(4000)));
    QVERIFY(writeBytes(dir.filePath("small.txt"), growingLattice(40)));
    // 250 MB of address space: the runner starts and steps a small lattice, but the 4000 x 4000
    // one needs more than 300 MiB for itself.
    auto limited = [&](const QString &lattice) {
        // The shell takes the argument after the script as $0, here the runner, and the remaining
        // ones as $@. exec replaces the shell, so the exit code is the runner's own, and && keeps
        // it from starting without the limit. One thread keeps the stacks of others out of the
        // address space.
        return runner({"-c", "ulimit -v 256000 && exec \"$0\" \"$@\"", QStringLiteral(VELTRANE_RUN), "--threads", "1",
                       "--generations", "2", "--output", dir.filePath("out.txt"), dir.filePath(lattice)},
                      QProcessEnvironment::systemEnvironment(), QStringLiteral("/bin/sh"));
    };
    // The control run: it shows that the limit alone does not stop the runner, so the refusal
    // below is due to the size of the lattice.
    const Run small = limited("small.txt");
    QCOMPARE(small.code, 0);
    // Removed so that the last check can tell whether the refused run wrote the file.
    QVERIFY(QFile::remove(dir.filePath("out.txt")));

    const Run large = limited("large.txt");
    QCOMPARE(large.code, 1);
    // Adding one byte less than a MiB before the shift rounds up: 1048577 bytes count as 2 MiB,
    // and 1048576 as 1.
    const QString needs = QStringLiteral(": a lattice of 4000 x 4000 cells needs %1 MiB of memory, only ")
                              .arg((veltrane::Automaton::bytesFor(4000, 1) + (1 << 20) - 1) >> 20);
    QVERIFY2(large.err.contains(dir.filePath("large.txt").toLocal8Bit() + needs.toLocal8Bit()), large.err.constData());
    QVERIFY(!QFile::exists(dir.filePath("out.txt")));
#endif
}

void RunnerTest::agreesWithTheApplication_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("behaviour");
    QTest::addColumn<int>("generations");

    // An empty file name asks the test to generate a lattice, and "-" makes it skip.
    QTest::newRow("grown 60, behaviour 0") << QString() << quint32(20240521) << 0 << 150;
    // The largest 32-bit seed, which would show a conversion through a signed type on either side.
    QTest::newRow("grown 60, behaviour 1") << QString() << quint32(4294967295u) << 1 << 150;
    const QDir examples(QStringLiteral(VELTRANE_EXAMPLES));
    const QStringList files = examples.entryList({"*.txt"}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        QTest::newRow("no examples") << QString("-") << quint32(0) << 0 << 0;
    // Seeds and behaviours follow the sorted order of the files: the third one, k = 2, runs with
    // seed 1002 and behaviour 0.
    for (int k = 0; k < files.size(); ++k)
        QTest::newRow(qPrintable(files[k])) << examples.filePath(files[k]) << quint32(1000 + k) << k % 2 << 120;
}

void RunnerTest::agreesWithTheApplication()
{
    QFETCH(QString, file);
    QFETCH(quint32, seed);
    QFETCH(int, behaviour);
    QFETCH(int, generations);
    if (file == "-")
        QSKIP("examples/ holds no lattice files");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (file.isEmpty()) {
        file = dir.filePath("grow.txt");
        QVERIFY(writeBytes(file, growingLattice(60)));
    }
    const veltrane::ReadResult read = LatticeFile::read(file, LatticeFile::kMaxAppDimension);
    QVERIFY2(read.ok(), qPrintable(read.error));
    const int n = read.lattice.dimension;

    const Run run = runner({"--generations", QString::number(generations), "--seed", QString::number(seed), "--behaviour",
                            QString::number(behaviour), "--output", dir.filePath("final.txt"), "--history",
                            dir.filePath("h.csv"), file});
    QCOMPARE(run.code, 0);
    const veltrane::ReadResult final = LatticeFile::read(dir.filePath("final.txt"), LatticeFile::kMaxAppDimension);
    QVERIFY2(final.ok(), qPrintable(final.error));
    QCOMPARE(final.lattice.dimension, n);
    QByteArray header;
    const auto rows = csvRows(readBytes(dir.filePath("h.csv")), &header);
    QCOMPARE(header, QByteArray("T,Q0,Q1,Q4,Q5,Q7,Q8"));

    // The window gets the same seed and the same states as the runner, so the two can agree only
    // if they draw random numbers in the same way.
    MainWindow w;
    w.seedRandom(seed);
    w.loadStates(n, std::vector<int>(read.lattice.states.begin(), read.lattice.states.end()));
    QCOMPARE(w.engine().lattice.dimension(), n);
    if (behaviour) {
        // The click has to print the debug message "0"; QtTest fails the test if an announced
        // message does not arrive.
        QTest::ignoreMessage(QtDebugMsg, "0");
        QTest::mouseClick(w.findChild<QPushButton *>("Comportamiento"), Qt::LeftButton);
    }
    // The slot is called by its name, one call per generation. Window and test live in one thread,
    // so each call has finished before the next one starts; an unknown name makes invokeMethod()
    // return false.
    for (int g = 0; g < generations; ++g)
        QVERIFY(QMetaObject::invokeMethod(&w, "evaluar"));

    // What the cell items hold, what the engine holds and what the runner wrote are one lattice.
    const auto cells = cellsByPosition(w, n);
    // Checked before the loop, whose lookup by at() throws for a position without a cell.
    QCOMPARE(int(cells.size()), n * n);
    // Mismatches are counted and compared once at the end, so a broken run reports one number
    // instead of stopping at the first wrong cell.
    int differences = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int expected = final.lattice.at(i, j);
            differences += cells.at({i, j})->getState() != expected;
            differences += w.engine().lattice.state(i, j) != expected;
        }
    }
    QCOMPARE(differences, 0);

    const veltrane::Automaton &a = w.engine();
    QCOMPARE(int(rows.size()), generations);
    QCOMPARE(int(a.historyT.size()), generations);
    // The order has to follow the header checked above, since column c of the file is compared
    // with entry c.
    const veltrane::HistorySeries *columns[] = {&a.historyT,  &a.historyQ0, &a.historyQ1, &a.historyQ4,
                                            &a.historyQ5, &a.historyQ7, &a.historyQ8};
    for (int g = 0; g < generations; ++g) {
        QCOMPARE(int(rows[std::size_t(g)].size()), 7);
        for (std::size_t c = 0; c < 7; ++c)
            QCOMPARE(rows[std::size_t(g)][c], qint64((*columns[c])[std::size_t(g)]));
    }
    // The run grew something, so the comparison is not between two still lattices.
    QVERIFY(rows.empty() || rows.back() != rows.front());
}

// The window consists of widgets and needs a full application object, unlike tests that only start
// processes.
QTEST_MAIN(RunnerTest)
#include "tst_runner.moc"
