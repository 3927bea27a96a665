/*
 * Runs ffmpeg as a child process and turns its output into progress and finished signals. start()
 * checks the request, opens a temporary file beside the target and launches the program;
 * readProgress() parses standard output while it runs. Both a normal end and a failed launch
 * arrive in ended(), which copies a good result to the target, drops the temporary file and
 * reports once. make() wraps the same path in a blocking call that returns the film's bytes.
 */
#include "filmencoder.h"

#include "outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace veltrane {

FilmEncoder::FilmEncoder(QObject *parent)
    : QObject(parent)
{
    connect(&process, &QProcess::readyReadStandardOutput, this, &FilmEncoder::readProgress);
    connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &FilmEncoder::ended);
    // QProcess sends no finished() for a program that could not be launched, so this case is
    // passed on as a crash and takes the failure branch of ended().
    connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended(-1, QProcess::CrashExit);
    });
}

FilmEncoder::~FilmEncoder()
{
    // Disconnecting first keeps the killed process from calling ended() on an object that is being
    // destroyed.
    if (isRunning()) {
        process.disconnect(this);
        process.kill();
        process.waitForFinished(5000);
    }
}

QString FilmEncoder::ffmpeg()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QString FilmEncoder::start(const QString &pattern, int frameCount, const QString &film)
{
    const QString shown = QDir::toNativeSeparators(film);
    if (isRunning())
        return QStringLiteral("%1: another film is still being made").arg(shown);
    const QString program = ffmpeg();
    if (program.isEmpty())
        return QStringLiteral("ffmpeg is not installed (not found on PATH)");
    if (frameCount < 1)
        return QStringLiteral("%1: no frames to make a film of").arg(shown);

    // Opening the temporary file in the target's own folder makes an unusable folder show up
    // before any encoding is done.
    const QFileInfo info(film);
    partial = std::make_unique<QTemporaryFile>(info.dir().filePath(QStringLiteral(".%1-XXXXXX").arg(info.fileName())));
    if (!partial->open())
        return QStringLiteral("%1: %2").arg(shown, partial->errorString());
    // Closing leaves the file and its name in place for ffmpeg to fill; partial still removes it
    // when destroyed.
    partial->close();

    // The temporary name ends in random characters, so the format comes from the target's suffix
    // and is passed explicitly with -f.
    const bool gif = info.suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0;
    // -y is needed because the output file already exists. -progress pipe:1 feeds readProgress(),
    // and -frames:v stops the input at frameCount even if the folder holds higher-numbered
    // pictures from an earlier recording.
    QStringList args = {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
                        QStringLiteral("error"), QStringLiteral("-nostats"), QStringLiteral("-progress"),
                        QStringLiteral("pipe:1"), QStringLiteral("-framerate"), QString::number(kFrameRate),
                        QStringLiteral("-start_number"), QStringLiteral("0"), QStringLiteral("-i"), pattern,
                        QStringLiteral("-frames:v"), QString::number(frameCount)};
    if (gif) {
        // A palette made from the frames themselves keeps the states' colours exact.
        args << QStringLiteral("-vf") << QStringLiteral("split[a][b];[a]palettegen[p];[b][p]paletteuse")
             << QStringLiteral("-f") << QStringLiteral("gif");
    } else {
        // 4:2:0 video needs even sides; the padding is black, the colour of the empty view.
        args << QStringLiteral("-vf") << QStringLiteral("pad=ceil(iw/2)*2:ceil(ih/2)*2") << QStringLiteral("-pix_fmt")
             << QStringLiteral("yuv420p") << QStringLiteral("-f") << QStringLiteral("mp4");
    }
    args << partial->fileName();

    // ended() reads these fields, so they are set before the process can report anything.
    target = film;
    total = frameCount;
    reported = false;
    process.start(program, args);
    return QString();
}

QString FilmEncoder::make(const QString &pattern, int frameCount, const QString &suffix, QByteArray *film,
                          const std::function<void(int, int)> &progress)
{
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return QStringLiteral("no temporary folder for the film: %1").arg(scratch.errorString());
    // The suffix in this name is what makes start() choose between GIF and MP4.
    const QString made = scratch.filePath(QStringLiteral("film.") + suffix);
    FilmEncoder encoder;
    QString result;
    connect(&encoder, &FilmEncoder::progress, [&progress](int frame, int total) {
        if (progress)
            progress(frame, total);
    });
    connect(&encoder, &FilmEncoder::finished, [&result](const QString &error) { result = error; });
    if (const QString error = encoder.start(pattern, frameCount, made); !error.isEmpty())
        return error;
    // -1 waits without a limit. The finished signal is delivered during the wait, so result is
    // already filled in when this returns.
    encoder.waitForFinished(-1);
    if (!result.isEmpty())
        return result;
    QFile file(made);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(made), file.errorString());
    *film = file.readAll();
    return QString();
}

bool FilmEncoder::waitForFinished(int msecs)
{
    return !isRunning() || process.waitForFinished(msecs);
}

void FilmEncoder::readProgress()
{
    // An incomplete line stays buffered until its line feed arrives; "frame=42" then gives 42 from
    // the text after the sixth character.
    while (process.canReadLine()) {
        const QByteArray line = process.readLine().trimmed();
        if (line.startsWith("frame="))
            emit progress(line.mid(6).toInt(), total);
    }
}

void FilmEncoder::ended(int exitCode, QProcess::ExitStatus status)
{
    // reported is cleared by start(), so one encoding yields at most one finished signal.
    if (reported)
        return;
    reported = true;
    const QString shown = QDir::toNativeSeparators(target);
    QString error;
    if (status != QProcess::NormalExit || exitCode != 0) {
        // Just the last line of ffmpeg's error output goes into the message.
        const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1);
        error = QStringLiteral("%1: ffmpeg failed%2").arg(shown, said.isEmpty() ? QString() : QStringLiteral(": ") + said);
    } else {
        QFile made(partial->fileName());
        if (!made.open(QIODevice::ReadOnly))
            error = QStringLiteral("%1: %2").arg(shown, made.errorString());
        else
            error = writeFile(target, made.readAll());
    }
    // The temporary file is deleted on success and failure alike, before listeners hear of the
    // end.
    partial.reset();
    emit finished(error);
}

} // namespace veltrane
