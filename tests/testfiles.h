#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QStringList>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

// Writes bytes as the whole file at path; false if it cannot be written in full.
inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The whole file at path, or nothing if it cannot be read.
inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a path is, without following a link.
inline QString typeOf(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("none");
    switch (info.st_mode & S_IFMT) {
    case S_IFREG: return QStringLiteral("file");
    case S_IFLNK: return QStringLiteral("link");
    case S_IFDIR: return QStringLiteral("folder");
    case S_IFIFO: return QStringLiteral("fifo");
    case S_IFSOCK: return QStringLiteral("socket");
    case S_IFCHR: return QStringLiteral("character device");
    case S_IFBLK: return QStringLiteral("block device");
    }
    return QStringLiteral("other");
}

inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Runs the rest of a scope as an unprivileged user, so that permissions hold: as root, with the
// effective ids of nobody, folder and everything in it given to nobody; as anyone else, as is.
class AsUnprivileged
{
public:
    explicit AsUnprivileged(const QString &folder)
    {
        if (::geteuid() != 0)
            return;
        give(folder);
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            give(it.next());
        switched = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    }
    ~AsUnprivileged()
    {
        if (switched) {
            (void)!::seteuid(0);
            (void)!::setegid(0);
        }
    }
    AsUnprivileged(const AsUnprivileged &) = delete;
    AsUnprivileged &operator=(const AsUnprivileged &) = delete;

    bool ok() const { return switched || ::geteuid() != 0; }

private:
    static constexpr uid_t kNobody = 65534;
    static void give(const QString &path) { (void)!::lchown(QFile::encodeName(path).constData(), kNobody, kNobody); }
    bool switched = false;
};
