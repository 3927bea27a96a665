#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace sweep {

// One run of the table: its place, and the lattice, seed, behaviour and generation count.
struct Run
{
    std::int64_t index = 0;
    int lattice = 0; // index into the table's lattice names
    quint32 seed = 0;
    int behaviour = 0;
    std::int64_t generations = 0;
};

// What to run: every lattice × seed × behaviour × generation count, in that order of nesting.
struct Table
{
    QStringList lattices; // as given: they name the lattice in every row
    std::vector<quint32> seeds;
    std::vector<int> behaviours;
    std::vector<std::int64_t> generations;

    std::int64_t size() const;
    Run run(std::int64_t index) const;
    // Whether a row's leading fields (run, lattice, seed, behaviour, generations) name this table's run.
    bool matches(const QStringList &fields) const;
};

// The CSV header line (with its line feed) for the metric names.
QByteArray header(const std::vector<std::string> &metrics);
// One CSV row (with its line feed).
QByteArray row(const Table &table, const Run &run, const std::vector<std::string> &values);
// The fields of one CSV line without its line end; quoted fields may hold commas and doubled quotes.
// Returns false for a line that is not well-formed CSV.
bool splitFields(const QByteArray &line, QStringList *fields);

// The complete rows of a table file, by run index. A last line without a line feed (a write
// cut short) is left out and its start offset reported, so an append can overwrite it.
struct Rows
{
    std::map<std::int64_t, QByteArray> byRun;
    std::optional<qint64> unfinishedAt;
};

// Reads the rows of bytes (the whole file, named path in errors) whose first line must be
// expectedHeader (any header when expectedHeader is empty; it is then returned in it).
// With a table, every row must be one of its runs. Errors name the file and the line.
std::optional<Rows> readRows(const QByteArray &bytes, const QString &path, QByteArray *expectedHeader,
                             const Table *table, QString *error);

// Sample statistics of one metric column.
struct Summary
{
    QString metric;
    std::int64_t count = 0;
    double mean = 0, sd = 0, min = 0, max = 0;
};
// Statistics of every metric column (true/false as 1/0, empty fields left out) of rows.
std::vector<Summary> summarise(const std::vector<std::string> &metrics, const std::map<std::int64_t, QByteArray> &rows);
QByteArray summaryText(const std::vector<Summary> &summaries);

} // namespace sweep
