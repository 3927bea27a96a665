/*
 * Turns the runs of a sweep into lines of a CSV table, reads such lines back, and condenses the
 * metric columns into statistics. A run's number alone fixes its lattice, seed, behaviour and
 * generations; row writes those four out anyway, which lets readRows check them through
 * Table::matches. Accepted lines are kept as raw bytes under their run number, so summarise splits
 * them again with splitFields before summaryText lays out the result.
 */
#include "table.h"

#include <algorithm>
#include <cmath>

namespace sweep {

namespace {

// Also the index of the first metric field. The header text, row, matches and the prefix test in
// readRows spell out the same columns in the same order, so a change to the leading columns has to
// reach all of them.
constexpr int kLeadingFields = 5;

QByteArray quoted(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r'))
        return bytes;
    // Inner quotes are doubled before the outer pair goes on; the other way round, the outer pair
    // would be doubled too. The text a"b,c becomes "a""b,c".
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

QString at(const QString &path, int line)
{
    return QStringLiteral("%1, line %2").arg(path).arg(line);
}

// A metric field as a number: true/false as 1/0; false for an empty (missing) field.
bool numberOf(const QString &text, double *value)
{
    if (text == QLatin1String("true") || text == QLatin1String("false")) {
        *value = text == QLatin1String("true") ? 1.0 : 0.0;
        return true;
    }
    // Empty or non-numeric text fails the conversion, so summarise skips the field instead of
    // counting it as zero.
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

} // namespace

std::int64_t Table::size() const
{
    // Each factor is widened first, so the product is formed in 64 bits. One empty list makes the
    // size zero, and matches then refuses every index.
    return std::int64_t(lattices.size()) * std::int64_t(seeds.size()) * std::int64_t(behaviours.size()) *
           std::int64_t(generations.size());
}

// Reads the index as a mixed-radix number whose fastest digit is generations, then behaviour, seed
// and lattice. With 2 generations, 3 behaviours and 4 seeds, index 17 gives generations[1] (rest
// 8), behaviours[2] (rest 2), seeds[2] (rest 0) and lattice 0. Reordering the lists or the take
// calls renumbers the runs, so rows already written would no longer match.
Run Table::run(std::int64_t index) const
{
    Run r;
    r.index = index;
    std::int64_t rest = index;
    const auto take = [&rest](std::size_t count) {
        const std::int64_t k = rest % std::int64_t(count);
        rest /= std::int64_t(count);
        return std::size_t(k);
    };
    r.generations = generations[take(generations.size())];
    r.behaviour = behaviours[take(behaviours.size())];
    r.seed = seeds[take(seeds.size())];
    // What is left is used without a modulo, so it is a valid lattice position only while the
    // index is below size().
    r.lattice = int(rest);
    return r;
}

bool Table::matches(const QStringList &fields) const
{
    if (fields.size() < kLeadingFields)
        return false;
    bool ok = false;
    const std::int64_t index = fields[0].toLongLong(&ok);
    // The range test must come before run(), which divides by the list sizes. Comparing the text
    // as well accepts only the plain spelling: "7" passes, "07" and "+7" do not.
    if (!ok || index < 0 || index >= size() || fields[0] != QString::number(index))
        return false;
    const Run r = run(index);
    return fields[1] == lattices[r.lattice] && fields[2] == QString::number(r.seed) &&
           fields[3] == QString::number(r.behaviour) && fields[4] == QString::number(r.generations);
}

QByteArray header(const std::vector<std::string> &metrics)
{
    QByteArray h = "run,lattice,seed,behaviour,generations";
    for (const std::string &m : metrics)
        h += ',' + QByteArray::fromStdString(m);
    return h + '\n';
}

QByteArray row(const Table &table, const Run &run, const std::vector<std::string> &values)
{
    QByteArray r = QByteArray::number(qint64(run.index)) + ',' + quoted(table.lattices[run.lattice]) + ',' +
                   QByteArray::number(run.seed) + ',' + QByteArray::number(run.behaviour) + ',' +
                   QByteArray::number(qint64(run.generations));
    // Values are appended without quoting, so one holding a comma would shift the fields after it.
    for (const std::string &v : values)
        r += ',' + QByteArray::fromStdString(v);
    return r + '\n';
}

// Undoes the quoting for one line, given without its line break. The line "a,""b""",c yields a,"b"
// and c, and an empty line yields one empty field. On a false return, fields may hold only part of
// the line.
bool splitFields(const QByteArray &line, QStringList *fields)
{
    fields->clear();
    QByteArray field;
    bool inQuotes = false, wasQuoted = false;
    for (int k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (inQuotes) {
            if (c != '"')
                field += c;
            else if (k + 1 < line.size() && line[k + 1] == '"')
                field += line[++k];
            else
                inQuotes = false;
        } else if (c == ',') {
            *fields << QString::fromUtf8(field);
            field.clear();
            wasQuoted = false;
        } else if (c == '"' && field.isEmpty() && !wasQuoted) {
            // A quote opens a quoted field only as its first character; later in an unquoted field
            // it is kept as ordinary text.
            inQuotes = wasQuoted = true;
        } else if (wasQuoted) {
            return false; // text after a closing quote
        } else {
            field += c;
        }
    }
    *fields << QString::fromUtf8(field);
    return !inQuotes;
}

// An empty expectedHeader accepts any header with the leading columns and at least one metric, and
// receives it; a filled one must match byte for byte, line break included. Passing the same
// variable for several files thus holds them all to the first one's columns. With a null table,
// only the run number is checked, not the other leading fields.
std::optional<Rows> readRows(const QByteArray &bytes, const QString &path, QByteArray *expectedHeader,
                             const Table *table, QString *error)
{
    Rows rows;
    int lineNumber = 0;
    int expectedFields = 0;
    for (qint64 start = 0; start < bytes.size();) {
        const qint64 end = bytes.indexOf('\n', int(start));
        ++lineNumber;
        if (end < 0) {
            // A last line without a line break is not parsed even if it looks complete: 0.12 could
            // be the start of 0.125. Its offset marks where the finished lines end.
            rows.unfinishedAt = start;
            break;
        }
        QByteArray line = bytes.mid(int(start), int(end - start + 1));
        start = end + 1;
        if (lineNumber == 1) {
            if (!expectedHeader->isEmpty() && line != *expectedHeader) {
                *error = QStringLiteral("%1: the header is not this sweep's").arg(at(path, 1));
                return std::nullopt;
            }
            QStringList names;
            if (!splitFields(line.chopped(1), &names) || names.size() <= kLeadingFields ||
                !line.startsWith("run,lattice,seed,behaviour,generations,")) {
                *error = QStringLiteral("%1: not a header of a sweep table").arg(at(path, 1));
                return std::nullopt;
            }
            expectedFields = names.size();
            *expectedHeader = line;
            continue;
        }
        QStringList fields;
        if (!splitFields(line.chopped(1), &fields) || fields.size() != expectedFields) {
            *error = QStringLiteral("%1: not a row of %2 fields").arg(at(path, lineNumber)).arg(expectedFields);
            return std::nullopt;
        }
        bool ok = false;
        const std::int64_t index = fields[0].toLongLong(&ok);
        if (!ok || index < 0 || (table && !table->matches(fields))) {
            *error = QStringLiteral("%1: run '%2' is not a run of this sweep").arg(at(path, lineNumber), fields[0]);
            return std::nullopt;
        }
        if (rows.byRun.count(index)) {
            *error = QStringLiteral("%1: run %2 appears twice").arg(at(path, lineNumber)).arg(index);
            return std::nullopt;
        }
        // The line keeps its line break, which is why summarise chops one byte before splitting.
        rows.byRun.emplace(index, std::move(line));
    }
    if (lineNumber == 0 || (lineNumber == 1 && rows.unfinishedAt)) {
        // Nothing, or a header cut short: the file holds no row yet.
        rows.unfinishedAt = 0;
        // Without a known header there is nothing to say which metrics the file has; with one, an
        // empty result is returned.
        if (expectedHeader->isEmpty()) {
            *error = QStringLiteral("%1: no header line").arg(path);
            return std::nullopt;
        }
    }
    return rows;
}

// Metrics are matched to fields by position, so their order must be that of the header. Each has
// its own count, since a row may lack some values: true, false, true and an empty field give count
// 3, mean 0.667 and sd 0.577.
std::vector<Summary> summarise(const std::vector<std::string> &metrics, const std::map<std::int64_t, QByteArray> &rows)
{
    std::vector<Summary> out(metrics.size());
    std::vector<double> sum(metrics.size()), sumSquares(metrics.size());
    for (std::size_t m = 0; m < metrics.size(); ++m)
        out[m].metric = QString::fromStdString(metrics[m]);
    QStringList fields;
    for (const auto &entry : rows) {
        splitFields(entry.second.chopped(1), &fields);
        for (std::size_t m = 0; m < metrics.size() && kLeadingFields + int(m) < fields.size(); ++m) {
            double v = 0;
            if (!numberOf(fields[kLeadingFields + int(m)], &v))
                continue;
            Summary &s = out[m];
            // The first value replaces the initial minimum and maximum; otherwise a starting zero
            // could pass for a measured value.
            s.min = s.count ? std::min(s.min, v) : v;
            s.max = s.count ? std::max(s.max, v) : v;
            ++s.count;
            sum[m] += v;
        }
    }
    for (std::size_t m = 0; m < metrics.size(); ++m)
        if (out[m].count)
            out[m].mean = sum[m] / double(out[m].count);
    // A second pass for the spread, which keeps it exact for large values.
    for (const auto &entry : rows) {
        splitFields(entry.second.chopped(1), &fields);
        for (std::size_t m = 0; m < metrics.size() && kLeadingFields + int(m) < fields.size(); ++m) {
            double v = 0;
            if (numberOf(fields[kLeadingFields + int(m)], &v))
                sumSquares[m] += (v - out[m].mean) * (v - out[m].mean);
        }
    }
    // Dividing by count - 1 gives the sample deviation, which needs at least two values.
    for (std::size_t m = 0; m < metrics.size(); ++m)
        if (out[m].count > 1)
            out[m].sd = std::sqrt(sumSquares[m] / double(out[m].count - 1));
    return out;
}

QByteArray summaryText(const std::vector<Summary> &summaries)
{
    QByteArray text = QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                          .arg(QStringLiteral("metric"), -24)
                          .arg(QStringLiteral("runs"), 8)
                          .arg(QStringLiteral("mean"), 12)
                          .arg(QStringLiteral("sd"), 12)
                          .arg(QStringLiteral("min"), 12)
                          .arg(QStringLiteral("max"), 12)
                          .toUtf8();
    for (const Summary &s : summaries) {
        // A metric without any value shows dashes, to tell it apart from a true zero.
        const auto number = [&s](double v) { return s.count ? QString::number(v, 'g', 6) : QStringLiteral("-"); };
        text += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                    .arg(s.metric, -24)
                    .arg(s.count, 8)
                    .arg(number(s.mean), 12)
                    .arg(number(s.sd), 12)
                    .arg(number(s.min), 12)
                    .arg(number(s.max), 12)
                    .toUtf8();
    }
    return text;
}

} // namespace sweep
