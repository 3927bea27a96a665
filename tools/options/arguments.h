#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace veltrane {

// What a command line asks for: a run, the help text, or nothing (a usage error).
enum class Parse { Run, Help, Error };

// A command line split into options and positional arguments, in the order given.
struct Arguments
{
    std::vector<std::pair<QString, QString>> options; // (name, value)
    QStringList positional;
};

// Splits args into options that take a value ("--name value" or "--name=value") and positional
// arguments ("-" is one; everything after "--" is). -h and --help give Parse::Help. An option
// not in valued, one given twice or one without its value gives Parse::Error and *problem.
Parse scanArguments(const QStringList &args, const QStringList &valued, Arguments *scanned, QString *problem);

// Whether text is a whole decimal number of at most max (digits only); sets *value if so.
bool parseWhole(const QString &text, quint64 max, quint64 *value);

} // namespace veltrane
