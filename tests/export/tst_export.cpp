/*
 * Tests the exports end to end: lattice picture, history table, population plot, numbered frames
 * and films, from the window and from the veltrane-run program. Window tests put an Answers object
 * behind the dialogs, trigger an action, step the automaton by hand and then check the status bar,
 * the folder and the file contents. Runner tests start the program and compare its files with the
 * window's or with an Automaton stepped alongside it. The last tests cover keyboard shortcuts,
 * focus and tool tips. Cases whose outside tools are absent are skipped, not failed.
 */
#include "exporter.h"
#include "filmencoder.h"
#include "latticefile.h"
#include "latticeimage.h"
#include "mainwindow.h"
#include "rectangulo.h"
#include "testfiles.h"

#include <qcustomplot.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <optional>

#include <sys/resource.h>

using namespace veltrane;

namespace {

// An initial point and three sources inside the repellent ring: it grows a network.
std::vector<int> growingStates(int n)
{
    std::vector<int> states(std::size_t(n) * std::size_t(n), 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int s = 0;
            // The border is tested first, so a source that would fall on it is left out. For n =
            // 15 the sources are (2,3), (12,5) and (5,13); for n = 7 they come out at (1,1), (6,2)
            // and (2,6), and only the first lies inside the ring.
            if (i == 0 || j == 0 || i == n - 1 || j == n - 1)
                s = 2;
            else if (i == n / 2 && j == n / 2)
                s = 3;
            else if ((i == n / 6 && j == n / 5) || (i == n - n / 5 && j == n / 3) || (i == n / 3 && j == n - n / 6))
                s = 1;
            // Row by row: cell (i, j) is at i * n + j, the order in which the tests read the
            // vector back.
            states[std::size_t(i * n + j)] = s;
        }
    return states;
}

// Answers the export dialogs as a user would, and counts what was asked.
struct Answers
{
    QString file;
    int cellSize = 0;
    std::optional<RecordingSettings> recording;
    int filesAsked = 0;
    QString lastFilter;
};

ExportChoosers choosersFor(Answers &a)
{
    // The lambdas hold a by reference. A test can therefore install the choosers first and fill in
    // file, cellSize or recording later, but the Answers object must still be alive whenever an
    // export asks.
    ExportChoosers c;
    c.saveFile = [&a](const QString &, const QString &filter) {
        ++a.filesAsked;
        a.lastFilter = filter;
        return a.file;
    };
    c.cellSize = [&a](int, int) { return a.cellSize; };
    c.recording = [&a]() { return a.recording; };
    return c;
}

QAction *action(MainWindow &w, const char *name)
{
    auto *found = w.findChild<QAction *>(QLatin1String(name));
    // QVERIFY cannot be used here, since on failure it returns without a value. qFatal ends the
    // program instead, so callers may use the pointer without checking it.
    if (!found)
        qFatal("no action %s", name);
    return found;
}

QString status(MainWindow &w)
{
    return w.statusBar()->currentMessage();
}

void step(MainWindow &w, int times)
{
    // The slot is called by name and, in the same thread, runs to its end before invokeMethod
    // returns, so neither the step timer nor the event loop is needed. A failed QVERIFY leaves
    // only this function; the calling test goes on, though it is marked as failed.
    for (int k = 0; k < times; ++k)
        QVERIFY(QMetaObject::invokeMethod(&w, "evaluar"));
}

QTimer *stepTimer(MainWindow &w)
{
    // The timer is found by elimination: a direct child of the window that repeats and whose
    // interval is not 1000 ms. A step interval of exactly 1000 ms would make it invisible here,
    // and the callers use the result without a null check.
    for (QTimer *t : w.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        if (t->interval() != 1000 && !t->isSingleShot())
            return t;
    return nullptr;
}

// Whether some pixel of image has colour c (give or take tolerance per channel).
bool hasColour(const QImage &image, QColor c, int tolerance = 0)
{
    // In this format a scan line can be read as an array of QRgb. Alpha is not compared. With
    // tolerance 8, the colour (0,153,0) is matched by (8,145,8) but not by (9,153,0).
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (qAbs(qRed(line[x]) - c.red()) <= tolerance && qAbs(qGreen(line[x]) - c.green()) <= tolerance &&
                qAbs(qBlue(line[x]) - c.blue()) <= tolerance)
                return true;
    }
    return false;
}

QStringList framesIn(const QString &folder)
{
    // Gives names without the folder. Sorting by name is sorting by number because the numbers are
    // padded to six digits. A folder that does not exist gives an empty list, the same as one
    // without frames.
    return QDir(folder).entryList({QStringLiteral("frame-*.png")}, QDir::Files, QDir::Name);
}

// Keeps PATH as it was when the test ends.
struct PathGuard
{
    // PATH is read when the guard is constructed, so the guard must be declared before the test
    // changes PATH.
    QByteArray saved = qgetenv("PATH");
    ~PathGuard() { qputenv("PATH", saved); }
};

// Runs a program to its end; its exit code, or -1.
int run(const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(program, args);
    // A program that does not start, runs longer than two minutes or crashes gives -1, and out is
    // then left untouched. Callers compare with 0 and so need not tell these cases apart.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitCode();
}

} // namespace

// Qt Test runs the private slots as tests, calling a slot ending in _data first to fill the rows
// for the test of that name. The class has no data members, so a test gets nothing from the ones
// before it.
class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void latticePictureShowsWhatTheViewShows_data();
    void latticePictureShowsWhatTheViewShows();
    void latticePictureRefusals_data();
    void latticePictureRefusals();
    void latticePictureOnFullDiskKeepsOldFile();
    void historyIsTheRunnersBytes();
    void plotInEachFormat_data();
    void plotInEachFormat();
    void recordingWritesNumberedFrames_data();
    void recordingWritesNumberedFrames();
    void recordingStopsWhenLatticeRebuilt();
    void recordingRefusesUnusableFolder_data();
    void recordingRefusesUnusableFolder();
    void recordDialogGivesItsSettings_data();
    void recordDialogGivesItsSettings();
    void recordingWithoutFfmpegKeepsFrames();
    void recordingMakesFilm_data();
    void recordingMakesFilm();
    void runnerWritesFrames_data();
    void runnerWritesFrames();
    void runnerMakesFilm();
    void runnerRefusesFrames_data();
    void runnerRefusesFrames();
    void shortcutsReachTheirActions_data();
    void shortcutsReachTheirActions();
    void spaceInDimensionFieldIsText();
    void spaceOnFocusedButtonPressesIt();
    void everyControlHasToolTip();
};

void TestExport::latticePictureShowsWhatTheViewShows_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("cellSize");
    QTest::newRow("n=7, 3 px") << 7 << 3;
    QTest::newRow("n=12, fitted") << 12 << fittedCellSize(12);
    QTest::newRow("n=37, 1 px") << 37 << 1;
}

// Every cell of the picture has the colour the window's view shows at that cell's centre, after
// a run and a painted cell, and the export changes nothing of the lattice.
void TestExport::latticePictureShowsWhatTheViewShows()
{
    QFETCH(int, n);
    QFETCH(int, cellSize);
    QTemporaryDir dir;
    MainWindow w;
    Answers answers;
    w.setExportChoosers(choosersFor(answers));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.seedRandom(5);
    w.loadStates(n, growingStates(n));
    step(w, n);
    // A source painted with the mouse after the run.
    auto *view = w.findChild<QGraphicsView *>("graphicsView");
    w.findChild<QComboBox *>("stateBox")->setCurrentIndex(1);
    QTest::mouseClick(w.findChild<QPushButton *>("colorButton"), Qt::LeftButton);
    // The division is between ints and drops the remainder, as the scene's cell side must match:
    // for n = 37 a cell is 17 units and the lattice covers 629 of the 660.
    const double side = 660 / n;
    // Scene x runs along the columns and y along the rows, so the point at 1.5 and 2.5 sides is
    // the centre of column 1, row 2. That is why the check below reads state(2, 1).
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(QPointF(1.5 * side, 2.5 * side)));
    QCOMPARE(w.engine().lattice.state(2, 1), 1);
    // Taken after the painting and before the export, so that any difference found later can only
    // come from the export.
    std::vector<int> before;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            before.push_back(w.engine().lattice.state(i, j));

    answers.cellSize = cellSize;
    answers.file = dir.filePath("lattice"); // no suffix: .png is added
    action(w, "actionExportLattice")->trigger();
    const QString path = dir.filePath("lattice.png");
    QVERIFY2(status(w).contains(QDir::toNativeSeparators(path)), qPrintable(status(w)));

    const QImage picture(path);
    QCOMPARE(picture.size(), QSize(n * cellSize, n * cellSize));
    const QImage shown = view->viewport()->grab().toImage();
    int k = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j, ++k) {
            // Sampling the view at cell centres keeps clear of the edges, where rounding in the
            // view's transform could pick the neighbouring cell.
            const QPoint centre = view->mapFromScene(QPointF((j + 0.5) * side, (i + 0.5) * side));
            const QRgb want = shown.pixel(centre);
            const QRgb got = picture.pixel(j * cellSize + cellSize / 2, i * cellSize + cellSize / 2);
            if (got != want)
                QFAIL(qPrintable(QString("cell %1,%2: picture %3, view %4").arg(i).arg(j).arg(got, 0, 16).arg(want, 0, 16)));
            // Every pixel of the cell's square, not only its centre.
            QCOMPARE(picture.pixel(j * cellSize, i * cellSize), got);
            // Together with the corner above, this spans the square. For 3-pixel cells, column 2
            // covers x = 6 to 8: the corners are read at 6 and 8, the centre at 7. With 1-pixel
            // cells all three are the same pixel.
            QCOMPARE(picture.pixel(j * cellSize + cellSize - 1, i * cellSize + cellSize - 1), got);
            QCOMPARE(w.engine().lattice.state(i, j), before[std::size_t(k)]);
        }
}

void TestExport::latticePictureRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("cellSize");
    QTest::addColumn<QString>("reason");
    QTest::newRow("parent is a file") << "file.txt/lattice.png" << 4 << "Not a directory";
    QTest::newRow("no such folder") << "missing/lattice.png" << 4 << "lattice.png";
    QTest::newRow("not a png name") << "lattice.jpg" << 4 << "not a .png name";
    // The cell size itself equals the largest allowed side; with the lattice of side 8 used below,
    // the picture would be eight times too wide.
    QTest::newRow("too large") << "lattice.png" << kMaxPictureSide << "wider than";
    QTest::newRow("read-only folder") << "readonly/lattice.png" << 4 << "Permission denied";
}

// A refused export says why in the status bar and leaves no file under the chosen name.
void TestExport::latticePictureRefusals()
{
    QFETCH(QString, name);
    QFETCH(int, cellSize);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath("file.txt"), "x"));
    const bool readOnly = name.startsWith("readonly/");
    if (readOnly) {
        QVERIFY(QDir(dir.path()).mkdir("readonly"));
        // Owner may list and enter the folder but not create files in it.
        QVERIFY(QFile::setPermissions(dir.filePath("readonly"), QFile::ReadOwner | QFile::ExeOwner));
    }
    MainWindow w;
    Answers answers;
    w.setExportChoosers(choosersFor(answers));
    w.loadStates(8, growingStates(8));
    answers.cellSize = cellSize;
    answers.file = dir.filePath(name);
    {
        // Root writes into a read-only folder: that case runs as nobody.
        std::optional<AsUnprivileged> user;
        // The enclosing block limits the life of the AsUnprivileged object to this one export, so
        // the checks after it are made once the object is gone.
        if (readOnly) {
            user.emplace(dir.path());
            QVERIFY(user->ok());
        }
        action(w, "actionExportLattice")->trigger();
    }
    QVERIFY2(status(w).startsWith("Lattice picture not saved"), qPrintable(status(w)));
    QVERIFY2(status(w).contains(reason), qPrintable(status(w)));
    QVERIFY(!QFileInfo::exists(answers.file));
    // Hidden files are listed too, so a temporary left behind by the refused export would show up
    // here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), {"file.txt"});
    if (readOnly)
        QVERIFY(QDir(dir.filePath("readonly")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QCOMPARE(w.engine().lattice.state(4, 4), 3);
}

// With the file size limited, the picture cannot be written: the old file under the chosen name
// stays as it was and no temporary is left beside it.
void TestExport::latticePictureOnFullDiskKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lattice.png");
    QVERIFY(writeBytes(path, "old picture"));
    MainWindow w;
    Answers answers;
    w.setExportChoosers(choosersFor(answers));
    // Random cells do not compress: the picture takes far more than the limit.
    std::vector<int> states(660 * 660);
    // A fixed start value gives the same cells in each run. The arithmetic is unsigned so that it
    // wraps around without undefined behaviour, and the state comes from the upper bits because
    // the low bits of such a generator repeat after short periods. The states run from 0 to 8.
    quint32 x = 12345;
    for (int &s : states) {
        x = x * 1103515245u + 12345u;
        s = int((x >> 16) % 9);
    }
    w.loadStates(660, states);
    answers.cellSize = 2;
    answers.file = path;

    rlimit old{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    // By default SIGXFSZ kills the process that writes past the limit. Ignored, it lets the write
    // fail with EFBIG, which is the "File too large" expected in the status bar.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 64 * 1024;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    action(w, "actionExportLattice")->trigger();
    // Limit and handler are put back before the first check on the result: a failing QVERIFY
    // returns at once and would leave the 64 KiB limit on all later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY2(status(w).startsWith("Lattice picture not saved"), qPrintable(status(w)));
    QVERIFY2(status(w).contains("File too large"), qPrintable(status(w)));
    QCOMPARE(readBytes(path), QByteArray("old picture"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), {"lattice.png"});
}

// The window's history file and the runner's, for the same lattice, seed and generations.
void TestExport::historyIsTheRunnersBytes()
{
#ifndef VELTRANE_RUN
    QSKIP("veltrane-run is not built");
#else
    const int n = 40, generations = 150;
    const quint32 seed = 2024;
    QTemporaryDir dir;
    const std::vector<int> states = growingStates(n);
    const QString lattice = dir.filePath("grow.txt");
    QVERIFY(writeBytes(lattice, LatticeFile::format(n, [&](int i, int j) { return states[std::size_t(i * n + j)]; })));
    // The runner gets the lattice as a file and the window gets the same vector directly, so both
    // start from identical cells.
    QCOMPARE(run(VELTRANE_RUN, {"--seed", QString::number(seed), "--generations", QString::number(generations),
                                "--history", dir.filePath("runner.csv"), lattice}),
             0);

    MainWindow w;
    Answers answers;
    w.setExportChoosers(choosersFor(answers));
    w.loadStates(n, states);
    // Seeded after loading and right before the first step, so that the random numbers of the run
    // start from the seed, as the comparison with the runner requires.
    w.seedRandom(seed);
    step(w, generations);
    answers.file = dir.filePath("window"); // .csv is added
    action(w, "actionExportHistory")->trigger();
    QVERIFY2(status(w).contains("150 generations"), qPrintable(status(w)));
    const QByteArray window = readBytes(dir.filePath("window.csv"));
    const QByteArray runner = readBytes(dir.filePath("runner.csv"));
    // One heading line and one line per generation: 151 line ends for 150 generations.
    QCOMPARE(window.count('\n'), generations + 1);
    QCOMPARE(window, runner);
    // The run really grew something: not a file of zeros.
    QVERIFY(window.contains(",1,"));
#endif
}

void TestExport::plotInEachFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << "plot.png";
    QTest::newRow("pdf") << "plot.pdf";
    // The upper-case suffix checks that the format is chosen without regard to case. The test
    // below treats any name that is not .png or .pdf as SVG, so this row reaches that branch.
    QTest::newRow("svg") << "plot.SVG";
}

// Each format read back shows the green curve of the Q5 count at the plot's size.
void TestExport::plotInEachFormat()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    MainWindow w;
    Answers answers;
    w.setExportChoosers(choosersFor(answers));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.seedRandom(9);
    w.loadStates(40, growingStates(40));
    step(w, 80);
    answers.file = dir.filePath(name);
    action(w, "actionExportPlot")->trigger();
    QVERIFY2(status(w).startsWith("Population plot saved to"), qPrintable(status(w)));
    QVERIFY(answers.lastFilter.contains("*.pdf") && answers.lastFilter.contains("*.svg"));

    // The widget's size on screen is the size expected of all three formats, so it is read once
    // the window has been shown and laid out.
    const QSize size = w.findChild<QCustomPlot *>("graphicWidget")->size();
    const QColor q5(0, 153, 0);
    QImage image;
    const QByteArray bytes = readBytes(answers.file);
    if (name.endsWith(".png")) {
        QVERIFY(image.loadFromData(bytes, "png"));
        QCOMPARE(image.size(), size);
    } else if (name.endsWith(".pdf")) {
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        if (pdftoppm.isEmpty())
            QSKIP("pdftoppm (poppler-utils) is not installed: the PDF is not drawn");
        // A PDF point is 1/72 inch, so at 72 dpi one point becomes one pixel and the page can be
        // compared with the widget's size. Rounding may still add or drop a pixel, hence the
        // tolerance of one below.
        QCOMPARE(run(pdftoppm, {"-png", "-r", "72", "-singlefile", answers.file, dir.filePath("page")}), 0);
        QVERIFY(image.load(dir.filePath("page.png")));
        QVERIFY(qAbs(image.width() - size.width()) <= 1 && qAbs(image.height() - size.height()) <= 1);
    } else {
        QSvgRenderer svg(bytes);
        QVERIFY(svg.isValid());
        QCOMPARE(svg.viewBoxF(), QRectF(QPointF(0, 0), QSizeF(size)));
        image = QImage(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        // The painter ends with this block, before the image is searched for colours.
        QPainter painter(&image);
        svg.render(&painter);
    }
    // A small tolerance per channel allows for smoothed edges and for the rounding of colours on
    // the way through PDF or SVG.
    QVERIFY(hasColour(image, q5, 8));
    // The axis labels are drawn: the picture is not only a curve.
    QVERIFY(hasColour(image, Qt::black, 40));
}

void TestExport::recordingWritesNumberedFrames_data()
{
    QTest::addColumn<int>("every");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("frames");
    // The expected count is 1 + steps / every in whole numbers, the 1 being the lattice at the
    // start: 10 steps with k = 3 give 1 + 3 = 4 frames, and 3 steps with k = 5 give just the
    // first.
    QTest::newRow("every generation") << 1 << 6 << 7;
    QTest::newRow("every 3 of 10") << 3 << 10 << 4;
    QTest::newRow("every 4 of 12") << 4 << 12 << 4;
    QTest::newRow("fewer steps than k") << 5 << 3 << 1;
}

// From the start to the stop: the lattice at the start and every k generations after it, numbered
// from 0, each frame the lattice of its generation.
void TestExport::recordingWritesNumberedFrames()
{
    QFETCH(int, every);
    QFETCH(int, steps);
    QFETCH(int, frames);
    QTemporaryDir dir;
    MainWindow w;
    Answers answers;
    w.setExportChoosers(choosersFor(answers));
    w.seedRandom(3);
    const int n = 30;
    w.loadStates(n, growingStates(n));
    step(w, 2); // generations before the recording do not count
    answers.recording = RecordingSettings{dir.path(), every, Film::None};
    QAction *record = action(w, "actionRecord");
    record->trigger();
    QVERIFY(record->isChecked());
    QVERIFY2(status(w).contains("from the next start"), qPrintable(status(w)));
    step(w, 1); // armed, not started: no frame yet
    QVERIFY(framesIn(dir.path()).isEmpty());

    QTest::mouseClick(w.findChild<QPushButton *>("StartButton"), Qt::LeftButton);
    // Taken after the click but before any step: no event loop runs in between, so the timer has
    // not advanced the lattice and this is what frame 0 must show.
    std::vector<QImage> expected{latticeImage(w.engine().lattice, fittedCellSize(n))};
    for (int s = 1; s <= steps; ++s) {
        step(w, 1);
        // Steps count from the start of the recording, not from the loading of the lattice. Three
        // steps have already passed by then, so with k = 4 the frames fall 4, 8 and 12 steps after
        // the start, which is 7, 11 and 15 steps after loading.
        if (s % every == 0)
            expected.push_back(latticeImage(w.engine().lattice, fittedCellSize(n)));
    }
    QTest::mouseClick(w.findChild<QPushButton *>("StopButton"), Qt::LeftButton);
    QVERIFY(!record->isChecked());
    QVERIFY2(status(w).contains(QString("%1 picture").arg(frames)), qPrintable(status(w)));
    // Any k steps in a row cross a multiple of k, so a recording that had not stopped would add at
    // least one frame here.
    step(w, every); // after the stop nothing more is recorded

    QStringList want;
    // The number is padded with zeros to six digits: frame 3 is frame-000003.png. Comparing the
    // whole list also rules out gaps and extra frames.
    for (int k = 0; k < frames; ++k)
        want << QString("frame-%1.png").arg(k, 6, 10, QChar('0'));
    QCOMPARE(framesIn(dir.path()), want);
    QCOMPARE(int(expected.size()), frames);
    for (int k = 0; k < frames; ++k) {
        const QImage frame(dir.filePath(want[k]));
        // QImage treats images of different formats as unequal even when their pixels match, and a
        // PNG may load in another format than it was drawn in, so both sides are converted first.
        QCOMPARE(frame.convertToFormat(QImage::Format_RGB32), expected[std::size_t(k)].convertToFormat(QImage::Format_RGB32));
    }
    QVERIFY2(expected.front() != expected.back() || frames == 1, "the lattice grew between the frames");
}

// A rebuild ends the recording: the frames so far stay, no later generation adds one, and the
// next start does not resume it.
void TestExport::recordingStopsWhenLatticeRebuilt()
{
    QTemporaryDir dir;
    MainWindow w;
    Answers answers;
    w.setExportChoosers(choosersFor(answers));
    w.loadStates(20, growingStates(20));
    answers.recording = RecordingSettings{dir.path(), 2, Film::None};
    QTest::mouseClick(w.findChild<QPushButton *>("StartButton"), Qt::LeftButton);
    action(w, "actionRecord")->trigger(); // while running: records at once
    step(w, 4);
    // The lattice at the moment of recording, then after steps 2 and 4.
    QCOMPARE(framesIn(dir.path()).size(), 3);

    w.findChild<QLineEdit *>("dimensionText")->setText("12");
    // The button rebuilds the lattice with side 12, which must also stop the timer and release the
    // record action.
    QTest::mouseClick(w.findChild<QPushButton *>("dimButton"), Qt::LeftButton);
    QCOMPARE(w.engine().lattice.dimension(), 12);
    QVERIFY(!action(w, "actionRecord")->isChecked());
    QVERIFY(!stepTimer(w)->isActive());
    QTest::mouseClick(w.findChild<QPushButton *>("StartButton"), Qt::LeftButton);
    // Enough steps for new frames with k = 2 if the next start had resumed the recording.
    step(w, 4);
    QTest::mouseClick(w.findChild<QPushButton *>("StopButton"), Qt::LeftButton);
    QCOMPARE(framesIn(dir.path()).size(), 3);
    // The count alone would not notice an old frame being overwritten. The width still belongs to
    // the lattice of side 20, not to the new one of side 12.
    const QImage last(dir.filePath("frame-000002.png"));
    QCOMPARE(last.width(), 20 * fittedCellSize(20));
}

void TestExport::recordingRefusesUnusableFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("asUser");
    QTest::newRow("missing") << "missing" << "no such folder" << false;
    QTest::newRow("none chosen") << "" << "no folder chosen" << false;
    QTest::newRow("a file") << "file.txt" << "not a folder" << false;
    QTest::newRow("read-only") << "readonly" << "cannot write there" << true;
}

void TestExport::recordingRefusesUnusableFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    QFETCH(bool, asUser);
    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath("file.txt"), "x"));
    QVERIFY(QDir(dir.path()).mkdir("readonly"));
    QVERIFY(QFile::setPermissions(dir.filePath("readonly"), QFile::ReadOwner | QFile::ExeOwner));
    MainWindow w;
    Answers answers;
    w.setExportChoosers(choosersFor(answers));
    // The empty name must be passed on as it is: joined to the temporary folder it would name that
    // folder, which exists and can be written to.
    const QString chosen = folder.isEmpty() ? QString() : dir.filePath(folder);
    answers.recording = RecordingSettings{chosen, 1, Film::None};
    QAction *record = action(w, "actionRecord");
    // Root writes into a read-only folder: that case runs as nobody.
    std::optional<AsUnprivileged> user;
    if (asUser) {
        user.emplace(dir.path());
        QVERIFY(user->ok());
    }
    record->trigger();
    QVERIFY(!record->isChecked());
    QVERIFY2(status(w).startsWith("Recording not started"), qPrintable(status(w)));
    QVERIFY2(status(w).contains(reason), qPrintable(status(w)));
    // A full start, steps and stop follow the refusal, to show that no recording was left armed
    // behind the unchecked action.
    QTest::mouseClick(w.findChild<QPushButton *>("StartButton"), Qt::LeftButton);
    step(w, 2);
    QTest::mouseClick(w.findChild<QPushButton *>("StopButton"), Qt::LeftButton);
    // The unprivileged user is given up before the folders are read and the permissions changed
    // back.
    user.reset();
    QVERIFY(framesIn(chosen.isEmpty() ? dir.path() : chosen).isEmpty());
    // The owner gets write permission again, so the temporary folder can be cleaned up in the
    // usual way.
    QFile::setPermissions(dir.filePath("readonly"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestExport::recordDialogGivesItsSettings_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("film");
    // The choice is the position in the film box, and the film is the file name that must follow
    // from it; frames only means no film path at all.
    QTest::newRow("mp4") << 0 << "recording.mp4";
    QTest::newRow("gif") << 1 << "recording.gif";
    QTest::newRow("frames only") << 2 << "";
}

// What the dialog shows is what the recording gets: folder, k and the film's file.
void TestExport::recordDialogGivesItsSettings()
{
    QFETCH(int, choice);
    QFETCH(QString, film);
    RecordDialog dialog;
    // The blanks around the path must not reach the settings.
    dialog.findChild<QLineEdit *>("folderEdit")->setText("  /some/where  ");
    dialog.findChild<QSpinBox *>("everyBox")->setValue(25);
    auto *box = dialog.findChild<QComboBox *>("filmBox");
    box->setCurrentIndex(choice);
    const RecordingSettings s = dialog.settings();
    QCOMPARE(s.folder, QString("/some/where"));
    QCOMPARE(s.every, 25);
    QCOMPARE(QFileInfo(s.filmPath()).fileName(), film);
    // Each film entry names its file in the box, so the text shown and the file written cannot
    // drift apart. The frames-only row is left out, as any text contains an empty name.
    if (!film.isEmpty())
        QVERIFY2(box->currentText().contains(film), qPrintable(box->currentText()));
    QCOMPARE(dialog.findChild<QSpinBox *>("everyBox")->suffix(), QString(" generations"));
}

// Without ffmpeg on PATH the frames stay and the status bar says why there is no film.
void TestExport::recordingWithoutFfmpegKeepsFrames()
{
    // Declared first and so destroyed last: PATH comes back even when a check fails and the test
    // returns early.
    PathGuard path;
    QTemporaryDir empty;
    // An empty folder as the whole PATH hides an installed ffmpeg, so the test gives the same
    // result on any machine.
    qputenv("PATH", empty.path().toLocal8Bit());
    QVERIFY(FilmEncoder::ffmpeg().isEmpty());

    QTemporaryDir dir;
    MainWindow w;
    Answers answers;
    w.setExportChoosers(choosersFor(answers));
    w.loadStates(10, growingStates(10));
    answers.recording = RecordingSettings{dir.path(), 1, Film::Mp4};
    action(w, "actionRecord")->trigger();
    QTest::mouseClick(w.findChild<QPushButton *>("StartButton"), Qt::LeftButton);
    step(w, 3);
    QTest::mouseClick(w.findChild<QPushButton *>("StopButton"), Qt::LeftButton);
    QVERIFY2(status(w).contains("ffmpeg is not installed"), qPrintable(status(w)));
    // The frame at the start and one for each of the three steps.
    QVERIFY2(status(w).contains("4 pictures"), qPrintable(status(w)));
    QCOMPARE(framesIn(dir.path()).size(), 4);
    QVERIFY(!QFileInfo::exists(dir.filePath("recording.mp4")));
}

void TestExport::recordingMakesFilm_data()
{
    // The enum travels as an int, so it needs no metatype declaration; the test casts it back to
    // Film.
    QTest::addColumn<int>("film");
    QTest::addColumn<QString>("name");
    QTest::newRow("mp4") << int(Film::Mp4) << "recording.mp4";
    QTest::newRow("gif") << int(Film::Gif) << "recording.gif";
}

// With ffmpeg, the stop makes a film of exactly the recorded frames (older frames with higher
// numbers in the folder are not taken), reports its progress and leaves no temporary behind.
void TestExport::recordingMakesFilm()
{
    QFETCH(int, film);
    QFETCH(QString, name);
    if (FilmEncoder::ffmpeg().isEmpty())
        QSKIP("ffmpeg is not installed");
    QTemporaryDir dir;
    // A frame left from an earlier, longer recording.
    QVERIFY(QImage(14, 14, QImage::Format_RGB32).save(dir.filePath("frame-000009.png")));
    MainWindow w;
    Answers answers;
    w.setExportChoosers(choosersFor(answers));
    w.seedRandom(1);
    w.loadStates(15, growingStates(15)); // 44 pixels per cell: an even side
    answers.recording = RecordingSettings{dir.path(), 1, Film(film)};
    QStringList messages;
    // Each message replaces the one before it in the status bar, so progress is collected as it
    // appears. Reading the bar at the end would show only the last message.
    connect(w.statusBar(), &QStatusBar::messageChanged, this, [&messages](const QString &m) { messages << m; });
    action(w, "actionRecord")->trigger();
    QTest::mouseClick(w.findChild<QPushButton *>("StartButton"), Qt::LeftButton);
    step(w, 5);
    QTest::mouseClick(w.findChild<QPushButton *>("StopButton"), Qt::LeftButton);
    QVERIFY2(status(w).contains("making the film"), qPrintable(status(w)));
    // The film is made while the event loop runs, and this macro keeps it running. Waiting for
    // either outcome ends a failed film at once instead of after the full minute; the next check
    // then tells the two apart.
    QTRY_VERIFY_WITH_TIMEOUT(status(w).contains("film saved to") || status(w).contains("no film"), 60000);
    QVERIFY2(status(w).contains("film saved to"), qPrintable(status(w)));
    QVERIFY(!messages.filter("Making the film: frame").isEmpty());

    const QByteArray bytes = readBytes(dir.filePath(name));
    // A GIF starts with its signature, while an MP4 starts with a four-byte box length followed by
    // the box type, so "ftyp" is looked for from byte 4.
    if (Film(film) == Film::Gif)
        QVERIFY(bytes.startsWith("GIF89a"));
    else
        QCOMPARE(bytes.mid(4, 4), QByteArray("ftyp"));
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    if (!ffprobe.isEmpty()) {
        QByteArray out;
        QCOMPARE(run(ffprobe, {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                               "stream=nb_read_frames,width,height", "-of", "csv=p=0", dir.filePath(name)},
                     &out),
                 0);
        // 15 cells of 44 pixels make 660, and the start plus five steps make 6 frames. The new
        // frames are numbered 0 to 5, so taking in the old frame 9 would raise the count.
        QCOMPARE(out.trimmed(), QByteArray("660,660,6"));
    }
    const QStringList hidden = QDir(dir.path()).entryList({".*"}, QDir::Files | QDir::Hidden);
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(' ')));
}

void TestExport::runnerWritesFrames_data()
{
    QTest::addColumn<int>("generations");
    QTest::addColumn<QString>("every");
    // The step is text so that an empty one can stand for leaving out --every. The last column
    // lists the generations that get a frame: 0 and the multiples of K up to the length of the
    // run.
    QTest::addColumn<QList<int>>("at");
    QTest::newRow("every 3 of 10") << 10 << "3" << QList<int>{0, 3, 6, 9};
    QTest::newRow("every 3 of 9") << 9 << "3" << QList<int>{0, 3, 6, 9};
    QTest::newRow("default: every one") << 4 << "" << QList<int>{0, 1, 2, 3, 4};
    QTest::newRow("no generations") << 0 << "5" << QList<int>{0};
    QTest::newRow("k beyond the run") << 4 << "100" << QList<int>{0};
}

// The runner's frames are numbered from 0, one at the start and one every K generations, each the
// lattice of its generation; the last one is the runner's own final picture.
void TestExport::runnerWritesFrames()
{
#ifndef VELTRANE_RUN
    QSKIP("veltrane-run is not built");
#else
    QFETCH(int, generations);
    QFETCH(QString, every);
    QFETCH(QList<int>, at);
    const int n = 22;
    const quint32 seed = 77;
    QTemporaryDir dir;
    const std::vector<int> states = growingStates(n);
    const QString lattice = dir.filePath("grow.txt");
    QVERIFY(writeBytes(lattice, LatticeFile::format(n, [&](int i, int j) { return states[std::size_t(i * n + j)]; })));
    // Neither frames nor frames/new exists yet, so the runner has to create both levels.
    QStringList args = {"--seed", QString::number(seed), "--generations", QString::number(generations),
                        "--frames", dir.filePath("frames/new"), "--picture", dir.filePath("final.png"), lattice};
    if (!every.isEmpty())
        args << "--every" << every;
    QCOMPARE(run(VELTRANE_RUN, args), 0);

    // A second automaton with the same cells and seed is stepped here, so each frame is compared
    // with a lattice computed independently of the runner's files.
    Automaton automaton;
    automaton.rebuild(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            automaton.lattice.setState(i, j, states[std::size_t(i * n + j)]);
    automaton.random.setSeed(seed);
    const QString folder = dir.filePath("frames/new");
    QStringList want;
    for (int k = 0; k < at.size(); ++k)
        want << QString("frame-%1.png").arg(k, 6, 10, QChar('0'));
    QCOMPARE(framesIn(folder), want);
    int generation = 0;
    for (int k = 0; k < at.size(); ++k) {
        // The counter carries on from one frame to the next, so only the generations in between
        // are computed: for frames at 0, 3, 6 and 9, three steps before each frame after the
        // first.
        for (; generation < at[k]; ++generation)
            automaton.advance(0);
        const QImage frame = QImage(QDir(folder).filePath(want[k])).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(frame, latticeImage(automaton.lattice, fittedCellSize(n)).convertToFormat(QImage::Format_RGB32));
    }
    // The last frame equals the final picture only if K divides the run: it does for every 3 of 9,
    // but with 3 of 10 the picture is one generation further on.
    if (at.back() == generations)
        QCOMPARE(QImage(QDir(folder).filePath(want.back())).convertToFormat(QImage::Format_RGB32),
                 QImage(dir.filePath("final.png")).convertToFormat(QImage::Format_RGB32));
#endif
}

// --film makes a film of exactly the run's frames, committed with the other outputs.
void TestExport::runnerMakesFilm()
{
#ifndef VELTRANE_RUN
    QSKIP("veltrane-run is not built");
#else
    if (FilmEncoder::ffmpeg().isEmpty())
        QSKIP("ffmpeg is not installed");
    QTemporaryDir dir;
    const std::vector<int> states = growingStates(15);
    QVERIFY(writeBytes(dir.filePath("grow.txt"),
                       LatticeFile::format(15, [&](int i, int j) { return states[std::size_t(i * 15 + j)]; })));
    QCOMPARE(run(VELTRANE_RUN, {"--seed", "4", "--generations", "12", "--frames", dir.filePath("f"), "--every", "4",
                                "--film", dir.filePath("run.mp4"), dir.filePath("grow.txt")}),
             0);
    // Generations 0, 4, 8 and 12.
    QCOMPARE(framesIn(dir.filePath("f")).size(), 4);
    const QByteArray bytes = readBytes(dir.filePath("run.mp4"));
    QCOMPARE(bytes.mid(4, 4), QByteArray("ftyp"));
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    if (ffprobe.isEmpty())
        QSKIP("ffprobe is not installed: the film's frames are not counted");
    QByteArray out;
    QCOMPARE(run(ffprobe, {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                           "stream=nb_read_frames", "-of", "csv=p=0", dir.filePath("run.mp4")},
                 &out),
             0);
    QCOMPARE(out.trimmed(), QByteArray("4"));
    // Folders are not listed, so f does not appear, but hidden files are: nothing may remain
    // besides the input and the film.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"grow.txt", "run.mp4"}));
#endif
}

void TestExport::runnerRefusesFrames_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("withoutFfmpeg");
    // In these rows the exit code is 2 when the options themselves are wrong or do not fit
    // together, and 1 when they are well formed but the folder or ffmpeg cannot be used.
    QTest::newRow("every 0") << QStringList{"--frames", "f", "--every", "0"} << 2 << "--every '0'" << false;
    QTest::newRow("every not a number") << QStringList{"--frames", "f", "--every", "x"} << 2 << "--every 'x'" << false;
    QTest::newRow("every alone") << QStringList{"--every", "2"} << 2 << "--every needs --frames" << false;
    QTest::newRow("frames to stdout") << QStringList{"--frames", "-"} << 2 << "--frames needs a folder" << false;
    QTest::newRow("frames is a file") << QStringList{"--frames", "lattice.txt"} << 1 << "not a folder" << false;
    QTest::newRow("under a file") << QStringList{"--frames", "lattice.txt/f"} << 1 << "--frames" << false;
    QTest::newRow("film alone") << QStringList{"--film", "f.mp4"} << 2 << "--film needs --frames" << false;
    QTest::newRow("film of another kind") << QStringList{"--frames", "f", "--film", "f.avi"} << 2 << ".mp4 or .gif"
                                          << false;
    // The name ends in .gif so that it is accepted as a film and the clash with the history file
    // is what gets reported.
    QTest::newRow("film is the history") << QStringList{"--frames", "f", "--film", "history.csv.gif", "--history",
                                                        "history.csv.gif"}
                                         << 2 << "name the same file" << false;
    QTest::newRow("no ffmpeg") << QStringList{"--frames", "f", "--film", "f.mp4"} << 1 << "ffmpeg is not installed"
                               << true;
}

// A refused frames folder ends the run before anything is written, the other outputs included.
void TestExport::runnerRefusesFrames()
{
#ifndef VELTRANE_RUN
    QSKIP("veltrane-run is not built");
#else
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, said);
    QFETCH(bool, withoutFfmpeg);
    QTemporaryDir dir;
    // The smallest useful lattice: a ring of 2 around a single 0.
    QVERIFY(writeBytes(dir.filePath("lattice.txt"), "222\n202\n222\n"));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    if (withoutFfmpeg) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // PATH is changed for the child process only, so no PathGuard is needed here.
        env.insert("PATH", dir.filePath("nothing-here"));
        p.setProcessEnvironment(env);
    }
    // Each run asks for a history file as well, which makes the last check cover another output
    // besides the frames. The row that already names one keeps its own.
    if (!args.contains("--history"))
        args << "--history" << "history.csv";
    p.start(VELTRANE_RUN, args + QStringList{"lattice.txt"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), code);
    QVERIFY2(p.readAllStandardError().contains(said.toLocal8Bit()), qPrintable(said));
    // Folders are listed here too, so even an empty frames folder created before the refusal would
    // fail the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), {"lattice.txt"});
#endif
}

void TestExport::shortcutsReachTheirActions_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("effect");
    QTest::newRow("open") << "Ctrl+O" << "open";
    QTest::newRow("save") << "Ctrl+S" << "save";
    QTest::newRow("start, stop") << "Space" << "run";
    QTest::newRow("zoom in") << "Ctrl++" << "in";
    QTest::newRow("zoom in, unshifted") << "Ctrl+=" << "in";
    QTest::newRow("zoom out") << "Ctrl+-" << "out";
    QTest::newRow("fit") << "Ctrl+0" << "fit";
}

// The keys, pressed in the window, do what the controls they stand for do.
void TestExport::shortcutsReachTheirActions()
{
    QFETCH(QString, keys);
    QFETCH(QString, effect);
    MainWindow w;
    int opened = 0, saved = 0;
    w.setFileChoosers([&opened] { ++opened; return QString(); }, [&saved] { ++saved; return QString(); });
    w.show();
    // Shortcuts are delivered only to the active window, so being shown is not enough.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *view = w.findChild<QGraphicsView *>("graphicsView");
    const QTransform fitted = view->transform();
    const QKeySequence sequence(keys);

    if (effect == "run") {
        // The same key must start the automaton and, pressed again, stop it.
        QTest::keySequence(&w, sequence);
        QVERIFY(stepTimer(w)->isActive());
        QTest::keySequence(&w, sequence);
        QVERIFY(!stepTimer(w)->isActive());
        return;
    }
    // The view is already fitted when shown. It is zoomed away first, since otherwise the key
    // could do nothing and the comparison would still hold.
    if (effect == "fit") {
        QTest::mouseClick(w.findChild<QPushButton *>("vola"), Qt::LeftButton);
        QTest::mouseClick(w.findChild<QPushButton *>("vola"), Qt::LeftButton);
        QVERIFY(view->transform() != fitted);
    }
    QTest::keySequence(&w, sequence);
    if (effect == "open")
        QCOMPARE(opened, 1);
    else if (effect == "save")
        QCOMPARE(saved, 1);
    else if (effect == "in")
        QCOMPARE(view->transform().m11(), fitted.m11() * 1.5);
    else if (effect == "out")
        QCOMPARE(view->transform().m11(), fitted.m11() * (2.0 / 3.0));
    else
        QCOMPARE(view->transform(), fitted);
    // The keys that zoom must not open a file dialog, and opening must not also save, or the other
    // way round.
    QCOMPARE(opened + saved, effect == "open" || effect == "save" ? 1 : 0);
}

// Space typed into the dimension field is text, not a start of the automaton.
void TestExport::spaceInDimensionFieldIsText()
{
    MainWindow w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto *field = w.findChild<QLineEdit *>("dimensionText");
    field->setFocus();
    // The blank in the middle is the key that would start the automaton if the window took it
    // before the field did.
    QTest::keyClicks(field, "1 2");
    QCOMPARE(field->text(), QString("1 2"));
    QVERIFY(!stepTimer(w)->isActive());
}

// Space on a button that the keyboard moved to presses that button, as everywhere else; after a
// click on the start button, Space stops the automaton.
void TestExport::spaceOnFocusedButtonPressesIt()
{
    MainWindow w;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.findChild<QLineEdit *>("dimensionText")->setText("9");
    auto *button = w.findChild<QPushButton *>("dimButton");
    // Focus is given as the Tab key would give it, because the window may treat a button reached
    // by keyboard differently from one that was clicked.
    button->setFocus(Qt::TabFocusReason);
    QVERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(w.engine().lattice.dimension(), 9);
    QVERIFY(!stepTimer(w)->isActive());
    auto *start = w.findChild<QPushButton *>("StartButton");
    QTest::mouseClick(start, Qt::LeftButton);
    QVERIFY(stepTimer(w)->isActive());
    QVERIFY(start->hasFocus());
    QTest::keyClick(start, Qt::Key_Space);
    QVERIFY(!stepTimer(w)->isActive());
    // The button still has the focus after the stop, and another Space starts the automaton again.
    QTest::keyClick(start, Qt::Key_Space);
    QVERIFY(stepTimer(w)->isActive());
}

// Every control and display of the window says what it does when the pointer rests on it.
void TestExport::everyControlHasToolTip()
{
    MainWindow w;
    // Captions name the row they start; the row's controls carry the explanation.
    const QStringList captions = {"label_9", "label_2", "label_4", "label_5", "label", "label_6", "label_3"};
    QStringList missing;
    int seen = 0;
    for (QWidget *widget : w.centralWidget()->findChildren<QWidget *>()) {
        const QString name = widget->objectName();
        // Unnamed widgets, Qt's own qt_ parts, containers that only hold a layout and the captions
        // are passed over, which leaves the named controls and displays.
        if (name.isEmpty() || name.startsWith("qt_") || widget->layout() || captions.contains(name))
            continue;
        // Parts that Qt makes inside a control (a combo box's list, a view's viewport).
        if (widget->parentWidget() != w.centralWidget() && !widget->parentWidget()->layout())
            continue;
        ++seen;
        if (widget->toolTip().trimmed().isEmpty())
            missing << name;
    }
    // Names are gathered over the whole loop, so one failure lists all controls without a tool
    // tip.
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));
    // If the filters above came to skip everything, the list of missing tool tips would be empty
    // and prove nothing.
    QVERIFY(seen > 0);
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
