/*
 * Prepares export targets before anything is written: completes a chosen file name and tests a
 * folder by really creating a file in it.
 */
#include "exportfile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace veltrane {

QString withDefaultSuffix(const QString &name, const QString &suffix)
{
    // An empty name stays empty, so callers can still see a cancelled choice; "run.1" already has
    // the suffix "1" and is kept.
    if (name.isEmpty() || !QFileInfo(name).suffix().isEmpty())
        return name;
    return name + QLatin1Char('.') + suffix;
}

QString checkWritableFolder(const QString &folder)
{
    const QString shown = QDir::toNativeSeparators(folder);
    const QFileInfo info(folder);
    if (folder.isEmpty())
        return QStringLiteral("no folder chosen");
    if (!info.exists())
        return QStringLiteral("%1: no such folder").arg(shown);
    if (!info.isDir())
        return QStringLiteral("%1: not a folder").arg(shown);
    // Permissions alone do not tell (a read-only mount, root, ACLs): try to create a file.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".veltrane-probe-XXXXXX")));
    // The probe file is removed again when the QTemporaryFile goes out of scope.
    if (!probe.open())
        return QStringLiteral("%1: cannot write there: %2").arg(shown, probe.errorString());
    return QString();
}

} // namespace veltrane
