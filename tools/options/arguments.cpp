/*
 * Splits a command line in one left-to-right pass and converts digit text to numbers.
 * scanArguments stops at the first help request or error, leaving in *scanned what it had gathered
 * by then.
 */
#include "arguments.h"

namespace veltrane {

Parse scanArguments(const QStringList &args, const QStringList &valued, Arguments *scanned, QString *problem)
{
    QStringList seen;
    bool optionsEnded = false;
    for (int k = 0; k < args.size(); ++k) {
        const QString &arg = args[k];
        if (optionsEnded || arg == QLatin1String("-") || !arg.startsWith(QLatin1Char('-'))) {
            scanned->positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help"))
            return Parse::Help;
        QString name = arg, value;
        bool hasValue = false;
        const int equals = arg.indexOf(QLatin1Char('='));
        // Splits at the first equals sign: --a=b=c gives --a and b=c, while --=x and -a=1 stay
        // whole.
        if (arg.startsWith(QLatin1String("--")) && equals > 2) {
            name = arg.left(equals);
            value = arg.mid(equals + 1);
            hasValue = true;
        }
        if (!valued.contains(name)) {
            *problem = QStringLiteral("unknown option '%1'").arg(arg);
            return Parse::Error;
        }
        if (seen.contains(name)) {
            *problem = QStringLiteral("%1 given twice").arg(name);
            return Parse::Error;
        }
        seen << name;
        // Tests the flag, not the text, so --a= gives an empty value instead of taking the next
        // argument.
        if (!hasValue) {
            if (k + 1 >= args.size()) {
                *problem = QStringLiteral("%1 needs a value").arg(name);
                return Parse::Error;
            }
            // Takes the next argument as it stands, even -- or -h, and steps k past it.
            value = args[++k];
        }
        scanned->options.emplace_back(name, value);
    }
    return Parse::Run;
}

bool parseWhole(const QString &text, quint64 max, quint64 *value)
{
    if (text.isEmpty() || text.size() > 20)
        return false;
    quint64 v = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + quint64(c.unicode() - '0');
        // With max 255, "256" runs 2, 25, 256 and fails here, leaving *value untouched.
        if (v > max)
            return false;
    }
    *value = v;
    return true;
}

} // namespace veltrane
