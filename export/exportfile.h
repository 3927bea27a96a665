#pragma once

#include <QString>

namespace veltrane {

// name with "." + suffix appended when its file name has no suffix at all.
QString withDefaultSuffix(const QString &name, const QString &suffix);

// "" when folder is an existing directory this process can create files in, else why not.
QString checkWritableFolder(const QString &folder);

} // namespace veltrane
