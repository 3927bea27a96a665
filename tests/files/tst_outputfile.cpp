/*
 * Runs the output writer against real files, links, FIFOs, sockets and devices, then compares the
 * error text, the note, the bytes and the folder listing with what each case expects. Single
 * writes go through writeFile or an OutputFile, and groups go through an OutputSet, whose outputs
 * are added, opened, written and then committed or cancelled. Tests that touch the disk work in a
 * temporary folder of their own, but fsyncFailsWith, signal actions, resource limits and user
 * rights belong to the whole process. A test that changes one of these puts it back before its
 * first check of the result, because a failed check returns from the test at once.
 */
#include "outputfile.h"
#include "outputimage.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using veltrane::OutputFile;
using veltrane::OutputSet;
using veltrane::writeFile;

// fsync as the writer sees it: the real call, or the error a test asks for.
static int fsyncFailsWith = 0;
// Defined in the test program under the C library's own name, so that calls linked against fsync
// arrive here. The switch is read on each call: while it is non-zero every sync fails, so a test
// sets it just before the step it aims at and clears it right after.
extern "C" int fsync(int fd)
{
    if (fsyncFailsWith) {
        errno = fsyncFailsWith;
        return -1;
    }
    // The system call is made directly because calling fsync here would recurse. It keeps the same
    // contract: -1 with errno set on failure.
    return int(::syscall(SYS_fsync, fd));
}

namespace {

const QByteArray kOld("old\n");
// At 20 bytes this is longer than kOld's 4, and longer than the 8-byte file limit set in
// failureKeepsOldFile.
const QByteArray kNew("2222\n2002\n2002\n2222\n");

// Everything a file descriptor has ready to read, without waiting.
QByteArray drain(int fd)
{
    QByteArray got;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Zero means the other side has closed, and a negative result covers a non-blocking
        // descriptor that has nothing more to give. On a blocking descriptor the loop ends when
        // the writer closes its end.
        if (n <= 0)
            break;
        got.append(buffer, int(n));
    }
    return got;
}

// A listening socket at path; the writer's connection waits in its backlog until accepted.
int listeningSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The struct starts zeroed and at most its size less one byte is copied, so the name stays
    // terminated. A longer path is cut to fit.
    std::memcpy(address.sun_path, name.constData(), std::size_t(qMin<int>(name.size(), sizeof address.sun_path - 1)));
    // The tests run left to right, so nothing is bound or listened on without a valid descriptor.
    // Callers take -1 as failure.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
        return -1;
    return fd;
}

// Makes a device node of the given kind with mode 0666 less the umask. It returns false when the
// system refuses, so callers check for root first.
bool makeNode(const QString &path, mode_t kind, dev_t device)
{
    return ::mknod(QFile::encodeName(path).constData(), kind | 0666, device) == 0;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot named before that ending. A row's values are fetched by column name, so the names
// in QFETCH must match those in addColumn.
class TestOutputFile : public QObject
{
    Q_OBJECT

private slots:
    void targets_data();
    void targets();
    void readerThatLeftIsAnError();
    void failureKeepsOldFile_data();
    void failureKeepsOldFile();
    void readOnlyFolderWritesInPlace();
    void keepsOwnerAndMode_data();
    void keepsOwnerAndMode();
    void hardLinkKeepsOldContent();
    void clashes_data();
    void clashes();
    void setCommitsAllOrNothing_data();
    void setCommitsAllOrNothing();
    void setLooksAgainBeforeCommit();
    void imageFormatByExtension_data();
    void imageFormatByExtension();
};

// Each row writes kNew to {dir}/target, set up as the row says, and checks what target is after.
void TestOutputFile::targets_data()
{
    // Picks the branch of targets() that prepares the path; the string must match one tested
    // there, or nothing is prepared.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("error"); // after "<target>: "; empty: the write succeeds
    QTest::addColumn<QString>("typeAfter");
    // A non-empty value must occur somewhere in the writer's note. An empty value means the note
    // itself must be empty.
    QTest::addColumn<QString>("note");

    QTest::newRow("absent") << "absent" << "" << "file" << "";
    QTest::newRow("regular file") << "regular" << "" << "file" << "";
    // The type after is that of the path itself, not of what it leads to, so "link" shows that the
    // link was written through and not replaced by a file.
    QTest::newRow("link to a file") << "link" << "" << "link" << "";
    QTest::newRow("link to a link to a file") << "chain" << "" << "link" << "";
    QTest::newRow("dangling link") << "dangling" << "" << "link" << "";
    QTest::newRow("device node") << "device" << "" << "character device" << "a character device";
    QTest::newRow("link to /dev/null") << "link to null" << "" << "link" << "a character device";
    // /dev/full can be opened but refuses every write for lack of space, so this error appears
    // after a successful open.
    QTest::newRow("link to /dev/full") << "link to full" << "No space left on device" << "link" << "";
    QTest::newRow("FIFO with a reader") << "fifo" << "" << "fifo" << "a FIFO";
    // A plain blocking open for writing would wait here for a reader that never comes, so this row
    // also shows that the writer gives up instead of hanging.
    QTest::newRow("FIFO nobody reads") << "lonely fifo" << "no program is reading from this FIFO" << "fifo" << "";
    QTest::newRow("socket") << "socket" << "" << "socket" << "a socket";
    QTest::newRow("a pipe by /proc/self/fd") << "proc pipe" << "" << "link" << "a FIFO";
    QTest::newRow("folder") << "folder" << "Filename refers to a directory" << "folder" << "";
    QTest::newRow("link to a folder") << "link to folder" << "Filename refers to a directory" << "link" << "";
    QTest::newRow("block device") << "block" << "a block device, not written to" << "block device" << "";
    QTest::newRow("missing folder") << "missing folder" << "No such file or directory" << "none" << "";
}

void TestOutputFile::targets()
{
    QFETCH(QString, setup);
    QFETCH(QString, error);
    QFETCH(QString, typeAfter);
    QFETCH(QString, note);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Not const, because the pipe and missing-folder cases point it elsewhere. name keeps the
    // first value, which the FIFO cases use.
    QString target = dir.filePath("target");
    const QString real = dir.filePath("real.txt");
    const QByteArray name = QFile::encodeName(target);
    int reader = -1;
    int writeEnd = -1;
    QString readBack; // the file that must hold kNew afterwards
    if (setup == "absent") {
        readBack = target;
    } else if (setup == "regular") {
        QVERIFY(writeBytes(target, kOld + kOld + kOld));
        readBack = target;
    } else if (setup == "link" || setup == "chain" || setup == "dangling") {
        // A dangling link gets no real.txt, so the write has to create the file the link names.
        if (setup != "dangling")
            QVERIFY(writeBytes(real, kOld));
        if (setup == "chain") {
            // The link text is relative and is resolved from the link's own folder. The chain is
            // target to middle to real.txt, and the new bytes must arrive at real.txt.
            QVERIFY(QFile::link("real.txt", dir.filePath("middle")));
            QVERIFY(QFile::link("middle", target));
        } else {
            QVERIFY(QFile::link("real.txt", target));
        }
        readBack = real;
    } else if (setup == "device" || setup == "block") {
        // QSKIP leaves the function, so without root neither device row gets as far as the write.
        if (::geteuid() != 0)
            QSKIP("making a device node needs root");
        QVERIFY(setup == "device" ? makeNode(target, S_IFCHR, makedev(1, 3)) : makeNode(target, S_IFBLK, makedev(7, 0)));
    } else if (setup == "link to null" || setup == "link to full") {
        QVERIFY(QFile::link(setup == "link to null" ? "/dev/null" : "/dev/full", target));
    } else if (setup == "fifo" || setup == "lonely fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        // O_NONBLOCK lets the open for reading return before there is a writer, and later lets
        // drain stop on an empty FIFO. The reader must be in place before writeFile is called.
        if (setup == "fifo")
            QVERIFY((reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK)) >= 0);
    } else if (setup == "socket") {
        // One thread can play both sides: the connection waits in the backlog and the few bytes in
        // the socket's buffer until the test accepts after the write.
        QVERIFY((reader = listeningSocket(target)) >= 0);
    } else if (setup == "proc pipe") {
        int ends[2];
        QCOMPARE(::pipe2(ends, O_NONBLOCK), 0);
        reader = ends[0];
        writeEnd = ends[1];
        // With descriptor 7, for example, the target is /proc/self/fd/7, which looks like a link
        // but opens the pipe. That is why the row expects type "link" and a note about a FIFO.
        target = QStringLiteral("/proc/self/fd/%1").arg(writeEnd);
    } else if (setup == "folder") {
        QVERIFY(QDir().mkdir(target));
    } else if (setup == "link to folder") {
        QVERIFY(QDir().mkdir(dir.filePath("sub")));
        QVERIFY(QFile::link("sub", target));
    } else if (setup == "missing folder") {
        target = dir.filePath("nowhere/target");
    }
    // Taken after the setup, so the prepared objects count as already present.
    const QStringList before = entries(dir.path());

    QString gotNote;
    const QString got = writeFile(target, kNew, &gotNote);
    if (error.isEmpty())
        QCOMPARE(got, QString());
    else
        QCOMPARE(got, target + ": " + error);
    QCOMPARE(typeOf(target), typeAfter);
    QVERIFY2(gotNote.contains(note), qPrintable(gotNote));
    // contains() is true for an empty string, so this comparison is what catches a note where none
    // was expected.
    QCOMPARE(gotNote.isEmpty(), note.isEmpty());
    if (!readBack.isEmpty())
        QCOMPARE(readBytes(readBack), kNew);
    if (setup == "fifo" || setup == "proc pipe") {
        // Closing the test's own write end first lets drain read to the end of the stream.
        if (writeEnd >= 0)
            ::close(writeEnd);
        QCOMPARE(drain(reader), kNew);
        ::close(reader);
    } else if (setup == "socket") {
        const int connection = ::accept(reader, nullptr, nullptr);
        QVERIFY(connection >= 0);
        // The accepted descriptor is blocking, so drain returns once the writer has closed its
        // side; a connection left open would hang the test here.
        QCOMPARE(drain(connection), kNew);
        ::close(connection);
        ::close(reader);
    }
    // No temporary is left behind, and nothing else appeared but a file a dangling link named.
    QStringList expected = before;
    // The absent case drops the first name and expects just target. The dangling case keeps both
    // names, as the write created real.txt.
    if (setup == "absent" || setup == "dangling")
        expected = QStringList{"real.txt", "target"}.mid(setup == "absent" ? 1 : 0);
    QCOMPARE(entries(dir.path()), expected);
}

// A FIFO's reader that went away is a "Broken pipe" error, not the end of the process.
void TestOutputFile::readerThatLeftIsAnError()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("fifo");
    const QByteArray name = QFile::encodeName(path);
    QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    // Without a reader the open below would fail, and this test needs it to succeed so that the
    // later write is what fails.
    const int reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    // At its default action, SIGPIPE would end this process if the writer let it through.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    // OutputFile is used directly, since the reader has to leave between the open and the write,
    // which writeFile does in one call.
    OutputFile out(path);
    const QString opened = out.open();
    ::close(reader);
    const QString written = out.write(kNew);
    sigset_t pending;
    // A signal that was blocked during the write could still be pending and strike later. The set
    // is read before the old action returns, because setting a signal to be ignored discards a
    // pending one.
    sigpending(&pending);
    std::signal(SIGPIPE, previous);
    QCOMPARE(opened, QString());
    QCOMPARE(written, path + ": Broken pipe");
    QCOMPARE(sigismember(&pending, SIGPIPE), 0);
    out.cancel();
    QCOMPARE(typeOf(path), QString("fifo"));
}

// The old file survives every failure of an atomic write, and no temporary is left.
void TestOutputFile::failureKeepsOldFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");

    // The folder is still writable here, so a rename over the file would be allowed; the row
    // demands that the file's own permission is respected all the same.
    QTest::newRow("read-only file") << "read-only" << "Permission denied";
    QTest::newRow("read-only file in a read-only folder") << "read-only both" << "Permission denied";
    // A file-size limit makes the write fail as a full disk would, whoever runs the test.
    QTest::newRow("disk full") << "size limit" << "File too large";
    QTest::newRow("fsync fails") << "fsync" << "Input/output error";
}

void TestOutputFile::failureKeepsOldFile()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A subfolder is used so that its permissions can be taken away without touching the temporary
    // folder itself.
    const QString folder = dir.filePath("out");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + "/m.txt";
    QVERIFY(writeBytes(path, kOld));

    QString error;
    if (fault.startsWith("read-only")) {
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        if (fault == "read-only both")
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Root is not held back by permission bits, so these rows depend on the change of user.
        // The object goes out of scope at the end of this branch, before the folder's permissions
        // are restored.
        AsUnprivileged user(dir.path());
        QVERIFY(user.ok());
        error = writeFile(path, kNew);
    } else if (fault == "size limit") {
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit tiny = saved;
        // Room for 8 of the 20 bytes, so the write cannot complete. Just the soft limit is
        // lowered; the hard one stays, so the old value can be set again without privileges.
        tiny.rlim_cur = 8;
        // Going over the limit raises SIGXFSZ, which ends the process by default. When it is
        // ignored, the write returns an error instead.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        error = writeFile(path, kNew);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    } else {
        fsyncFailsWith = EIO;
        error = writeFile(path, kNew);
        fsyncFailsWith = 0;
    }
    // Write permission must be back before the temporary folder is removed, or its contents could
    // not be deleted.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(error, path + ": " + reason);
    QCOMPARE(readBytes(path), kOld);
    QCOMPARE(entries(folder), QStringList{"m.txt"});
}

// A writable file in a folder the user may not write to is overwritten in place, and says so.
void TestOutputFile::readOnlyFolderWritesInPlace()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("out");
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + "/m.txt";
    QVERIFY(writeBytes(path, kOld + kOld + kOld + kOld + kOld));
    // The link stands outside the read-only folder but leads into it, so writing through it must
    // also end in an overwrite of the real file.
    QVERIFY(QFile::link("out/m.txt", dir.filePath("link")));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    // Mode 0555 allows entries to be listed and opened but not created or renamed, which rules out
    // a temporary file beside the target.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    QString error, note, linkError;
    {
        // The inner block limits the change of user to the two writes; the permissions and checks
        // below run as the original user.
        AsUnprivileged user(dir.path());
        QVERIFY(user.ok());
        error = writeFile(path, kNew, &note);
        linkError = writeFile(dir.filePath("link"), kNew + kNew);
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(error, QString());
    QCOMPARE(note, QString("its folder is read-only, so the file was overwritten in place"));
    QCOMPARE(linkError, QString());
    // The second write, through the link, leaves 40 bytes where the first left 20.
    QCOMPARE(readBytes(path), kNew + kNew);
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // The same inode number shows that the existing file was rewritten and not replaced by
    // another.
    QCOMPARE(after.st_ino, before.st_ino);
    // The mask removes the file type bits, so a regular file's 0100640 compares as 0640.
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    QCOMPARE(entries(folder), QStringList{"m.txt"});
}

void TestOutputFile::keepsOwnerAndMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");

    QTest::newRow("0600") << 0600 << false;
    QTest::newRow("0640") << 0640 << false;
    // Under a common umask of 022 a newly created file would end up as 0644, so this row fails
    // unless the mode is set explicitly on the replacement.
    QTest::newRow("0664") << 0664 << false;
    QTest::newRow("0755") << 0755 << false;
    QTest::newRow("0644, another user's") << 0644 << true;
    QTest::newRow("0660, another user's") << 0660 << true;
}

void TestOutputFile::keepsOwnerAndMode()
{
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    if (otherOwner && ::geteuid() != 0)
        QSKIP("only root may save a file of another user's and keep its owner");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("m.txt");
    const QByteArray local = QFile::encodeName(path);
    QVERIFY(writeBytes(path, kOld));
    QCOMPARE(::chmod(local.constData(), mode_t(mode)), 0);
    // The test runs as root here, so a replacement left with its creator's ids would show 0 and
    // not 65534.
    if (otherOwner)
        QCOMPARE(::chown(local.constData(), 65534, 65534), 0);
    struct stat before;
    QCOMPARE(::stat(local.constData(), &before), 0);

    QCOMPARE(writeFile(path, kNew), QString());
    struct stat after;
    QCOMPARE(::stat(local.constData(), &after), 0);
    QVERIFY(after.st_ino != before.st_ino); // replaced, not overwritten
    QCOMPARE(after.st_mode & 07777, mode_t(mode));
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(readBytes(path), kNew);
}

// The atomic replace gives the name a new file: another hard link keeps the old content.
void TestOutputFile::hardLinkKeepsOldContent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeBytes(dir.filePath("a.txt"), kOld));
    // The system's link() makes a second name for the same inode, whereas QFile::link makes a
    // symbolic link.
    QCOMPARE(::link(QFile::encodeName(dir.filePath("a.txt")).constData(), QFile::encodeName(dir.filePath("b.txt")).constData()), 0);
    QCOMPARE(writeFile(dir.filePath("a.txt"), kNew), QString());
    QCOMPARE(readBytes(dir.filePath("a.txt")), kNew);
    QCOMPARE(readBytes(dir.filePath("b.txt")), kOld);
}

void TestOutputFile::clashes_data()
{
    // Outputs are labelled A, B, C by their place in the list, and the expected message uses those
    // letters. An empty clash means that none is found.
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("clash");

    // In {dir}: in.txt and other.txt exist, d2 links to the folder d1, hist.csv links to the
    // absent out.txt, hard.txt is a hard link of in.txt, l.txt links to in.txt, null to /dev/null.
    QTest::newRow("different files") << QStringList{"a", "b", "d1/a"} << "in.txt" << "";
    // The first two paths reach the same device, but sharing a device is no clash, as neither
    // output replaces the other's file.
    QTest::newRow("two to one device") << QStringList{"/dev/null", "null", "a"} << "" << "";
    // The device takes letter A, so the repeated file is reported as B and C.
    QTest::newRow("a file and a link to a device") << QStringList{"/dev/null", "a", "a"} << "" << "B and C name the same file";
    QTest::newRow("same name") << QStringList{"a", "a"} << "" << "A and B name the same file";
    // d2 leads to d1, whose parent is the temporary folder, so the second path comes back to d1/x.
    QTest::newRow("same file through ..") << QStringList{"d1/x", "d2/../d1/./x"} << "" << "A and B name the same file";
    // Neither path has a file behind it yet, so there is no inode to compare; the clash has to be
    // found by following the link's name.
    QTest::newRow("link to the other, absent") << QStringList{"out.txt", "hist.csv"} << "" << "A and B name the same file";
    QTest::newRow("through a linked folder") << QStringList{"d1/x", "d2/x"} << "" << "A and B name the same file";
    // in.txt and hard.txt share an inode but no link or path text, so comparing resolved names
    // would miss this one.
    QTest::newRow("hard links") << QStringList{"other.txt", "in.txt"} << "hard.txt" << "B names the input LATTICE";
    QTest::newRow("hard link of another output") << QStringList{"in.txt", "hard.txt"} << "" << "A and B name the same file";
    QTest::newRow("the input") << QStringList{"a", "in.txt"} << "in.txt" << "B names the input LATTICE";
    QTest::newRow("a link to the input") << QStringList{"l.txt"} << "in.txt" << "A names the input LATTICE";
}

void TestOutputFile::clashes()
{
    QFETCH(QStringList, outputs);
    QFETCH(QString, input);
    QFETCH(QString, clash);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeBytes(dir.filePath("in.txt"), kOld));
    QVERIFY(writeBytes(dir.filePath("other.txt"), kOld));
    QVERIFY(QDir().mkdir(dir.filePath("d1")));
    QVERIFY(QFile::link("d1", dir.filePath("d2")));
    QVERIFY(QFile::link("out.txt", dir.filePath("hist.csv")));
    QVERIFY(QFile::link("in.txt", dir.filePath("l.txt")));
    QVERIFY(QFile::link("/dev/null", dir.filePath("null")));
    QCOMPARE(::link(QFile::encodeName(dir.filePath("in.txt")).constData(), QFile::encodeName(dir.filePath("hard.txt")).constData()), 0);
    const QStringList before = entries(dir.path());

    OutputSet set;
    // Index 0 becomes "A" and index 2 "C". QDir::filePath leaves an absolute path such as
    // /dev/null as it is and puts the others under the temporary folder.
    for (int k = 0; k < outputs.size(); ++k)
        set.add(QDir(dir.path()).filePath(outputs[k]), QString(QChar('A' + k)));
    if (!input.isEmpty())
        set.addInput(dir.filePath(input), "LATTICE");
    QCOMPARE(set.clashes(), clash);
    // The check for clashes must not create or remove anything, even for outputs that do not exist
    // yet.
    QCOMPARE(entries(dir.path()), before);
}

void TestOutputFile::setCommitsAllOrNothing_data()
{
    QTest::addColumn<QString>("fault");
    // {a} and {c} stand for paths known at run time and are filled in before the comparison. The
    // letter in front is the label given to add().
    QTest::addColumn<QString>("error");

    QTest::newRow("none") << "" << "";
    QTest::newRow("a folder among the targets") << "folder" << "C {c}: Filename refers to a directory";
    QTest::newRow("the last write fails") << "full" << "C {c}: No space left on device";
    // All three writes succeed in this row, and the first output's sync is the one that reports
    // the failure.
    QTest::newRow("a sync fails") << "fsync" << "A {a}: Input/output error";
}

void TestOutputFile::setCommitsAllOrNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath("a.txt"), b = dir.filePath("b.txt"), c = dir.filePath("c");
    QVERIFY(writeBytes(a, "A\n"));
    QVERIFY(writeBytes(b, "B\n"));
    // c becomes a folder, a link to /dev/full for "full", or a link to /dev/null for the remaining
    // rows, where its writes succeed.
    if (fault == "folder")
        QVERIFY(QDir().mkdir(c));
    else
        QVERIFY(QFile::link(fault == "full" ? "/dev/full" : "/dev/null", c));
    const QStringList before = entries(dir.path());

    OutputSet set;
    // The references are kept across later add() calls, so the set must not move outputs it
    // already holds.
    OutputFile &first = set.add(a, "A");
    OutputFile &second = set.add(b, "B");
    OutputFile &third = set.add(c, "C");
    // From here the first error is kept and the remaining steps are skipped, so got names the
    // output that failed first.
    QString got = set.open();
    if (got.isEmpty())
        got = first.write(kNew);
    if (got.isEmpty())
        got = second.write(kNew + kNew);
    if (got.isEmpty())
        got = third.write(kNew);
    if (got.isEmpty()) {
        // The fault is switched on for the commit alone, so a sync made while opening or writing
        // would not be affected.
        fsyncFailsWith = fault == "fsync" ? EIO : 0;
        got = set.commit();
        fsyncFailsWith = 0;
    } else {
        // In the "full" row a and b have already taken their new content by now; cancelling must
        // drop it and leave both files as they were.
        set.cancel();
    }
    QCOMPARE(got, QString(error).replace("{a}", a).replace("{c}", c));
    QCOMPARE(readBytes(a), error.isEmpty() ? kNew : QByteArray("A\n"));
    // b is given kNew twice, so content that landed in the wrong file would be noticed.
    QCOMPARE(readBytes(b), error.isEmpty() ? kNew + kNew : QByteArray("B\n"));
    QCOMPARE(entries(dir.path()), before);
}

// A target that turned into a folder during the job is found before any file is replaced.
void TestOutputFile::setLooksAgainBeforeCommit()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath("a.txt"), b = dir.filePath("b.txt");
    QVERIFY(writeBytes(a, "A\n"));
    QVERIFY(writeBytes(b, "B\n"));
    OutputSet set;
    OutputFile &first = set.add(a, "A");
    OutputFile &second = set.add(b, "B");
    QCOMPARE(set.open(), QString());
    QCOMPARE(first.write(kNew), QString());
    QCOMPARE(second.write(kNew), QString());
    // Both writes have succeeded before b changes, so the commit is the first step that can notice
    // the folder.
    QVERIFY(QFile::remove(b));
    QVERIFY(QDir().mkdir(b));

    QCOMPARE(set.commit(), "B " + b + ": Filename refers to a directory");
    // a comes before b in the set. Had the commit checked each target just before replacing it, a
    // would already hold the new bytes.
    QCOMPARE(readBytes(a), QByteArray("A\n"));
    QCOMPARE(typeOf(b), QString("folder"));
    // Looked at while the set still exists and without a call to cancel(), so the failed commit
    // itself must have removed the temporaries.
    QCOMPARE(entries(dir.path()), QStringList({"a.txt", "b.txt"}));
}

void TestOutputFile::imageFormatByExtension_data()
{
    QTest::addColumn<QString>("name");
    // An empty format means that the name has no supported extension, and the test then stops
    // before writing an image.
    QTest::addColumn<QByteArray>("format");

    QTest::newRow("png") << "a.png" << QByteArray("png");
    QTest::newRow("PNG") << "a.PNG" << QByteArray("png");
    // The short extension maps to the format name that Qt's reader reports, "jpeg", so the two can
    // be compared directly.
    QTest::newRow("jpg") << "a.jpg" << QByteArray("jpeg");
    QTest::newRow("jpeg") << "a.JPEG" << QByteArray("jpeg");
    QTest::newRow("bmp") << "a.bmp" << QByteArray("bmp");
    QTest::newRow("gif") << "a.gif" << QByteArray();
    QTest::newRow("none") << "picture" << QByteArray();
    // The dot belongs to the folder, so a search for the last dot in the whole path would get this
    // wrong.
    QTest::newRow("png folder, no extension") << "x.png/picture" << QByteArray();
}

// The format of the name is the format of the bytes written, as Qt's reader tells them.
void TestOutputFile::imageFormatByExtension()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QCOMPARE(veltrane::imageFormatFor(name), format);
    if (format.isEmpty())
        return;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The sides differ, so swapped width and height would show in the size check.
    QImage image(12, 8, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    const QString path = dir.filePath(QFileInfo(name).fileName());
    QCOMPARE(veltrane::writeImageFile(path, image), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // No format is passed to the reader, so its answer comes from the file and not from the test's
    // row.
    QImageReader reader(&file);
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.size(), QSize(12, 8));
}

// The guiless main creates a QCoreApplication, so the tests run without a display; QImage does not
// need one.
QTEST_GUILESS_MAIN(TestOutputFile)
#include "tst_outputfile.moc"
