#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryFile;

namespace veltrane {

// Makes a film of numbered frames with ffmpeg, run as a separate process. The film is written to
// a temporary file beside its target and put in place through the shared writer only when ffmpeg
// succeeded, so a failed encoding leaves nothing under the film's name.
class FilmEncoder : public QObject
{
    Q_OBJECT

public:
    explicit FilmEncoder(QObject *parent = nullptr);
    ~FilmEncoder() override;

    // The ffmpeg program found on PATH, or "" when there is none.
    static QString ffmpeg();
    // Frames per second of the films.
    static constexpr int kFrameRate = 10;

    // Starts encoding frames 0 .. frameCount-1 of pattern (a printf-style frame name) into film,
    // an MP4 or, by its suffix .gif, a GIF. Returns "" when ffmpeg started, else why not.
    QString start(const QString &pattern, int frameCount, const QString &film);
    bool isRunning() const { return process.state() != QProcess::NotRunning; }
    // Makes a film as start() does, waits for it and gives its bytes in *film; suffix "gif" or
    // "mp4" picks the kind; progress, if given, hears of the frames done. "" or why not.
    static QString make(const QString &pattern, int frameCount, const QString &suffix, QByteArray *film,
                        const std::function<void(int frame, int total)> &progress = {});
    // Blocks until the encoding ends or msecs pass (for callers without an event loop).
    bool waitForFinished(int msecs);

signals:
    // frame of total frames are encoded.
    void progress(int frame, int total);
    // The encoding ended: error is "" when the film is in place.
    void finished(const QString &error);

private:
    void readProgress();
    void ended(int exitCode, QProcess::ExitStatus status);

    QProcess process;
    std::unique_ptr<QTemporaryFile> partial;
    QString target;
    int total = 0;
    bool reported = false;
};

} // namespace veltrane
