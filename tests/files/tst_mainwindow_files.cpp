/*
 * Drives a main window through its load and save slots and checks what arrives in the file, in the
 * engine and in the status bar. Functions that return a fixed path stand in for the file dialogs,
 * and the slots are called by name through the meta-object system. Where nothing may change, a
 * test records a Snapshot, acts, and compares a second Snapshot with the first; grow() beforehand
 * gives the window something to lose. init() provides a new temporary folder for each test and
 * data row, so file names can be used again.
 */
#include "latticefile.h"
#include "mainwindow.h"
#include "testfiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using veltrane::LatticeFile;

namespace {

// The lambda ignores the cell position and takes the next number, 0 to 8, from the generator. It
// holds the generator by reference so that its state advances from cell to cell.
QByteArray randomFile(int n, quint32 seed)
{
    QRandomGenerator generator(seed);
    return LatticeFile::format(n, [&generator](int, int) { return int(generator.bounded(9)); });
}

// A 9 by 9 lattice with an initial point and two sources: it grows a network in a few steps.
const QByteArray kGrowing("222222222\n"
                          "210000002\n"
                          "200000002\n"
                          "200000002\n"
                          "200030002\n"
                          "200000002\n"
                          "200000002\n"
                          "200000012\n"
                          "222222222\n");

// Timers that belong to child widgets are not searched, so the step timer has to stay a direct
// child of the window.
bool stepTimerActive(MainWindow &w)
{
    // The step timer is the window's own child timer; none other of its children is active.
    for (const QTimer *t : w.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        if (t->isActive())
            return true;
    return false;
}

// The temporary message in which the window reports a load or a save. It is not the
// generationLabel text that Snapshot keeps as statusLine.
QString message(MainWindow &w)
{
    return w.statusBar()->currentMessage();
}

// Calls the slot behind the file button with a chooser that answers path. The path is captured by
// value, since the window may keep the chooser after this function returns. A failed QVERIFY
// returns from this helper only, and the caller goes on.
void load(MainWindow &w, const QString &path)
{
    w.setFileChoosers([path] { return path; }, nullptr);
    QVERIFY(QMetaObject::invokeMethod(&w, "on_fileButton_clicked"));
}

void save(MainWindow &w, const QString &path)
{
    w.setFileChoosers(nullptr, [path] { return path; });
    QVERIFY(QMetaObject::invokeMethod(&w, "on_salvaButton_clicked"));
}

// Everything of the main window that a load or a save could disturb.
struct Snapshot
{
    int n = 0;
    // Stored row by row, so cell (i, j) is at index i * n + j. Loading the same states again would
    // show in orientation and stamps, which a load sets to zero.
    std::vector<int> states, orientation;
    std::vector<qint64> stamps;
    std::int64_t generation = 0;
    std::vector<double> history;
    std::int64_t stampCounter = 0;
    // Not owned. Once of() has returned, it is only compared by address, so the scene need not
    // exist any more.
    const QGraphicsScene *scene = nullptr;
    int sceneItems = 0;
    QString labelDim, statusLine;
    bool stepping = false;
    // Lets a dialog left open by a load or a save show as a difference.
    QWidgetList visibleWindows;

    // Copies the values, so the snapshot stays as it was while the window goes on. The view and
    // the labels are found by object name; findChild() gives null for an unknown name, so renaming
    // them in the window breaks this function.
    static Snapshot of(MainWindow &w)
    {
        Snapshot s;
        const veltrane::Automaton &a = w.engine();
        s.n = a.lattice.dimension();
        for (int i = 0; i < s.n; ++i) {
            for (int j = 0; j < s.n; ++j) {
                s.states.push_back(a.lattice.state(i, j));
                s.orientation.push_back(a.lattice.orientation(i, j));
                s.stamps.push_back(a.lattice.stamp(i, j));
            }
        }
        s.generation = a.generation;
        // The series are joined in a fixed order into one vector, which is enough to test for
        // equality. A series added to the engine is watched only if it is added here too.
        for (const auto *series : {&a.historyT, &a.historyQ0, &a.historyQ1, &a.historyQ4, &a.historyQ5, &a.historyQ7, &a.historyQ8})
            s.history.insert(s.history.end(), series->begin(), series->end());
        s.stampCounter = a.stampCounter;
        s.scene = w.findChild<QGraphicsView *>("graphicsView")->scene();
        s.sceneItems = s.scene->items().size();
        s.labelDim = w.findChild<QLabel *>("LabelDim")->text();
        s.statusLine = w.findChild<QLabel *>("generationLabel")->text();
        s.stepping = stepTimerActive(w);
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                s.visibleWindows << top;
        return s;
    }

    // The first difference from other, or an empty text.
    QString differenceFrom(const Snapshot &o) const
    {
        // States come first, so a changed lattice is named before what follows from it. The status
        // bar message is not compared, because a load or a save is expected to replace it.
        if (n != o.n || states != o.states)
            return QStringLiteral("lattice states");
        if (orientation != o.orientation || stamps != o.stamps)
            return QStringLiteral("orientation or stamps");
        if (generation != o.generation || history != o.history || stampCounter != o.stampCounter)
            return QStringLiteral("generation, history or stamp counter");
        if (scene != o.scene || sceneItems != o.sceneItems)
            return QStringLiteral("scene or its items (a rebuild)");
        if (labelDim != o.labelDim || statusLine != o.statusLine)
            return QStringLiteral("dimension label or status line");
        if (stepping != o.stepping)
            return QStringLiteral("step timer");
        if (visibleWindows != o.visibleWindows)
            return QStringLiteral("windows shown");
        return QString();
    }
};

} // namespace

// A failed check inside grow() returns from grow() alone. Tests therefore ask
// QTest::currentTestFailed() right after it, or they would go on with a half-prepared window.
class TestMainWindowFiles : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void saveAtStartUpAndLoadBack();
    void loadedMessageQuotesFileName();
    void roundTrip_data();
    void roundTrip();
    void saveChangesNothing();
    void refusedLoadKeepsEverything_data();
    void refusedLoadKeepsEverything();
    void cancelChangesNothing();
    void txtSuffix_data();
    void txtSuffix();
    void saveFailureIsReported_data();
    void saveFailureIsReported();
    void saveToWhatIsNotAFile_data();
    void saveToWhatIsNotAFile();

private:
    // A window holding kGrowing after ten steps, with the step timer running.
    void grow(MainWindow &w);

    std::unique_ptr<QTemporaryDir> dir;
};

// QtTest calls this before each test function and again for each data row. Replacing the old
// object deletes its folder, so the directory listings in the tests start from an empty one.
void TestMainWindowFiles::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// The ten steps are direct calls to evaluar, and the timer starts only after them, so their number
// does not depend on time. growing.txt stays in dir, where cancelChangesNothing() expects it.
void TestMainWindowFiles::grow(MainWindow &w)
{
    const QString path = dir->filePath(QStringLiteral("growing.txt"));
    QVERIFY(writeBytes(path, kGrowing));
    load(w, path);
    QCOMPARE(w.engine().lattice.dimension(), 9);
    for (int k = 0; k < 10; ++k)
        QVERIFY(QMetaObject::invokeMethod(&w, "evaluar"));
    QVERIFY(QMetaObject::invokeMethod(&w, "on_StartButton_clicked"));
    QVERIFY(stepTimerActive(w));
    const veltrane::Lattice &lattice = w.engine().lattice;
    // At least one orientation and one stamp must differ from zero. Otherwise a load that wrongly
    // reset them would leave the snapshots equal.
    bool oriented = false, stamped = false;
    for (int i = 0; i < 9; ++i) {
        for (int j = 0; j < 9; ++j) {
            oriented = oriented || lattice.orientation(i, j) != 0;
            stamped = stamped || lattice.stamp(i, j) != 0;
        }
    }
    QVERIFY(oriented && stamped);
    QCOMPARE(w.engine().historyT.size(), std::size_t(10));
}

void TestMainWindowFiles::saveAtStartUpAndLoadBack()
{
    // fresh gives the reference state. Its file is then loaded into a grown window, so that the
    // load has history, orientations, stamps and a running timer to clear.
    MainWindow fresh;
    const Snapshot startUp = Snapshot::of(fresh);
    save(fresh, dir->filePath(QStringLiteral("start")));
    const QString path = dir->filePath(QStringLiteral("start.txt"));
    QCOMPARE(readBytes(path), QByteArray("2222\n2002\n2002\n2222\n"));
    QCOMPARE(message(fresh), QStringLiteral("Saved ") + QDir::toNativeSeparators(path));

    MainWindow w;
    grow(w);
    if (QTest::currentTestFailed())
        return;
    load(w, path);
    QCOMPARE(message(w), QStringLiteral("Loaded start.txt (4 × 4)"));
    const Snapshot loaded = Snapshot::of(w);
    QCOMPARE(loaded.states, startUp.states);
    // The file holds states only, so a load has to set the other two values to zero in all 4 * 4 =
    // 16 cells.
    QCOMPARE(loaded.orientation, std::vector<int>(16, 0));
    QCOMPARE(loaded.stamps, std::vector<qint64>(16, 0));
    QCOMPARE(loaded.generation, 0);
    QVERIFY(loaded.history.empty());
    QVERIFY(!loaded.stepping);
    QCOMPARE(loaded.labelDim, startUp.labelDim);
    QCOMPARE(loaded.statusLine, startUp.statusLine);
}

void TestMainWindowFiles::loadedMessageQuotesFileName()
{
    // The %2 must survive the dimensions being filled into the message. The nine cells hold each
    // state from 0 to 8 once.
    const QString path = dir->filePath(QStringLiteral("maze %2.txt"));
    QVERIFY(writeBytes(path, "012\n345\n678\n"));
    MainWindow w;
    load(w, path);
    QCOMPARE(message(w), QStringLiteral("Loaded maze %2.txt (3 × 3)"));
}

void TestMainWindowFiles::roundTrip_data()
{
    QTest::addColumn<int>("n");
    for (int n : {1, 2, 7, 64, 660})
        QTest::addRow("%d", n) << n;
}

// Random lattices go through both slots and come out byte for byte.
void TestMainWindowFiles::roundTrip()
{
    QFETCH(int, n);
    const QByteArray original = randomFile(n, quint32(n) + 17u);
    const QString in = dir->filePath(QStringLiteral("in.txt"));
    const QString out = dir->filePath(QStringLiteral("out.txt"));
    QVERIFY(writeBytes(in, original));

    MainWindow w;
    load(w, in);
    QCOMPARE(message(w), QStringLiteral("Loaded in.txt (%1 × %1)").arg(n));
    QCOMPARE(w.findChild<QLabel *>("LabelDim")->text(), QStringLiteral("Actual dimension: %1").arg(n));
    const veltrane::Lattice &lattice = w.engine().lattice;
    QCOMPARE(lattice.dimension(), n);
    // Checking the engine before the save tells a wrong load from a wrong save, as the file
    // comparison below depends on both.
    QCOMPARE(LatticeFile::format(n, [&lattice](int i, int j) { return lattice.state(i, j); }), original);

    save(w, out);
    QCOMPARE(readBytes(out), original);
}

void TestMainWindowFiles::saveChangesNothing()
{
    MainWindow w;
    grow(w);
    if (QTest::currentTestFailed())
        return;
    const Snapshot before = Snapshot::of(w);
    const QString path = dir->filePath(QStringLiteral("grown.txt"));
    save(w, path);
    const QString difference = Snapshot::of(w).differenceFrom(before);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    const veltrane::Lattice &lattice = w.engine().lattice;
    // The expected text comes from the live lattice, because the steps in grow() may have changed
    // the states of kGrowing.
    QCOMPARE(readBytes(path), LatticeFile::format(9, [&lattice](int i, int j) { return lattice.state(i, j); }));
}

void TestMainWindowFiles::refusedLoadKeepsEverything_data()
{
    // content is written for the kinds "file" and "unreadable" and is empty for the others. status
    // is the whole message: the word Refused, a space and the error of the parser.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("status");

    const QByteArray none;
    QTest::newRow("9") << "file" << QByteArray("222\n292\n222\n") << "Refused bad.txt, line 2, column 2: '9' is not a state (0 to 8)";
    QTest::newRow("letter in the last row")
        << "file" << QByteArray("2222\n2002\n\n2002\n22a2\n") << "Refused bad.txt, line 5, column 3: 'a' is not a state (0 to 8)";
    QTest::newRow("NUL") << "file" << QByteArray("2\0", 2) << "Refused bad.txt, line 1, column 2: byte 0x00 is not a state (0 to 8)";
    QTest::newRow("short row") << "file" << QByteArray("222\r\n22\r\n222\r\n") << "Refused bad.txt, line 2, column 3: the row ends after 2 of 3 cells";
    QTest::newRow("too few rows") << "file" << QByteArray("2222\n2002\n") << "Refused bad.txt, end of file: 2 of 4 rows";
    QTest::newRow("too many rows") << "file" << QByteArray("2\n2\n") << "Refused bad.txt, line 2: one row too many, the lattice has 1";
    QTest::newRow("empty") << "file" << QByteArray("\n\n") << "Refused bad.txt: no rows, the file holds no non-empty line";
    QTest::newRow("larger than the view")
        << "file" << QByteArray(661, '0') << "Refused bad.txt, line 1: the first row has 661 cells, more than the 660 a lattice may have";
    QTest::newRow("folder") << "folder" << none << "Refused bad.txt: a folder, not a regular file";
    QTest::newRow("FIFO") << "fifo" << none << "Refused bad.txt: a FIFO, not a regular file";
    QTest::newRow("device") << "/dev/zero" << none << "Refused zero: a device, not a regular file";
    QTest::newRow("missing") << "missing" << none << "Refused bad.txt: No such file or directory";
    QTest::newRow("unreadable") << "unreadable" << QByteArray("2\n") << "Refused bad.txt: Permission denied";
}

void TestMainWindowFiles::refusedLoadKeepsEverything()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, status);

    QString path = dir->filePath(QStringLiteral("bad.txt"));
    if (kind == QLatin1String("file")) {
        QVERIFY(writeBytes(path, content));
    } else if (kind == QLatin1String("unreadable")) {
        QVERIFY(writeBytes(path, content));
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind.startsWith(QLatin1Char('/'))) {
        path = kind;
    }

    MainWindow w;
    grow(w);
    if (QTest::currentTestFailed())
        return;
    const Snapshot before = Snapshot::of(w);
    {
        // The optional lets the AsUnprivileged object exist for one kind only. It is made after
        // grow() and ends with the block, so it covers the load and not the checks.
        std::optional<AsUnprivileged> user;
        if (kind == QLatin1String("unreadable"))
            QVERIFY(user.emplace(dir->path()).ok());
        load(w, path);
    }
    QCOMPARE(message(w), status);
    const QString difference = Snapshot::of(w).differenceFrom(before);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestMainWindowFiles::cancelChangesNothing()
{
    MainWindow w;
    grow(w);
    if (QTest::currentTestFailed())
        return;
    // A known text, because an empty status bar could not show that a cancelled action had cleared
    // it.
    w.statusBar()->showMessage(QStringLiteral("before"));
    const Snapshot before = Snapshot::of(w);
    const QStringList cwdBefore = QDir::current().entryList(QDir::AllEntries | QDir::Hidden);

    // An empty path stands for a dialog closed without a choice.
    w.setFileChoosers([] { return QString(); }, [] { return QString(); });
    QVERIFY(QMetaObject::invokeMethod(&w, "on_fileButton_clicked"));
    QVERIFY(QMetaObject::invokeMethod(&w, "on_salvaButton_clicked"));

    const QString difference = Snapshot::of(w).differenceFrom(before);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(message(w), QStringLiteral("before"));
    // A cancelled save must not write ".txt" into the current folder.
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::Hidden), cwdBefore);
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("growing.txt")});
}

void TestMainWindowFiles::txtSuffix_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");

    // tst_latticefile.cpp tries withTxtSuffix() on more names; these rows check that the save slot
    // applies the same rules.
    QTest::newRow("no extension") << "maze" << "maze.txt";
    QTest::newRow(".txt") << "maze.txt" << "maze.txt";
    QTest::newRow(".TXT") << "maze.TXT" << "maze.TXT";
    QTest::newRow("other extension") << "maze.dat" << "maze.dat.txt";
}

void TestMainWindowFiles::txtSuffix()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    MainWindow w;
    save(w, dir->filePath(chosen));
    // The listing shows that the file has the expected name and also that no second file, such as
    // one under the chosen name, was left beside it.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(message(w), QStringLiteral("Saved ") + QDir::toNativeSeparators(dir->filePath(written)));
}

void TestMainWindowFiles::saveFailureIsReported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder of that name") << "folder" << "Filename refers to a directory";
    QTest::newRow("missing folder") << "missing" << "No such file or directory";
    QTest::newRow("read-only file in a read-only folder") << "read-only" << "Permission denied";
}

void TestMainWindowFiles::saveFailureIsReported()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString folder = dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkdir(folder));
    QString target = folder + QStringLiteral("/x.txt");
    const QByteArray old("old\n");
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(target));
    } else if (kind == QLatin1String("missing")) {
        target = dir->filePath(QStringLiteral("nowhere/x.txt"));
    } else {
        QVERIFY(writeBytes(target, old));
        // Both ways to write are closed: the file cannot be overwritten in place, and the folder
        // takes no new file to replace it. With a writable file the save succeeds, as the last row
        // of saveToWhatIsNotAFile_data() expects.
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    MainWindow w;
    const Snapshot before = Snapshot::of(w);
    {
        AsUnprivileged user(dir->path());
        QVERIFY(user.ok());
        // chopped(4) removes .txt, so the slot has to add it again and the error must name the
        // completed path.
        save(w, target.chopped(4));
    }
    // Write permission returns before the first check. A failed check leaves the test at once, and
    // the temporary folder could then not be removed.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(message(w), QStringLiteral("Save failed: %1: %2").arg(QDir::toNativeSeparators(target), reason));
    if (kind == QLatin1String("read-only"))
        QCOMPARE(readBytes(target), old);
    const QString difference = Snapshot::of(w).differenceFrom(before);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A save says "Saved" only when the lattice went where the user chose, and never replaces a
// device, a FIFO or a link by a file.
void TestMainWindowFiles::saveToWhatIsNotAFile_data()
{
    // setup selects the preparation in the test below. typeAfter is what typeOf() must report for
    // the chosen name after the save; for the links it is "link", so the link itself must remain.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected"); // {path} is the chosen file
    QTest::addColumn<QString>("typeAfter");

    QTest::newRow("FIFO with a reader") << "fifo" << "Saved {path} (a FIFO: written to it directly)" << "fifo";
    // A blocking open for writing would wait here until some program opened the FIFO for reading,
    // so the save has to report the case instead.
    QTest::newRow("FIFO nobody reads") << "lonely fifo" << "Save failed: {path}: no program is reading from this FIFO" << "fifo";
    QTest::newRow("link to /dev/null") << "link to null" << "Saved {path} (a character device: written to it directly)"
                                       << "link";
    // /dev/full can be opened but fails each write for lack of space, so the error comes only
    // after the open.
    QTest::newRow("link to /dev/full") << "link to full" << "Save failed: {path}: No space left on device" << "link";
    QTest::newRow("device node") << "device" << "Saved {path} (a character device: written to it directly)"
                                 << "character device";
    QTest::newRow("writable file in a read-only folder")
        << "read-only folder" << "Saved {path} (its folder is read-only, so the file was overwritten in place)" << "file";
}

void TestMainWindowFiles::saveToWhatIsNotAFile()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    QFETCH(QString, typeAfter);
    const QString folder = dir->filePath("out");
    QVERIFY(QDir().mkdir(folder));
    const QString target = folder + "/x.txt";
    const QByteArray name = QFile::encodeName(target);
    int reader = -1;
    if (setup == "fifo" || setup == "lonely fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        // Without O_NONBLOCK this open would wait for a writer. The descriptor stays open during
        // the save, so the FIFO has a reading end and keeps the data until it is read below.
        if (setup == "fifo")
            QVERIFY((reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK)) >= 0);
    } else if (setup.startsWith("link to ")) {
        QVERIFY(QFile::link(setup == "link to null" ? "/dev/null" : "/dev/full", target));
    } else if (setup == "device") {
        if (::geteuid() != 0)
            QSKIP("making a device node needs root");
        QCOMPARE(::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    } else {
        QVERIFY(writeBytes(target, "old\n"));
        // The folder loses its write permission while the file keeps its own. No new file can be
        // made beside it, so overwriting in place is the way left. Others may still enter and list
        // the folder.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
    }

    MainWindow w;
    const Snapshot before = Snapshot::of(w);
    {
        AsUnprivileged user(dir->path());
        QVERIFY(user.ok());
        save(w, target);
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(message(w), QString(expected).replace("{path}", QDir::toNativeSeparators(target)));

    QCOMPARE(typeOf(target), typeAfter);
    const QByteArray startUp("2222\n2002\n2002\n2222\n");
    if (reader >= 0) {
        char buffer[256];
        const ssize_t got = ::read(reader, buffer, sizeof buffer);
        ::close(reader);
        // The start-up lattice takes 4 * 5 = 20 bytes, well within the buffer. read() gives -1 on
        // failure, and qMax turns that into 0, since QByteArray takes a negative length as a
        // request to search for a NUL.
        QCOMPARE(QByteArray(buffer, int(qMax<ssize_t>(got, 0))), startUp);
    }
    if (setup == "read-only folder")
        QCOMPARE(readBytes(target), startUp);
    const QString difference = Snapshot::of(w).differenceFrom(before);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// The macro creates the application object before the first slot runs, which widgets need in order
// to be constructed.
QTEST_MAIN(TestMainWindowFiles)
#include "tst_mainwindow_files.moc"
