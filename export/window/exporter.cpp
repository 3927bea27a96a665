/*
 * Carries out the window's exports and reports each outcome through message(). Pictures, plots and
 * history are written at once after a file is chosen. Recording goes through stages:
 * setRecording() stores the settings, beginRecording() creates the frame sequence when a run is
 * under way or starts, and generationDone() adds pictures. endRecording() closes the sequence and
 * may hand it to the film encoder, which finishes later through signals. It needs the settings, so
 * disarm() has to come after it.
 */
#include "exporter.h"

#include "automaton.h"
#include "exportfile.h"
#include "filmencoder.h"
#include "historycsv.h"
#include "latticeimage.h"
#include "outputfile.h"
#include "outputimage.h"
#include "plotexport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>

namespace veltrane {

namespace {

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// "1 generation", "4 generations".
QString counted(qint64 count, const QString &one, const QString &many)
{
    // 0 takes the plural, as in "0 pictures".
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

// "<what> saved to <path>", with the writer's note when it has one.
QString savedTo(const QString &what, const QString &path, const QString &note, const QString &more = QString())
{
    QString text = QStringLiteral("%1 saved to %2").arg(what, shownPath(path));
    if (!more.isEmpty())
        text += QStringLiteral(" (%1)").arg(more);
    if (!note.isEmpty())
        text += QStringLiteral("; ") + note;
    return text;
}

QString generations(qint64 count)
{
    return counted(count, QStringLiteral("generation"), QStringLiteral("generations"));
}

} // namespace

Exporter::Exporter(const Automaton &automaton, QCustomPlot *plot, QWidget *window)
    : automaton(automaton)
    , plot(plot)
    , window(window)
{
}

Exporter::~Exporter() = default;

void Exporter::setChoosers(ExportChoosers c)
{
    choosers = std::move(c);
}

bool Exporter::isEncoding() const
{
    return encoder && encoder->isRunning();
}

QString Exporter::chooseFile(const QString &title, const QString &filter, const QString &suffix)
{
    // A chooser that has been set replaces the dialog. A cancelled choice is an empty string,
    // which withDefaultSuffix() leaves empty for the callers to test.
    const QString chosen = choosers.saveFile ? choosers.saveFile(title, filter)
                                             : QFileDialog::getSaveFileName(window, title, QString(), filter);
    return withDefaultSuffix(chosen, suffix);
}

void Exporter::exportLattice()
{
    const int n = automaton.lattice.dimension();
    const int suggested = fittedCellSize(n);
    // The inner qMax avoids dividing by zero for an empty lattice, the outer one keeps the range
    // valid for a huge one; n = 100 allows up to 163 pixels per cell.
    const int largest = qMax(1, kMaxPictureSide / qMax(1, n));
    int side = 0;
    // From either source, a side of 0 means the choice was cancelled.
    if (choosers.cellSize) {
        side = choosers.cellSize(suggested, largest);
    } else {
        bool ok = false;
        side = QInputDialog::getInt(window, tr("Export lattice picture"), tr("Pixels per cell:"), suggested, 1, largest,
                                    1, &ok);
        side = ok ? side : 0;
    }
    if (side == 0)
        return;
    const QString path = chooseFile(tr("Export lattice picture"), tr("PNG pictures (*.png)"), QStringLiteral("png"));
    if (path.isEmpty())
        return;
    // The default suffix is added just to names without one, so a name such as "a.jpg" gets this
    // far and is refused.
    if (QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0) {
        emit message(tr("Lattice picture not saved: %1 is not a .png name").arg(shownPath(path)));
        return;
    }
    const QImage image = latticeImage(automaton.lattice, side);
    if (image.isNull()) {
        emit message(tr("Lattice picture not saved: %1 pixels per cell make it wider than %2 pixels")
                         .arg(side)
                         .arg(kMaxPictureSide));
        return;
    }
    QString note;
    const QString error = writeImageFile(path, image, &note);
    if (error.isEmpty())
        emit message(savedTo(tr("Lattice picture"), path, note, tr("%1 × %1 pixels").arg(image.width())));
    else
        emit message(tr("Lattice picture not saved: %1").arg(error));
}

void Exporter::exportPlot()
{
    const QString path = chooseFile(tr("Export population plot"),
                                    tr("PNG pictures (*.png);;PDF documents (*.pdf);;SVG drawings (*.svg)"),
                                    QStringLiteral("png"));
    if (path.isEmpty())
        return;
    QString note;
    const QString error = savePlot(plot, path, &note);
    if (error.isEmpty())
        emit message(savedTo(tr("Population plot"), path, note));
    else
        emit message(tr("Population plot not saved: %1").arg(error));
}

void Exporter::exportHistory()
{
    const QString path = chooseFile(tr("Export history"), tr("CSV files (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    QString note;
    const QString error = writeFile(path, historyCsv(automaton), &note);
    if (error.isEmpty())
        emit message(savedTo(tr("History"), path, note, generations(qint64(automaton.historyT.size()))));
    else
        emit message(tr("History not saved: %1").arg(error));
}

void Exporter::setRecording(bool on, bool running)
{
    // Switching off ends a running recording first, because endRecording() still reads the
    // settings that disarm() clears.
    if (!on) {
        if (isRecording())
            endRecording(tr("Recording stopped"));
        else if (isArmed())
            emit message(tr("Recording cancelled"));
        disarm();
        return;
    }
    // Being switched on again keeps the present settings and merely repeats the state to
    // listeners.
    if (isArmed()) {
        emit recordingChanged(true);
        return;
    }
    // A new recording numbers its pictures from 0 and could overwrite, in the same folder, those
    // the encoder is still reading.
    if (isEncoding()) {
        emit message(tr("Recording not started: the last film is still being made"));
        emit recordingChanged(false);
        return;
    }
    std::optional<RecordingSettings> chosen;
    if (choosers.recording) {
        chosen = choosers.recording();
    } else {
        RecordDialog dialog(window);
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.settings();
    }
    // Each refused or cancelled start answers with recordingChanged(false), so a control that was
    // switched on can go back.
    if (!chosen) {
        emit recordingChanged(false);
        return;
    }
    if (const QString problem = checkWritableFolder(chosen->folder); !problem.isEmpty()) {
        emit message(tr("Recording not started: %1").arg(problem));
        emit recordingChanged(false);
        return;
    }
    settings = chosen;
    // Sent before beginRecording(), which may fail and send false; the other order would leave
    // listeners believing that recording is on.
    emit recordingChanged(true);
    if (running)
        beginRecording();
    else
        emit message(tr("Recording from the next start: a picture every %1 into %2")
                         .arg(generations(settings->every), shownPath(settings->folder)));
}

void Exporter::beginRecording()
{
    // The cell size is fixed here for the whole sequence, so all its pictures have the same side
    // as long as the lattice keeps its dimension.
    frames = std::make_unique<FrameSequence>(settings->folder, fittedCellSize(automaton.lattice.dimension()));
    startGeneration = automaton.generation;
    // The first picture shows the lattice as it stands, before another generation is computed. If
    // it cannot be written, nothing stays armed.
    if (const QString error = frames->add(automaton.lattice); !error.isEmpty()) {
        frames.reset();
        disarm();
        emit message(tr("Recording not started: %1").arg(error));
        return;
    }
    emit message(tr("Recording a picture every %1 into %2").arg(generations(settings->every), shownPath(settings->folder)));
}

void Exporter::runStarted()
{
    if (isArmed() && !isRecording())
        beginRecording();
}

// Counting is relative to the start: with every = 5 and a start at generation 12, pictures follow
// at 17 and 22. settings->every must not be 0, as it is the divisor.
void Exporter::generationDone()
{
    if (!isRecording() || (automaton.generation - startGeneration) % settings->every != 0)
        return;
    // A failed picture ends the recording, but those already written are kept and can still become
    // a film.
    if (const QString error = frames->add(automaton.lattice); !error.isEmpty()) {
        endRecording(tr("Recording stopped: %1").arg(error));
        disarm();
    }
}

// Stopping a run also clears the settings, so the next run records only after setRecording() is
// called again.
void Exporter::runStopped()
{
    if (!isRecording())
        return;
    endRecording(tr("Recording stopped"));
    disarm();
}

// Settings that are armed but not yet in use survive a rebuild, since beginRecording() works out
// the cell size from the lattice of that moment.
void Exporter::latticeRebuilt()
{
    if (!isRecording())
        return;
    endRecording(tr("Recording stopped because the lattice was rebuilt"));
    disarm();
}

// Both frames and settings must be set on entry. Moving frames out empties the member at once, so
// the recording is already over when the messages go out; the local sequence lives until the
// return, and the encoder gets its pattern and count by then.
void Exporter::endRecording(const QString &why)
{
    const std::unique_ptr<FrameSequence> done = std::move(frames);
    const QString folder = shownPath(done->folder());
    const QString kept =
        tr("%1: %2 in %3").arg(why, counted(done->count(), QStringLiteral("picture"), QStringLiteral("pictures")), folder);
    const QString film = settings->filmPath();
    if (film.isEmpty() || done->count() == 0) {
        emit message(kept);
        return;
    }
    if (FilmEncoder::ffmpeg().isEmpty()) {
        emit message(tr("%1; no film made: ffmpeg is not installed (not found on PATH), the pictures stay").arg(kept));
        return;
    }
    if (!encoder)
        encoder = std::make_unique<FilmEncoder>();
    // The encoder is reused between recordings. Without this disconnect the earlier lambdas would
    // fire too and report the previous film's text and path.
    encoder->disconnect(this);
    connect(encoder.get(), &FilmEncoder::progress, this, [this](int frame, int total) {
        emit message(tr("Making the film: frame %1 of %2").arg(frame).arg(total));
    });
    // kept and film are captured by value because this runs after endRecording() has returned.
    connect(encoder.get(), &FilmEncoder::finished, this, [this, kept, film](const QString &error) {
        if (error.isEmpty())
            emit message(tr("%1; film saved to %2").arg(kept, shownPath(film)));
        else
            emit message(tr("%1; no film made: %2").arg(kept, error));
    });
    // The signals are connected before the start so that no report is missed. An error returned
    // here comes from the checks ahead of the launch, which send no finished signal, so it is
    // reported directly.
    if (const QString error = encoder->start(done->pattern(), done->count(), film); !error.isEmpty())
        emit message(tr("%1; no film made: %2").arg(kept, error));
    else
        emit message(tr("%1; making the film %2").arg(kept, shownPath(film)));
}

// Listeners are told even when nothing was armed, which makes repeated calls harmless.
void Exporter::disarm()
{
    settings.reset();
    emit recordingChanged(false);
}

} // namespace veltrane
