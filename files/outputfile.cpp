/*
 * Writes output files so that a failure before the commit leaves an existing regular file as it
 * was. kind() looks at the target once and picks the way: a temporary that replaces the file, a
 * staged copy written over it in place, or a descriptor written to directly. The calls then run
 * open(), write(), commit(), with cancel() dropping whatever is still open; what went to a device,
 * FIFO, socket or standard output cannot be taken back. OutputSet runs several outputs through the
 * same steps together, and writeFile() does it for a single one.
 */
#include "outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace veltrane {

namespace {

// The path with every symbolic link of its final component followed, as far as the links go;
// the result may name a file that does not exist.
QString followLinks(const QString &path)
{
    QString p = path;
    // The limit ends a ring of links, which would otherwise be followed for ever.
    for (int depth = 0; depth < 40; ++depth) {
        const QFileInfo info(p);
        if (!info.isSymLink())
            break;
        p = info.symLinkTarget();
    }
    return p;
}

QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
}

bool mayWrite(const QString &path)
{
    // AT_EACCESS asks for the effective user, the one open() goes by, where a plain access check
    // would ask for the real one.
    return ::faccessat(AT_FDCWD, local(path).constData(), W_OK, AT_EACCESS) == 0;
}

QString kindRefused(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("Filename refers to a directory");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device, not written to");
    return QStringLiteral("not a file, device, FIFO or socket, not written to");
}

// Writes all of bytes to fd with SIGPIPE held back, so a reader that went away is an EPIPE error
// and not the end of the process. Returns 0 or the errno.
int writeAll(int fd, const char *data, qint64 size)
{
    // The mask is changed for this thread alone and put back at the end. A SIGPIPE pending
    // beforehand belongs to someone else, so it is noted here and not consumed below.
    sigset_t pipeSignal, previous, pending;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

    int error = 0;
    for (qint64 done = 0; done < size;) {
        const ssize_t written = ::write(fd, data + done, std::size_t(size - done));
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes makes no progress and sets no errno; it is reported as EIO, or the
        // loop would never end.
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
            break;
        }
        done += written;
    }
    // The failed write left a SIGPIPE pending. It is taken here with a zero timeout, before the
    // mask is restored, since it would otherwise be delivered at that moment.
    if (error == EPIPE && !alreadyPending) {
        const timespec now{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error;
}

} // namespace

FileIdentity FileIdentity::of(const QString &path)
{
    FileIdentity id;
    struct stat info;
    // The system follows the links (including /proc's links to open files); only a name that
    // does not exist is followed by hand, to the file a dangling link would create.
    if (::stat(local(path).constData(), &info) == 0) {
        id.exists = true;
        id.device = info.st_dev;
        id.inode = info.st_ino;
        // Kept beside device and inode so that kind() knows the real path behind the links.
        id.name = QFileInfo(path).canonicalFilePath();
        return id;
    }
    const QFileInfo final(followLinks(path));
    const QString folder = QDir(final.absolutePath()).canonicalPath();
    // Resolving the folder makes two spellings of one new file equal, such as "a.txt" and
    // "./a.txt". If the folder does not exist either, the absolute path is tidied as text.
    id.name = folder.isEmpty() ? QDir::cleanPath(final.absoluteFilePath()) : folder + QLatin1Char('/') + final.fileName();
    return id;
}

bool FileIdentity::sameFileAs(const FileIdentity &other) const
{
    // Device and inode also catch hard links, which share them under different names. A file that
    // does not exist yet has neither, so the names decide, and an empty name matches nothing.
    if (exists && other.exists && device == other.device && inode == other.inode)
        return true;
    return !name.isEmpty() && name == other.name;
}

// The initializers build on each other, so givenPath must be declared before nameText, and
// nameText before whereText. Path "out.txt" with name "table" gives "table out.txt" in errors;
// without a name both texts are the path.
OutputFile::OutputFile(QString path, QString name)
    : givenPath(std::move(path))
    , nameText(name.isEmpty() ? QDir::toNativeSeparators(givenPath) : name)
    , whereText(name.isEmpty() ? nameText : QStringLiteral("%1 %2").arg(name, QDir::toNativeSeparators(givenPath)))
{
}

std::unique_ptr<OutputFile> OutputFile::standardOutput(QString name)
{
    auto out = std::make_unique<OutputFile>(QStringLiteral("-"), std::move(name));
    // kind() and openDirect() test this flag before they look at a path, so the "-" is never
    // opened as a file.
    out->isStandardOutput = true;
    out->whereText = QStringLiteral("%1 (standard output)").arg(out->nameText);
    return out;
}

OutputFile::~OutputFile()
{
    cancel();
}

QString OutputFile::fail(const QString &reason)
{
    return QStringLiteral("%1: %2").arg(whereText, reason);
}

OutputFile::Kind OutputFile::kind()
{
    // The answer is kept, so the clash check, open() and commit() all work from one look at the
    // target.
    if (inspected)
        return targetKind;
    inspected = true;
    if (isStandardOutput) {
        struct stat info;
        // Standard output sent to a regular file gets that file's device and inode, so another
        // output or an input naming the same file is found as a clash. It has no name to compare.
        if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
            id.exists = true;
            id.device = info.st_dev;
            id.inode = info.st_ino;
        }
        targetKind = Kind::Direct;
        return targetKind;
    }

    id = FileIdentity::of(givenPath);
    struct stat info;
    if (::stat(local(givenPath).constData(), &info) != 0) {
        // A dangling link also ends here: the file it points to is created, and the link stays.
        if (errno == ENOENT) {
            finalPath = followLinks(givenPath);
            targetKind = Kind::Atomic; // a new file; a missing folder is reported when opening
        } else {
            refusal = fail(qt_error_string(errno));
            targetKind = Kind::Refused;
        }
        return targetKind;
    }
    // Kept for open(), which gives them to the replacement, and for openDirect(), which compares
    // the type again.
    oldMode = info.st_mode;
    oldOwner = info.st_uid;
    oldGroup = info.st_gid;
    // A regular file is replaced where it lies; anything else is opened by the name given.
    finalPath = S_ISREG(info.st_mode) && !id.name.isEmpty() ? id.name : givenPath;
    if (S_ISREG(info.st_mode)) {
        // Replacing a file needs write permission on its folder, not on the file, so a read-only
        // file has to be refused here explicitly.
        if (!mayWrite(finalPath)) {
            refusal = fail(qt_error_string(errno));
            targetKind = Kind::Refused;
        } else {
            // The temporary must sit beside the file; where it cannot, the file itself is written.
            const QString folder = QFileInfo(finalPath).absolutePath();
            // Creating and renaming a file in a folder takes both write and search permission on
            // it.
            const bool folderWritable =
                ::faccessat(AT_FDCWD, local(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
            targetKind = folderWritable ? Kind::Atomic : Kind::InPlace;
        }
    } else if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        targetKind = Kind::Direct;
        noteText = QStringLiteral("%1: written to it directly")
                       .arg(S_ISCHR(info.st_mode)    ? QStringLiteral("a character device")
                            : S_ISFIFO(info.st_mode) ? QStringLiteral("a FIFO")
                                                     : QStringLiteral("a socket"));
    } else {
        refusal = fail(kindRefused(info.st_mode));
        targetKind = Kind::Refused;
    }
    return targetKind;
}

const FileIdentity &OutputFile::identity()
{
    kind();
    return id;
}

QString OutputFile::open()
{
    switch (kind()) {
    case Kind::Refused:
        return refusal;
    case Kind::Direct:
        return openDirect();
    case Kind::Atomic: {
        auto file = std::make_unique<QSaveFile>(finalPath);
        // Unbuffered, so that every failed write reaches QSaveFile at once and commit() refuses.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return fail(file->errorString());
        // A new file keeps the mode it was created with. For an old one a refused change is
        // accepted: the contents matter more than the owner, and the call goes on.
        if (id.exists) {
            // Keep the old file's owner and group where the process may, then its mode (a change
            // of owner clears the set-id bits).
            if (::fchown(file->handle(), oldOwner, oldGroup) != 0)
                (void)!::fchown(file->handle(), uid_t(-1), oldGroup);
            (void)!::fchmod(file->handle(), oldMode & 07777);
        }
        // Set after everything has succeeded, so after a failed open() write() and commit() answer
        // "not open".
        device = std::move(file);
        return QString();
    }
    case Kind::InPlace: {
        // The bytes gather in a temporary elsewhere; the target is not touched before
        // commitInPlace().
        auto staging = std::make_unique<QTemporaryFile>();
        if (!staging->open())
            return fail(staging->errorString());
        device = std::move(staging);
        noteText = QStringLiteral("its folder is read-only, so the file was overwritten in place");
        return QString();
    }
    }
    return refusal;
}

QString OutputFile::openDirect()
{
    if (isStandardOutput) {
        // Fails when the process was started with its standard output closed.
        if (::fcntl(STDOUT_FILENO, F_GETFL) < 0)
            return fail(qt_error_string(errno));
        directFd = STDOUT_FILENO;
        return QString();
    }
    const QByteArray name = local(finalPath);
    int fd = -1;
    if (S_ISSOCK(oldMode)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The name needs a zero byte after it, which the zeroed address supplies, so a name
        // exactly as long as sun_path is refused too.
        if (std::size_t(name.size()) >= sizeof address.sun_path)
            return fail(qt_error_string(ENAMETOOLONG));
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return fail(qt_error_string(errno));
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            const int error = errno;
            ::close(fd);
            return fail(qt_error_string(error));
        }
    } else {
        // Not blocking: a FIFO with no reader fails with ENXIO instead of waiting for one.
        fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && errno == ENXIO && S_ISFIFO(oldMode)) {
            if (!waitForReader)
                return fail(QStringLiteral("no program is reading from this FIFO"));
            // Opened without O_NONBLOCK, this waits until a reader opens the other end; a signal
            // interrupting the wait starts it again.
            do
                fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            while (fd < 0 && errno == EINTR);
        }
        // Once past this check the descriptor is set to blocking again, because writeAll() would
        // take the EAGAIN of a full pipe for an error.
        if (fd < 0)
            return fail(qt_error_string(errno));
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    // The target was looked at before it was opened: it must still be what it was.
    struct stat info;
    // Compares just the type bits, so a change of permissions in between does not count.
    if (::fstat(fd, &info) != 0 || (info.st_mode & S_IFMT) != (oldMode & S_IFMT)) {
        ::close(fd);
        return fail(QStringLiteral("changed while it was being opened"));
    }
    directFd = fd;
    return QString();
}

QString OutputFile::write(const QByteArray &bytes)
{
    if (directFd >= 0) {
        if (const int error = writeAll(directFd, bytes.constData(), bytes.size()))
            return fail(qt_error_string(error));
        return QString();
    }
    if (!device)
        return fail(QStringLiteral("not open"));
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = device->write(bytes.constData() + done, bytes.size() - done);
        // A result of 0 counts as failure as well, otherwise the loop could spin without progress.
        if (written <= 0)
            return fail(device->errorString());
        done += written;
    }
    return QString();
}

QString OutputFile::sync()
{
    // Does nothing for the other kinds or a second time, so OutputSet can sync every output early
    // and commit() can still call it.
    if (synced || targetKind != Kind::Atomic || !device)
        return QString();
    // The cast holds because open() gives the Atomic kind a QSaveFile and nothing else.
    auto *file = static_cast<QSaveFile *>(device.get());
    // QSaveFile ignores a failed sync, but that is where a full disk may first show.
    if (::fsync(file->handle()) != 0 && errno != EINVAL && errno != EROFS) {
        // Taken before cancel(), which closes the file and may change errno.
        const int error = errno;
        cancel();
        return fail(qt_error_string(error));
    }
    synced = true;
    return QString();
}

QString OutputFile::recheck()
{
    if (targetKind != Kind::Atomic && targetKind != Kind::InPlace)
        return QString();
    struct stat info;
    // A missing target is fine when the commit will rename a file into its place. In place it is
    // an error, because the file has to be there to be overwritten.
    if (::stat(local(finalPath).constData(), &info) != 0)
        return errno == ENOENT && targetKind == Kind::Atomic ? QString() : fail(qt_error_string(errno));
    return S_ISREG(info.st_mode) ? QString() : fail(kindRefused(info.st_mode));
}

QString OutputFile::commit()
{
    if (directFd >= 0) {
        // The member is cleared before closing, so a later cancel() or the destructor cannot close
        // the same number twice, by then perhaps another file's.
        const int fd = std::exchange(directFd, -1);
        // EINTR is let pass, since on Linux the descriptor is released even then.
        if (fd != STDOUT_FILENO && ::close(fd) != 0 && errno != EINTR)
            return fail(qt_error_string(errno));
        return QString();
    }
    if (!device)
        return fail(QStringLiteral("not open"));
    if (targetKind == Kind::InPlace)
        return commitInPlace();
    if (const QString error = sync(); !error.isEmpty())
        return error;
    // Ownership moves to this local pointer, so whether the rename succeeds or not, nothing is
    // left for cancel() and the QSaveFile is destroyed on return.
    auto file = std::unique_ptr<QSaveFile>(static_cast<QSaveFile *>(device.release()));
    if (!file->commit())
        return fail(file->errorString());
    return QString();
}

QString OutputFile::commitInPlace()
{
    // Held locally so that the temporary is removed on every way out.
    const std::unique_ptr<QIODevice> staging = std::move(device);
    if (!staging->seek(0))
        return fail(staging->errorString());
    // O_TRUNC empties the old file here, which is why all the bytes were staged first. Without
    // O_CREAT a file that has vanished is an error and is not made anew.
    const int fd = ::open(local(finalPath).constData(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(qt_error_string(errno));
    int error = 0;
    while (!error) {
        const QByteArray chunk = staging->read(1 << 16);
        if (chunk.isEmpty())
            break;
        error = writeAll(fd, chunk.constData(), chunk.size());
    }
    // EINVAL and EROFS mean that the target does not support syncing, not that data was lost.
    if (!error && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    // Closed in every case, but the first error is the one reported.
    if (::close(fd) != 0 && !error && errno != EINTR)
        error = errno;
    if (error)
        return fail(qt_error_string(error));
    return QString();
}

// May be called at any point and more than once: after a commit or an earlier cancel there is
// nothing left to drop.
void OutputFile::cancel()
{
    if (directFd >= 0) {
        if (directFd != STDOUT_FILENO)
            ::close(directFd);
        directFd = -1;
    }
    if (auto *file = qobject_cast<QSaveFile *>(device.get()))
        file->cancelWriting();
    device.reset(); // a QSaveFile or QTemporaryFile not committed removes its temporary
}

OutputFile &OutputSet::add(const QString &path, const QString &name)
{
    // Held by pointer, so the reference returned stays valid when later outputs make the container
    // grow.
    outputs.push_back(std::make_unique<OutputFile>(path, name));
    return *outputs.back();
}

OutputFile &OutputSet::addStandardOutput(const QString &name)
{
    outputs.push_back(OutputFile::standardOutput(name));
    return *outputs.back();
}

void OutputSet::addInput(const QString &path, const QString &name)
{
    // The identity is taken at this call, not when clashes() runs.
    inputs.emplace_back(FileIdentity::of(path), name);
}

QString OutputSet::clashes()
{
    // Compares each pair once and opens nothing, so it can run before open() creates any
    // temporary.
    for (std::size_t a = 0; a < outputs.size(); ++a) {
        const FileIdentity &first = outputs[a]->identity();
        const bool direct = outputs[a]->kind() == OutputFile::Kind::Direct;
        for (std::size_t b = a + 1; b < outputs.size(); ++b) {
            // Two outputs to one device or pipe only interleave; one of them a file, and it is lost.
            if (direct && outputs[b]->kind() == OutputFile::Kind::Direct)
                continue;
            if (first.sameFileAs(outputs[b]->identity()))
                return QStringLiteral("%1 and %2 name the same file").arg(outputs[a]->name(), outputs[b]->name());
        }
        for (const auto &[input, name] : inputs) {
            if (first.sameFileAs(input))
                return QStringLiteral("%1 names the input %2").arg(outputs[a]->name(), name);
        }
    }
    return QString();
}

QString OutputSet::open()
{
    // Refusals are reported before anything is opened, so nothing needs undoing here; open() on
    // such an output just returns the stored reason.
    for (const auto &out : outputs) {
        if (out->kind() == OutputFile::Kind::Refused)
            return out->open();
    }
    // Files first, so that their errors come before a wait for a FIFO's reader.
    for (const bool direct : {false, true}) {
        for (const auto &out : outputs) {
            if ((out->kind() == OutputFile::Kind::Direct) != direct)
                continue;
            if (const QString error = out->open(); !error.isEmpty()) {
                // Drops the temporaries of the outputs opened before this one.
                cancel();
                return error;
            }
        }
    }
    return QString();
}

QString OutputSet::commit()
{
    // Everything that can fail for want of space is done before the first file is replaced.
    for (const auto &out : outputs) {
        // The recheck follows the sync, as close to the replacing as it can be, and catches a
        // target that has meanwhile turned into a folder or a device.
        QString error = out->sync();
        if (error.isEmpty())
            error = out->recheck();
        if (!error.isEmpty()) {
            cancel();
            return error;
        }
    }
    for (const auto &out : outputs) {
        if (const QString error = out->commit(); !error.isEmpty()) {
            // Outputs committed earlier in this loop stay replaced; the cancel drops those still
            // waiting.
            cancel();
            return error;
        }
    }
    return QString();
}

void OutputSet::cancel()
{
    for (const auto &out : outputs)
        out->cancel();
}

QString writeFile(const QString &path, const QByteArray &bytes, QString *note)
{
    OutputFile out(path);
    // Each step runs if the one before succeeded. After a failure the destructor of out cancels,
    // which removes the temporary.
    QString error = out.open();
    if (error.isEmpty())
        error = out.write(bytes);
    if (error.isEmpty())
        error = out.commit();
    if (note)
        *note = error.isEmpty() ? out.note() : QString();
    return error;
}

} // namespace veltrane
