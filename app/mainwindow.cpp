#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "arenaeditor.h"
#include "cuadro.h"
#include "dialog.h"
#include "exporter.h"
#include "frameclock.h"
#include "hormiga.h"
#include "latticelayer.h"
#include "stepahead.h"
#include "populationplot.h"
#include "rectangulo.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothSocket>
#include <QDateTime>
#include <QDebug>
#include <QGraphicsScene>
#include <QIcon>
#include <QMenuBar>
#include <QPixmap>
#include <QCoreApplication>
#include <QScreen>
#include <QStringBuilder>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kMaxDimension = 660; // the view's width: every cell at least one pixel
constexpr int kStatusTimeoutMs = 10000;

void setButtonIcon(QAbstractButton *button, const char *picture, int size)
{
    button->setIcon(QIcon(QPixmap(QString::fromLatin1(picture))));
    button->setIconSize(QSize(size, size));
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    stepTimer = new QTimer(this);
    ahead = std::make_unique<StepAhead>(automaton, [this] { showStep(); });
    ahead->pass(stepTimer);
    discoveryAgent = std::make_unique<QBluetoothDeviceDiscoveryAgent>();
    const QDateTime startTime = QDateTime::currentDateTime();
    behaviourFlag = 0;
    trackTimer = std::make_unique<QTimer>();
    stepTimer->setInterval(1);
    trackTimer->setInterval(1000);

    ui->setupUi(this);
    // The form's controls sit at fixed positions below a 20-pixel menu bar; with menus in it the
    // bar would grow by a few pixels and the status bar would cover the lattice's bottom rows.
    menuBar()->setStyleSheet(QStringLiteral("QMenuBar { background: transparent; }"
                                            "QMenuBar::item { padding: 1px 6px; background: transparent; color: white; }"
                                            "QMenuBar::item:selected { background: rgba(255, 255, 255, 64); }"));
    menuBar()->setFixedHeight(20);
    // The form places its controls at fixed positions: a smaller window would cut them off.
    setMinimumSize(size());

    connect(stepTimer, &QTimer::timeout, this, &MainWindow::evaluar);
    connect(ui->SliderTime, &QSlider::valueChanged, this, &MainWindow::timerGeneral);
    connect(trackTimer.get(), &QTimer::timeout, this, &MainWindow::rastreo);
    connect(discoveryAgent.get(), &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            &MainWindow::deviceDiscovered);
    connect(discoveryAgent.get(), QOverload<QBluetoothDeviceDiscoveryAgent::Error>::of(&QBluetoothDeviceDiscoveryAgent::error),
            this, &MainWindow::reportDiscoveryError);
    discoveryAgent->start();
    if (discoveryAgent->error() != QBluetoothDeviceDiscoveryAgent::NoError)
        reportDiscoveryError();

    dimension = 4;
    seedRandom(unsigned(startTime.toSecsSinceEpoch()));
    socket = std::make_unique<QBluetoothSocket>(QBluetoothServiceInfo::RfcommProtocol);
    watchRobotLink();
    connect(ui->actionNetworkFigures, &QAction::triggered, this, &MainWindow::showAnalysis);

    // Refusals and confirmations are written here; keep them readable on the dark background.
    ui->statusBar->setStyleSheet(QStringLiteral("QStatusBar { color: rgb(255, 255, 255); }"));
    population = std::make_unique<PopulationPlot>(ui->graphicWidget);
    ui->graphicsView->setOptimizationFlags(QGraphicsView::DontSavePainterState |
                                           QGraphicsView::DontAdjustForAntialiasing);
    // Steps run as fast as the event loop allows; the lattice and the status line reach the
    // screen at most once per frame of the display, always with the last step.
    frameClock = new FrameClock(FrameClock::intervalForRate(screen() ? screen()->refreshRate() : 0), this);
    statusText = new FrameLabel(ui->generationLabel, frameClock);
    ahead->pass(frameClock->ticker());
    // The status line changes every generation; at a fixed size (the one its layout gives it)
    // a new text is only repainted, without laying the label and its layout out again.
    ui->generationLabel->setFixedSize(ui->layoutWidget->size());
    setUpMenus();
    setUpEditing();
    updateDimension();
    writeStatusLine();

    setButtonIcon(ui->StartButton, "play.png", 25);
    setButtonIcon(ui->StopButton, "stop.png", 25);
    setButtonIcon(ui->fileButton, "open.png", 25);
    setButtonIcon(ui->salvaButton, "save.png", 25);
    setButtonIcon(ui->colorButton, "ok.png", 25);
    setButtonIcon(ui->dimButton, "ok.png", 25);
    setButtonIcon(ui->vola, "up.png", 25);
    setButtonIcon(ui->volb, "down.png", 25);
    setButtonIcon(ui->pushButton, "play.png", 25);
    setButtonIcon(ui->pushButton_2, "ok.png", 25);
    setButtonIcon(ui->OffB, "stop.png", 25);
    setButtonIcon(ui->AcercaB, "about.png", 90);
    setButtonIcon(ui->Comportamiento, "off.png", 50);

    const QSize mark(30, 30);
    for (auto [label, picture] : {std::pair{ui->label_8, "clock.png"}, std::pair{ui->label_7, "blue.png"}}) {
        const QPixmap pixmap(QString::fromLatin1(picture));
        if (!pixmap.isNull())
            label->setPixmap(pixmap.scaled(mark, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    const QPixmap background(QStringLiteral("phy.jpg"));
    if (!background.isNull()) {
        QPalette palette = this->palette();
        palette.setBrush(QPalette::Window, QBrush(background.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
        setPalette(palette);
    }
    automaton.stampCounter = 0;
    automaton.setThreads(qMax(1, veltrane::Automaton::coreCount() - 1), veltrane::Automaton::kThreadsPayFrom);
}

MainWindow::~MainWindow()
{
    // No step may run, nor be shown, while the window comes apart.
    ahead.reset();
    // The marker goes first so it never outlives a scene it sits in. The scene owns the
    // cell items; detached from the view it deletes them in linear time.
    ant.reset();
    ui->graphicsView->setScene(nullptr);
    releaseScene(scene);
    delete ui;
}

void MainWindow::setFileChoosers(FileChooser open, FileChooser save)
{
    openChooser = std::move(open);
    saveChooser = std::move(save);
}

void MainWindow::seedRandom(unsigned seed)
{
    ahead->finish();
    automaton.random.setSeed(seed);
}

const veltrane::Automaton &MainWindow::engine() const
{
    ahead->finish();
    return automaton;
}

void MainWindow::showStatus(const QString &message)
{
    ui->statusBar->showMessage(message, kStatusTimeoutMs);
}

void MainWindow::showStandingStatus(const QString &message)
{
    ui->statusBar->showMessage(message);
}

void MainWindow::writeStatusLine()
{
    // Built in one pass: six arg() calls, each scanning the whole line again, took twice as long,
    // and the line is written at every step.
    statusText->setText(QStringLiteral("  T =  ") % QString::number(automaton.generation) %
                        QStringLiteral(" - Q<sub>1</sub> = ") % QString::number(automaton.countQ1) %
                        QStringLiteral(" - Q<sub>4</sub> = ") % QString::number(automaton.countQ4) %
                        QStringLiteral(" - Q<sub>5</sub> = ") % QString::number(automaton.countQ5) %
                        QStringLiteral(" - Q<sub>7</sub> = ") % QString::number(automaton.countQ7) %
                        QStringLiteral(" - Q<sub>8</sub> = ") % QString::number(automaton.countQ8));
}

// ---- Run and view controls ----

void MainWindow::on_StartButton_clicked()
{
    stepTimer->start();
    exporter->runStarted();
}

void MainWindow::on_StopButton_clicked()
{
    stepTimer->stop();
    exporter->runStopped();
}

void MainWindow::timerGeneral(int a)
{
    stepTimer->setInterval(a);
}

void MainWindow::on_vola_clicked()
{
    zoomBy(1.5);
}

void MainWindow::on_volb_clicked()
{
    zoomBy(0.6666666666666666);
}

void MainWindow::zoomBy(double factor)
{
    QGraphicsView *view = ui->graphicsView;
    const double scale = view->transform().m11();
    const QSize port = view->viewport()->size();
    // Zooming in stops once one cell is larger than the whole view, zooming out once the
    // whole lattice is smaller than a pixel; the step back is always allowed.
    if (factor > 1 && cellSize * scale > std::max(port.width(), port.height())) {
        showStandingStatus(tr("Zoom limit: one cell is already larger than the view."));
        return;
    }
    if (factor < 1 && scene->sceneRect().width() * scale < 1) {
        showStandingStatus(tr("Zoom limit: the whole lattice is already smaller than a pixel."));
        return;
    }
    view->scale(factor, factor);
    if (ui->statusBar->currentMessage().startsWith(tr("Zoom limit")))
        ui->statusBar->clearMessage();
}

void MainWindow::on_colorButton_clicked()
{
    static const char *const names[] = {"Free space", "Source", "Repellent", "Initial point"};
    const QString chosen = ui->stateBox->currentText();
    for (int code = 0; code < 4; ++code) {
        if (chosen.compare(QLatin1String(names[code]), Qt::CaseInsensitive) != 0)
            continue;
        for (const auto &row : qAsConst(cells))
            for (Rectangulo *cell : row)
                cell->setPaintState(code);
        return;
    }
}

void MainWindow::setBehaviourIcon()
{
    ui->Comportamiento->setIcon(QIcon(QPixmap(behaviourFlag ? QStringLiteral("on.png") : QStringLiteral("off.png"))));
}

void MainWindow::Cambio()
{
    qDebug() << behaviourFlag;
    behaviourFlag = behaviourFlag == 0 ? 1 : 0;
    setBehaviourIcon();
}

void MainWindow::on_Comportamiento_clicked()
{
    Cambio();
}

// ---- Lattice model ----

int MainWindow::getNewman(int i, int j, int crit)
{
    return automaton.lattice.countNeighbours(i, j, crit);
}

bool MainWindow::NewmanOffset(int i, int j, int crit, int orien)
{
    return automaton.lattice.neighbourIs(i, j, crit, orien);
}

bool MainWindow::dep(int i, int j, int crit)
{
    return automaton.lattice.dependsOn(i, j, crit);
}

int MainWindow::random()
{
    return int(automaton.random.next() % 101);
}

int MainWindow::randomOffset()
{
    return int(automaton.random.next() % 4);
}

void MainWindow::actualiza(int i, int j, int orientacion)
{
    automaton.lattice.markExpansion(i, j, orientacion);
}

void MainWindow::newGeneration()
{
    if (dimension <= 0 || !layer)
        return;
    // The cell items hold the lattice's states: the commit alone gives them the new generation.
    automaton.commit();
    layer->latticeChanged();
}

void MainWindow::updateDimension()
{
    ahead->finish();
    trackTimer->stop();
    stepTimer->stop();
    exporter->latticeRebuilt();

    // The marker stays in `ant` but leaves the scene that is about to go.
    if (ant && ant->scene())
        ant->scene()->removeItem(ant.get());
    QGraphicsScene *replaced = scene;
    scene = new QGraphicsScene(this);
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    // Attached first: of two filters the one installed last runs first, so the ant placement
    // still sees each press before the editor does.
    editor->attach(scene);
    scene->installEventFilter(this);
    ui->graphicsView->setScene(scene);
    cells.clear();
    layer = nullptr;
    releaseScene(replaced);

    ui->checkHormiga->setChecked(false);
    const int n = dimension;
    cellSize = double(ui->graphicsView->width() / n);
    automaton.rebuild(n);
    population->restart();

    const int side = int(cellSize);
    cells.resize(n);
    for (int i = 0; i < n; ++i) {
        cells[i].resize(n);
        for (int j = 0; j < n; ++j) {
            auto *cell = new Rectangulo;
            cell->setRect(int(j * cellSize), int(i * cellSize), side);
            cell->setState(automaton.lattice.state(i, j));
            cells[i][j] = cell;
        }
    }
    layer = addCellsToScene(scene, cells, side, automaton.lattice, frameClock);

    fitLatticeInView();
    ui->LabelDim->setText(QStringLiteral("Actual dimension: %1").arg(n));
    writeStatusLine();
    behaviourFlag = 0;
    setBehaviourIcon();
}

void MainWindow::fitLatticeInView()
{
    ui->graphicsView->resetTransform();
    ui->graphicsView->fitInView(scene->sceneRect(), Qt::KeepAspectRatio);
}

void MainWindow::releaseScene(QGraphicsScene *old)
{
    if (!old)
        return;
    // Items still waiting for the scene's queued polish are looked up in a list one by
    // one when deleted, which is quadratic on a large lattice: let the polish run first.
    QCoreApplication::sendPostedEvents(old, QEvent::MetaCall);
    delete old; // and with it its cell items
}

void MainWindow::on_dimButton_clicked()
{
    const ArenaEditor::LatticeStep step(*editor, tr("new dimension"));
    const QString text = ui->dimensionText->text();
    // Blanks around, a sign and leading zeros are accepted; a text that is no number gives 0.
    const int n = text.toInt(nullptr, 10);
    if (n < 1 || n > kMaxDimension) {
        showStatus(tr("Dimension \"%1\" refused: enter a whole number from 1 to %2.").arg(text.trimmed()).arg(kMaxDimension));
        return;
    }
    stepTimer->stop();
    dimension = n;
    updateDimension();
    showStatus(tr("New lattice of %1 × %1 cells.").arg(n));
}

void MainWindow::loadStates(int n, const std::vector<int> &states)
{
    if (n < 1 || n > kMaxDimension || states.size() != std::size_t(n) * std::size_t(n))
        return;
    dimension = n;
    updateDimension();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            automaton.lattice.setNextState(i, j, states[std::size_t(i) * std::size_t(n) + std::size_t(j)]);
    newGeneration();
}

// ---- Generation step ----

void MainWindow::evaluar()
{
    // A step that ran ahead is this timeout's step; otherwise it is taken here.
    if (!ahead->take())
        automaton.step(behaviourFlag);
    showStep();
    // The step timer, when it is always due, steps again at once: that step runs while the
    // window draws. A call from anywhere else steps once. Below the size from which the engine
    // takes several threads a step is short, and on a second core it ran slower than here.
    if (sender() == stepTimer && stepTimer->isActive() && stepTimer->interval() <= 1 &&
        automaton.lattice.dimension() >= veltrane::Automaton::kThreadsPayFrom)
        ahead->launch(behaviourFlag);
}

void MainWindow::showStep()
{
    newGeneration();
    exporter->generationDone();
    writeStatusLine();
    updateGraphic();
}

// ---- Plots ----

void MainWindow::updateGraphic()
{
    population->update(automaton);
}

void MainWindow::on_pushButton_2_clicked()
{
    plotWindow = new Cuadro(this);
    plotWindow->setAttribute(Qt::WA_DeleteOnClose);
    if (const auto *values = Cuadro::seriesForLabel(automaton, ui->statesGraph->currentText())) {
        plotWindow->drawGraphic(QVector<double>(values->cbegin(), values->cend()),
                                QVector<double>(automaton.historyT.cbegin(), automaton.historyT.cend()));
    }
    plotWindow->show();
}

// ---- About ----

void MainWindow::on_AcercaB_clicked()
{
    aboutDialog = new Dialog(this);
    aboutDialog->setAttribute(Qt::WA_DeleteOnClose);
    aboutDialog->show();
}
