#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

#include <sys/types.h>

class QIODevice;

namespace veltrane {

// What a path names once its symbolic links are followed: the folder canonicalised plus the final
// name, and the device and inode when the file exists (which also catches hard links).
struct FileIdentity
{
    QString name;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;

    static FileIdentity of(const QString &path);
    bool sameFileAs(const FileIdentity &other) const;
};

// One file the program writes, all or nothing where the target allows it.
// - absent or a regular file (a symbolic link is followed to the file it points to, existing or
//   not): written to a temporary beside it and renamed over it on commit, after a checked flush and
//   fsync; the old file keeps its content on any failure, and its owner and mode are carried over
//   where the process may. A hard link to the old file keeps the old content.
// - a writable regular file in a folder the process may not write to: staged elsewhere and copied
//   into the file on commit ("in place"); note() says so.
// - a character device, FIFO or socket: written to directly, as the bytes come; note() says so.
// - anything else (a folder, a block device) is refused before anything is opened.
// Every error is "<where>: <system reason>".
class OutputFile
{
public:
    enum class Kind { Atomic, InPlace, Direct, Refused };

    // name (an option, say) names the output in messages, before the path; empty: the path alone.
    explicit OutputFile(QString path, QString name = QString());
    // The process's standard output, written directly.
    static std::unique_ptr<OutputFile> standardOutput(QString name);
    ~OutputFile(); // an output not committed is cancelled

    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Opening a FIFO nobody reads waits for a reader when true; fails at once when false (default).
    void setWaitForReader(bool wait) { waitForReader = wait; }

    // Follows the links and looks at the target without opening it; repeats give the same answer.
    Kind kind();
    const FileIdentity &identity();

    // Opens the temporary, the staging file or the target itself: empty, or the error.
    QString open();
    // Writes all of bytes (open() first): empty, or the error, after which only cancel() remains.
    QString write(const QByteArray &bytes);
    // Flushes and syncs an atomic output, the last step that can fail for want of space: empty, or
    // the error (the output is then cancelled).
    QString sync();
    // Looks at the target again: empty, or the error if it is no longer a file to replace (say, a
    // folder now stands in its place).
    QString recheck();
    // Puts the written bytes in place: empty, or the error (the old file is then intact unless
    // the output is in place or direct).
    QString commit();
    // Drops what was written; the target stays as it was (a direct target keeps what it got).
    void cancel();

    // Empty, or what the user should know of how the file was written.
    QString note() const { return noteText; }
    // The output in messages: "<name> <path>", or the path; name(): the name, or the path.
    QString where() const { return whereText; }
    QString name() const { return nameText; }
    QString path() const { return givenPath; }

private:
    QString fail(const QString &reason);
    QString openDirect();
    QString commitInPlace();

    QString givenPath;
    QString nameText;
    QString whereText;
    QString finalPath; // after following links
    bool inspected = false;
    bool isStandardOutput = false;
    bool waitForReader = false;
    bool synced = false;
    Kind targetKind = Kind::Refused;
    QString refusal;
    FileIdentity id;
    mode_t oldMode = 0;
    uid_t oldOwner = 0;
    gid_t oldGroup = 0;
    int directFd = -1;
    std::unique_ptr<QIODevice> device;
    QString noteText;
};

// Several outputs of one job: every target is checked before any is opened, everything is written
// to temporaries, and nothing is put in place unless every write succeeded.
class OutputSet
{
public:
    // Adds an output named as OutputFile's constructor says; the set owns it.
    OutputFile &add(const QString &path, const QString &name = QString());
    OutputFile &addStandardOutput(const QString &name);
    // A file the outputs must not replace; name names it in messages.
    void addInput(const QString &path, const QString &name);

    // Two outputs that are one file (unless both are written directly: two to /dev/null are
    // fine), or an output that is an input: empty, or the clash.
    QString clashes();
    // Refuses unusable targets, then opens every output: empty, or the first error (then nothing
    // was touched, but for a direct target that already had a reader or device opened).
    QString open();
    // Syncs every output, looks at every target again, then commits them in the order added:
    // empty, or the first error (nothing is replaced unless it came from a commit itself).
    QString commit();
    void cancel();

private:
    std::vector<std::unique_ptr<OutputFile>> outputs;
    std::vector<std::pair<FileIdentity, QString>> inputs;
};

// Writes bytes as the whole of path as an OutputFile does: empty, or "<path>: <reason>". *note, if
// given, receives the output's note.
QString writeFile(const QString &path, const QByteArray &bytes, QString *note = nullptr);

} // namespace veltrane
