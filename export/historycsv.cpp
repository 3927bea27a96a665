/*
 * Turns the automaton's history series into CSV text; rows can start at a later index, so new
 * entries can be appended without the header.
 */
#include "historycsv.h"

#include "automaton.h"

#include <array>
#include <vector>

namespace veltrane {

QByteArray historyCsvHeader()
{
    return QByteArrayLiteral("T,Q0,Q1,Q4,Q5,Q7,Q8\n");
}

QByteArray historyCsvRows(const Automaton &a, std::size_t from)
{
    // The order must match the header's columns, and each series needs at least as many entries as
    // historyT, whose size sets the row count.
    const std::array<const HistorySeries *, 7> columns = {&a.historyT,  &a.historyQ0, &a.historyQ1, &a.historyQ4,
                                                                &a.historyQ5, &a.historyQ7, &a.historyQ8};
    QByteArray rows;
    const std::size_t total = a.historyT.size();
    if (from >= total)
        return rows;
    // The early return above keeps this unsigned difference from wrapping; 40 bytes a row is just
    // an estimate.
    rows.reserve(int((total - from) * 40));
    for (std::size_t k = from; k < total; ++k) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c)
                rows.append(',');
            rows.append(QByteArray::number(qint64((*columns[c])[k])));
        }
        rows.append('\n');
    }
    return rows;
}

QByteArray historyCsv(const Automaton &automaton)
{
    return historyCsvHeader() + historyCsvRows(automaton);
}

} // namespace veltrane
