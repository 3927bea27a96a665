/*
 * Appends values to a series and moves its storage to a wider form when one no longer fits.
 * push_back picks the form through formFor, lets widenTo re-encode the earlier entries, then
 * stores the value. Reads depend on form_, so it must change together with the vector that holds
 * the entries.
 */
#include "history.h"

#include <algorithm>
#include <cmath>

namespace veltrane {

namespace {

// NaN fails the first comparison and infinity the second, so both end up stored as doubles.
bool fits(double v, double limit) { return v >= 0 && v < limit && std::floor(v) == v; }

} // namespace

HistorySeries::Form HistorySeries::formFor(double v)
{
    return fits(v, 65536.0) ? Form::Narrow : fits(v, 4294967296.0) ? Form::Wide : Form::Exact;
}

void HistorySeries::push_back(double value)
{
    const Form needed = formFor(value);
    // A run's last entry is its largest, so its form covers the earlier ones: 65535, 65536
    // followed by 3 needs Wide, though 3 alone would be Narrow.
    if (form_ == Form::Run) {
        if (size_ == 0 && fits(value, 9007199254740992.0)) // whole numbers up to 2^53 count exactly
            first_ = value;
        else if (size_ == 0 || value != first_ + double(size_))
            widenTo(size_ == 0 ? needed : std::max(needed, formFor(first_ + double(size_ - 1))));
    } else if (needed > form_) {
        widenTo(needed);
    }
    switch (form_) {
    case Form::Run: break;
    case Form::Narrow: narrow_.push_back(std::uint16_t(value)); break;
    case Form::Wide: wide_.push_back(std::uint32_t(value)); break;
    case Form::Exact: exact_.push_back(value); break;
    }
    // Raised last, because widenTo reads size_ as the count of entries already stored.
    ++size_;
}

void HistorySeries::widenTo(Form form)
{
    // Runs and narrow values become the wider form once; every entry so far fits in it.
    const std::vector<double> values(begin(), end());
    narrow_ = {};
    wide_ = {};
    exact_ = {};
    form_ = form;
    if (form == Form::Narrow) {
        narrow_.reserve(values.size() + 1);
        for (const double v : values)
            narrow_.push_back(std::uint16_t(v));
    } else if (form == Form::Wide) {
        wide_.reserve(values.size() + 1);
        for (const double v : values)
            wide_.push_back(std::uint32_t(v));
    } else {
        exact_ = values;
    }
}

void HistorySeries::clear()
{
    form_ = Form::Run;
    size_ = 0;
    first_ = 0;
    narrow_ = {};
    wide_ = {};
    exact_ = {};
}

std::size_t HistorySeries::bytes() const
{
    return narrow_.capacity() * sizeof(std::uint16_t) + wide_.capacity() * sizeof(std::uint32_t) +
           exact_.capacity() * sizeof(double);
}

bool operator==(const HistorySeries &a, const std::vector<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < b.size(); ++k)
        if (a[k] != b[k])
            return false;
    return true;
}

} // namespace veltrane
