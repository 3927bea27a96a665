/*
 * Drives the network figures dialog through the main window, as a user would: load a lattice,
 * trigger the menu action, then read the dialog's text or press its buttons. The tests check that
 * the figures are right, that looking at them disturbs neither the lattice nor a running
 * simulation, and that the text can be copied. The dialog is found as a child of the main window,
 * so each test looks it up after triggering the action.
 */
#include "analysisdialog.h"
#include "mainwindow.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// 7 × 7: an initial point, a corridor with two sources (5 network cells, 3 of them cut cells).
const std::vector<int> kCorridor = {
    2, 2, 2, 2, 2, 2, 2, //
    2, 0, 0, 0, 0, 0, 2, //
    2, 0, 0, 0, 0, 0, 2, //
    2, 3, 5, 6, 5, 6, 2, //
    2, 0, 0, 0, 0, 0, 2, //
    2, 1, 0, 0, 0, 0, 2, //
    2, 2, 2, 2, 2, 2, 2, //
};

// Everything a look at the lattice could disturb.
QByteArray snapshot(const veltrane::Automaton &a)
{
    // Writes state, orientation and stamp of each cell, then the generation and the history
    // length. The separators keep neighbouring numbers apart, so 1/23 and 12/3 stay different.
    QByteArray s;
    const veltrane::Lattice &l = a.lattice;
    for (int i = 0; i < l.dimension(); ++i)
        for (int j = 0; j < l.dimension(); ++j)
            s += QByteArray::number(l.state(i, j)) + '/' + QByteArray::number(l.orientation(i, j)) + '/' +
                 QByteArray::number(qint64(l.stamp(i, j))) + ' ';
    s += QByteArray::number(qint64(a.generation)) + ' ' + QByteArray::number(qulonglong(a.historyT.size()));
    return s;
}

// Searches the menu's own list of actions, so an action that exists but was not added to the menu
// gives null.
QAction *analysisAction(MainWindow &w)
{
    auto *menu = w.menuBar()->findChild<QMenu *>("menuAnalysis");
    if (!menu || menu->title() != QLatin1String("&Analysis"))
        return nullptr;
    for (QAction *a : menu->actions())
        if (a->objectName() == QLatin1String("actionNetworkFigures"))
            return a;
    return nullptr;
}

} // namespace

class AnalysisDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void showsTheFiguresOfTheLattice();
    void leavesTheLatticeAndTimerAlone();
    void copiesItsText();
};

void AnalysisDialogTest::showsTheFiguresOfTheLattice()
{
    MainWindow w;
    w.loadStates(7, kCorridor);
    QAction *action = analysisAction(w);
    QVERIFY(action);
    action->trigger();
    auto *dialog = w.findChild<AnalysisDialog *>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    const QString text = dialog->findChild<QPlainTextEdit *>("figuresText")->toPlainText();
    QCOMPARE(text, dialog->text());
    // The corridor row 3 5 6 5 6 has 5 network cells, and the three between its ends are cut
    // cells: 3 / 5 = 0.6. The lone 1 is the third source; being unreached, it leaves
    // all_reached_generation at none. The closing newline keeps 5 from matching 50.
    for (const char *line : {"network_cells: 5\n", "network_components: 1\n", "sources_total: 3\n",
                             "sources_reached: 2\n", "connected: true\n", "stretch_mean: 1\n", "cut_cells: 3\n",
                             "fault_tolerance: 0.6\n", "all_reached_generation: none\n", "(3, 5): 4 / 4 = 1\n"})
        QVERIFY2(text.contains(QLatin1String(line)), qPrintable(text));

    // A second trigger shows the same window with the lattice as it stands then.
    w.loadStates(7, std::vector<int>(49, 0));
    action->trigger();
    QCOMPARE(w.findChildren<AnalysisDialog *>().size(), 1);
    QVERIFY(dialog->text().contains("network_cells: 0\n"));
    QVERIFY(dialog->text().contains("sources_total: 0\n"));

    // Closed, it goes; the next trigger makes a new one.
    QPointer<AnalysisDialog> gone(dialog);
    dialog->findChild<QPushButton *>("closeButton")->click();
    // The deletion may wait for the event loop; QTRY_VERIFY processes events until the pointer is
    // null. From here on, dialog must not be used.
    QTRY_VERIFY(!gone);
    action->trigger();
    QVERIFY(w.findChild<AnalysisDialog *>());
}

void AnalysisDialogTest::leavesTheLatticeAndTimerAlone()
{
    MainWindow w;
    // A fixed seed makes the run repeatable.
    w.seedRandom(5);
    w.loadStates(7, kCorridor);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // Stopped: opening, refreshing and copying change nothing.
    const QByteArray before = snapshot(w.engine());
    analysisAction(w)->trigger();
    auto *dialog = w.findChild<AnalysisDialog *>();
    QVERIFY(dialog);
    dialog->findChild<QPushButton *>("refreshButton")->click();
    dialog->findChild<QPushButton *>("copyButton")->click();
    QCOMPARE(snapshot(w.engine()), before);

    // Running: the generations go on while the dialog is opened and refreshed.
    QTest::mouseClick(w.findChild<QPushButton *>("StartButton"), Qt::LeftButton);
    // Waiting this way keeps the event loop turning, which the simulation needs to advance.
    QTRY_VERIFY(w.engine().generation >= 3);
    analysisAction(w)->trigger();
    // Still the dialog opened earlier, since a repeated trigger reuses the window.
    dialog->findChild<QPushButton *>("refreshButton")->click();
    // The count read after the refresh must grow by at least four, which shows that the run goes
    // on with the dialog open.
    const auto at = w.engine().generation;
    QTRY_VERIFY(w.engine().generation > at + 3);
    // The test does not return to the event loop between this refresh and reading the generation,
    // so the two numbers can be compared exactly.
    dialog->refresh();
    QVERIFY2(dialog->text().startsWith(QStringLiteral("Generation %1,").arg(w.engine().generation)),
             qPrintable(dialog->text()));
    QTest::mouseClick(w.findChild<QPushButton *>("StopButton"), Qt::LeftButton);
}

void AnalysisDialogTest::copiesItsText()
{
    MainWindow w;
    w.loadStates(7, kCorridor);
    analysisAction(w)->trigger();
    auto *dialog = w.findChild<AnalysisDialog *>();
    QVERIFY(dialog);
    // Puts known text on the clipboard first, so a match left over from earlier cannot pass for a
    // working button.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    dialog->findChild<QPushButton *>("copyButton")->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), dialog->text());
    QVERIFY(dialog->text().contains("network_cells: 5"));
}

QTEST_MAIN(AnalysisDialogTest)
#include "tst_analysisdialog.moc"
