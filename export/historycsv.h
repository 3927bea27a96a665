#pragma once

#include <QByteArray>

#include <cstddef>

namespace veltrane {

class Automaton;

// The first line of a history CSV file: "T,Q0,Q1,Q4,Q5,Q7,Q8" and a line feed.
QByteArray historyCsvHeader();

// The history entries from index `from` on, one line each: T and the six counts in decimal,
// comma-separated, a line feed after each.
QByteArray historyCsvRows(const Automaton &automaton, std::size_t from = 0);

// The whole history file: header and every entry.
QByteArray historyCsv(const Automaton &automaton);

} // namespace veltrane
