#pragma once

#include "automaton.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class QBluetoothDeviceDiscoveryAgent;
class QBluetoothDeviceInfo;
class QBluetoothSocket;
class QGraphicsScene;
class QIODevice;
class QListWidgetItem;
class QTimer;

class AnalysisDialog;
class ArenaEditor;
class Cuadro;
class Dialog;
class Hormiga;
class PopulationPlot;
class Rectangulo;
class FrameClock;
class FrameLabel;
class LatticeLayer;
class StepAhead;

namespace Ui {
class MainWindow;
}

namespace veltrane {
class Exporter;
struct ExportChoosers;
}

// The main window: owns the form, the lattice and its cell items, the automaton,
// the timers, the ant marker and the Bluetooth link, and runs everything from slots.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Places the ant on a press in the current scene while "Put ant" is checked; never consumes.
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Seams for tests and tools.
    using FileChooser = std::function<QString()>;
    // Replaces the open and save file dialogs.
    void setFileChoosers(FileChooser open, FileChooser save);
    // Sends the robot commands to device instead of the Bluetooth socket (not owned; once it
    // is destroyed, or for null, the commands go to the socket again).
    void setCommandDevice(QIODevice *device);
    // Reseeds the generator of the step, as at construction.
    void seedRandom(unsigned seed);
    // The automaton as the window shows it (a step running ahead is finished and shown first).
    const veltrane::Automaton &engine() const;
    // Rebuilds the lattice at n (1..) and commits states (row-major, n * n codes), as a load does.
    void loadStates(int n, const std::vector<int> &states);
    // Replaces the dialogs of the exports and recordings.
    void setExportChoosers(veltrane::ExportChoosers choosers);

private slots:
    // Declared in the order of their meta-object indexes, 0 to 28.
    // Run and view controls
    void on_StartButton_clicked();
    void on_StopButton_clicked();

    // Lattice model
    int getNewman(int i, int j, int crit);
    bool NewmanOffset(int i, int j, int crit, int orien);
    bool dep(int i, int j, int crit);
    int random();
    int randomOffset();
    void newGeneration();

    // Generation step
    void evaluar();

    // Lattice model
    void updateDimension();
    void actualiza(int i, int j, int orientacion);

    // Run and view controls
    void on_colorButton_clicked();

    // Lattice model
    void on_dimButton_clicked();

    // Lattice files
    void on_fileButton_clicked();
    void on_salvaButton_clicked();

    // Plots
    void updateGraphic();

    // Robot guidance
    void on_OffB_clicked();
    void deviceDiscovered(const QBluetoothDeviceInfo &device);

    // Run and view controls
    void timerGeneral(int a);
    void Cambio();

    // Robot guidance
    void on_ListaV_itemClicked(QListWidgetItem *item);
    void on_checkHormiga_clicked();
    void on_pushButton_clicked();
    void rastreo();

    // About
    void on_AcercaB_clicked();

    // Run and view controls
    void on_vola_clicked();
    void on_volb_clicked();

    // Plots
    void on_pushButton_2_clicked();

    // Run and view controls
    void on_Comportamiento_clicked();

private:
    // A report that fades after a few seconds.
    void showStatus(const QString &message);
    // A refusal or a condition still in force: shown until another message replaces it.
    void showStandingStatus(const QString &message);
    // Says once that discovery found no adapter (or failed otherwise).
    void reportDiscoveryError();
    // Reports connections made, lost and failed on the socket.
    void watchRobotLink();
    // Where the robot commands go: the command device while it lives, else the socket.
    QIODevice *commandLink() const;
    void writeStatusLine();
    // The tail of a step: commit, view, recording, status line, plot.
    void showStep();
    // Scales the view by factor unless that passes a zoom limit (said in the status bar).
    void zoomBy(double factor);
    void setBehaviourIcon();
    void releaseScene(QGraphicsScene *old);
    // The menu bar's actions and the exports behind them.
    void setUpMenus();
    void fitLatticeInView();
    void setUpEditing();
    // Network analysis: opens (or refreshes and raises) the dialog with the figures.
    void showAnalysis();

    Ui::MainWindow *ui;
    QGraphicsScene *scene = nullptr;
    // The windows opened last; each is freed when it is closed (a closed one is never shown again).
    QPointer<Dialog> aboutDialog;
    QPointer<Cuadro> plotWindow;
    QPointer<AnalysisDialog> analysisDialog;
    // cells[i][j]: the cell items of the current scene, which owns them.
    QVector<QVector<Rectangulo *>> cells;
    // The scene's layer that holds the cells' states and draws them, at most once a frame.
    LatticeLayer *layer = nullptr;
    FrameClock *frameClock = nullptr;
    FrameLabel *statusText = nullptr; // generationLabel, repainted once a frame
    std::unique_ptr<Hormiga> ant;
    // The lattice's states, next states, orientation codes and stamps, stampCounter,
    // generation, the six counters, peakCount and the population history.
    veltrane::Automaton automaton;
    ArenaEditor *editor = nullptr; // strokes, fills, undo and image import; a child of the window
    int dimension = 4;
    QTimer *stepTimer = nullptr;
    std::unique_ptr<QTimer> trackTimer;
    int behaviourFlag = 0;
    double cellSize = 0;
    std::unique_ptr<PopulationPlot> population;
    std::unique_ptr<QBluetoothDeviceDiscoveryAgent> discoveryAgent;
    std::unique_ptr<QBluetoothSocket> socket;
    QString deviceAddress;
    QPointer<QIODevice> commandDevice;
    // Names of the discovered devices by address text, for the connection message.
    QHash<QString, QString> deviceNames;
    bool adapterMissingShown = false;
    FileChooser openChooser;
    FileChooser saveChooser;
    std::unique_ptr<veltrane::Exporter> exporter;
    // At slider 0, the next step runs on another thread while the window draws the last one.
    std::unique_ptr<StepAhead> ahead;
};
