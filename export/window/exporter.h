#pragma once

#include "frames.h"
#include "recorddialog.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QCustomPlot;
class QWidget;

namespace veltrane {

class Automaton;
class FilmEncoder;

// Where the exports ask the user; each member left empty uses the dialog.
struct ExportChoosers
{
    // A file name to save to, given the dialog's title and filter; "" cancels.
    std::function<QString(const QString &title, const QString &filter)> saveFile;
    // Pixels per cell of the lattice picture, 1..largest, suggested first; 0 cancels.
    std::function<int(int suggested, int largest)> cellSize;
    // The settings of a recording; none cancels.
    std::function<std::optional<RecordingSettings>()> recording;
};

// The window's exports: the lattice picture, the population plot, the history and recordings
// of a run. Each reports through message() where it went or why not, and only reads the lattice.
class Exporter : public QObject
{
    Q_OBJECT

public:
    // Exports automaton's lattice and history and plot's drawing; dialogs open over window.
    Exporter(const Automaton &automaton, QCustomPlot *plot, QWidget *window);
    ~Exporter() override;

    void setChoosers(ExportChoosers choosers);

    // Asks for a cell size and a file, writes the lattice as PNG.
    void exportLattice();
    // Asks for a file, writes the plot as PNG, PDF or SVG by its suffix.
    void exportPlot();
    // Asks for a file, writes the history as CSV.
    void exportHistory();

    // on: asks for the settings and arms a recording, which starts at once when running is true,
    // else at the next runStarted(). off: ends the recording armed or under way.
    void setRecording(bool on, bool running);
    // The automaton was started, has made a generation, was stopped; the lattice was rebuilt.
    void runStarted();
    void generationDone();
    void runStopped();
    void latticeRebuilt();

    bool isArmed() const { return settings.has_value(); }
    bool isRecording() const { return frames != nullptr; }
    bool isEncoding() const;

signals:
    // A line for the status bar.
    void message(const QString &text);
    // Whether a recording is armed or under way now.
    void recordingChanged(bool on);

private:
    QString chooseFile(const QString &title, const QString &filter, const QString &suffix);
    void beginRecording();
    // Ends the recording under way; why is said first ("Recording stopped", ...).
    void endRecording(const QString &why);
    void disarm();

    const Automaton &automaton;
    QCustomPlot *plot;
    QPointer<QWidget> window;
    ExportChoosers choosers;

    std::optional<RecordingSettings> settings;
    std::unique_ptr<FrameSequence> frames;
    std::int64_t startGeneration = 0;
    std::unique_ptr<FilmEncoder> encoder;
};

} // namespace veltrane
