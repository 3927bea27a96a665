/*
 * Starts the runner and the sweep as child processes on small lattices and checks the metrics they
 * report. Each test writes its lattice into one temporary folder that the whole class shares and
 * runs the program inside it, so the arguments are plain relative names. The exit code is compared
 * first, then the JSON or the error text. The last test crosses the two programs, matching the
 * runner's JSON against the sweep's CSV row for the same lattice, seed and generations.
 */
#include "testfiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Result
{
    // Stays -1 when the process did not start, crashed or ran past the time limit, so comparing it
    // with a real exit code fails.
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Waits up to a minute. On failure out and err are empty too, because the streams are read only
// after a normal exit; a child still running is killed when process goes out of scope.
Result run(const QString &program, const QStringList &args, const QString &dir)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(program, args);
    Result r;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = process.exitCode();
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

// Malformed JSON and valid JSON whose top level is not an object both give an empty object, so
// callers check isEmpty() before they look up keys.
QJsonObject parsed(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    return error.error == QJsonParseError::NoError ? doc.object() : QJsonObject();
}

// A walled corridor: the initial point, gel, a source, gel, a source; only Q5/Q8 swap from step to step.
const QByteArray kCorridor = "2222222\n2222222\n2222222\n2356562\n2222222\n2222222\n2222222\n";
// A source behind a wall: it can never be reached.
const QByteArray kWalledSource = "22222\n23222\n22222\n20102\n22222\n";

} // namespace

class MetricsTest : public QObject
{
    Q_OBJECT

private slots:
    void figuresOfKnownLattices_data();
    void figuresOfKnownLattices();
    void refusals_data();
    void refusals();
    // QtTest runs slots in declaration order. This one leaves m.json in the shared folder, and
    // refusals() requires that file to be absent, so it has to stay after it.
    void sameFiguresAsTheSweep();

private:
    QTemporaryDir dir;
};

// A row lists only the figures it is about; other keys in the JSON are not looked at.
void MetricsTest::figuresOfKnownLattices_data()
{
    QTest::addColumn<QByteArray>("lattice");
    QTest::addColumn<QString>("generations");
    QTest::addColumn<QString>("expected"); // key=value pairs, the values as JSON writes them

    QTest::newRow("corridor, settled from the start")
        << kCorridor << "10"
        << "network_cells=5 network_components=1 sources_total=2 sources_reached=2 connected=true stretch_mean=1 "
           "stretch_max=1 cut_cells=3 fault_tolerance=0.6 all_reached_generation=0 settled_generation=0";
    // The sources touch the network in the input itself, so they count as reached at generation 0
    // even without a step, while settling is expected as null rather than 0.
    QTest::newRow("corridor, no step") << kCorridor << "0"
                                       << "network_cells=5 all_reached_generation=0 settled_generation=null";
    QTest::newRow("walled source") << kWalledSource << "30"
                                   << "network_cells=1 sources_total=1 sources_reached=0 connected=true "
                                      "stretch_mean=null stretch_max=null fault_tolerance=0 "
                                      "all_reached_generation=null";
}

void MetricsTest::figuresOfKnownLattices()
{
    QFETCH(QByteArray, lattice);
    QFETCH(QString, generations);
    QFETCH(QString, expected);
    QVERIFY(writeBytes(dir.filePath("in.txt"), lattice));
    const Result r = run(VELTRANE_RUN, {"--seed", "2", "--generations", generations, "--metrics", "-", "in.txt"},
                         dir.path());
    QCOMPARE(r.code, 0);
    const QJsonObject o = parsed(r.out);
    QVERIFY2(!o.isEmpty(), r.out.constData());
    for (const QString &pair : expected.split(' ')) {
        // Splits at the first equals sign: "stretch_mean=null" gives the key stretch_mean and the
        // value null.
        const QString key = pair.section('=', 0, 0), value = pair.section('=', 1);
        QVERIFY2(o.contains(key), qPrintable(key));
        // A JSON document holds an array or an object, not a bare value, so the value is wrapped
        // in an array and the brackets are cut off again: 0.6 becomes [0.6], then 0.6.
        const QByteArray actual = QJsonDocument(QJsonArray{o.value(key)}).toJson(QJsonDocument::Compact);
        QCOMPARE(QString::fromUtf8(actual.mid(1, actual.size() - 2)), value);
    }
}

void MetricsTest::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("both on standard output") << QStringList{"--output", "-", "--metrics", "-"} << 2
                                             << "cannot both go to standard output";
    QTest::newRow("no name") << QStringList{"--metrics="} << 2 << "--metrics needs a file name";
    // The two names differ as text but lead to one file, so the comparison has to be made on
    // resolved paths.
    QTest::newRow("same file as the history") << QStringList{"--metrics", "m.json", "--history", "./m.json"} << 2
                                              << "--history and --metrics name the same file";
    // The command line is acceptable here and the target is what fails, hence code 1; final.txt
    // must not appear although it could have been written.
    QTest::newRow("a folder") << QStringList{"--metrics", ".", "--output", "final.txt"} << 1 << "--metrics";
}

void MetricsTest::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    QVERIFY(writeBytes(dir.filePath("in.txt"), kCorridor));
    // The folder outlives the row, so a file from an earlier row would spoil the check below. The
    // result is ignored because the file is usually absent.
    QFile::remove(dir.filePath("final.txt"));
    const Result r = run(VELTRANE_RUN, args + QStringList{"in.txt"}, dir.path());
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    QVERIFY(!QFile::exists(dir.filePath("final.txt"))); // nothing committed
    QVERIFY(!QFile::exists(dir.filePath("m.json")));
}

// The runner's JSON and the sweep's row give one run the same figures.
void MetricsTest::sameFiguresAsTheSweep()
{
    // QFile::copy() does not overwrite, so a copy that is already there also counts.
    QVERIFY(QFile::copy(VELTRANE_EXAMPLES "/maze.txt", dir.filePath("maze.txt")) || QFile::exists(dir.filePath("maze.txt")));
    const Result json = run(VELTRANE_RUN, {"--seed", "11", "--generations", "900", "--metrics", "m.json", "maze.txt"},
                            dir.path());
    QCOMPARE(json.code, 0);
    const Result table = run(VELTRANE_SWEEP, {"--seeds", "11", "--generations", "900", "--output", "-", "maze.txt"},
                             dir.path());
    QCOMPARE(table.code, 0);
    const QList<QByteArray> lines = table.out.split('\n');
    QVERIFY(lines.size() >= 2);
    const QList<QByteArray> names = lines[0].split(','), values = lines[1].split(',');
    QCOMPARE(names.size(), values.size());
    const QJsonObject o = parsed(readBytes(dir.filePath("m.json")));
    QVERIFY(!o.isEmpty());
    // Without a reached source, several figures could be null on both sides and the comparison
    // would show little.
    QVERIFY(o.value("sources_reached").toInt() > 0); // a run that reached its source
    // The first five columns of the row are not looked up in the JSON.
    for (int k = 5; k < names.size(); ++k) {
        const QJsonValue v = o.value(QString::fromUtf8(names[k]));
        QVERIFY2(!v.isUndefined(), names[k].constData());
        const QByteArray asJson = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        // An empty CSV field is the counterpart of null in the JSON.
        QCOMPARE(values[k].isEmpty() ? QByteArray("null") : values[k], asJson.mid(1, asJson.size() - 2));
    }
}

// No window is created, so a core application without a display is enough.
QTEST_GUILESS_MAIN(MetricsTest)
#include "tst_metrics.moc"
