#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace veltrane {

// One series of the population history, read as doubles. Stored compactly: a run of
// consecutive whole numbers (the generation numbers) as its first value and length; other
// whole numbers in 16 bits each while all fit, in 32 bits once one does not; anything else
// (negative, fractional, 2^32 or more) as doubles. Each form is kept until a value needs a wider one.
class HistorySeries
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = double;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = double;

        const_iterator() = default;
        const_iterator(const HistorySeries *series, std::size_t index) : s(series), k(index) {}
        double operator*() const { return (*s)[k]; }
        double operator[](difference_type d) const { return (*s)[std::size_t(difference_type(k) + d)]; }
        const_iterator &operator++() { ++k; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++k; return old; }
        const_iterator &operator--() { --k; return *this; }
        const_iterator operator--(int) { const_iterator old = *this; --k; return old; }
        const_iterator &operator+=(difference_type d) { k = std::size_t(difference_type(k) + d); return *this; }
        const_iterator &operator-=(difference_type d) { return *this += -d; }
        friend const_iterator operator+(const_iterator it, difference_type d) { return it += d; }
        friend const_iterator operator+(difference_type d, const_iterator it) { return it += d; }
        friend const_iterator operator-(const_iterator it, difference_type d) { return it -= d; }
        friend difference_type operator-(const_iterator a, const_iterator b) { return difference_type(a.k) - difference_type(b.k); }
        friend bool operator==(const_iterator a, const_iterator b) { return a.k == b.k; }
        friend bool operator!=(const_iterator a, const_iterator b) { return a.k != b.k; }
        friend bool operator<(const_iterator a, const_iterator b) { return a.k < b.k; }
        friend bool operator>(const_iterator a, const_iterator b) { return a.k > b.k; }
        friend bool operator<=(const_iterator a, const_iterator b) { return a.k <= b.k; }
        friend bool operator>=(const_iterator a, const_iterator b) { return a.k >= b.k; }

    private:
        const HistorySeries *s = nullptr;
        std::size_t k = 0;
    };

    void push_back(double value);
    void clear();
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    double operator[](std::size_t k) const;
    double back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    // Bytes held for the values (capacity included).
    std::size_t bytes() const;

    operator std::vector<double>() const { return std::vector<double>(begin(), end()); }
    friend bool operator==(const HistorySeries &a, const std::vector<double> &b);
    friend bool operator==(const std::vector<double> &b, const HistorySeries &a) { return a == b; }

private:
    enum class Form { Run, Narrow, Wide, Exact };
    // The narrowest stored form that holds v.
    static Form formFor(double v);
    void widenTo(Form form);

    Form form_ = Form::Run;
    std::size_t size_ = 0;
    double first_ = 0; // Run: the first value; the k-th is first_ + k
    std::vector<std::uint16_t> narrow_;
    std::vector<std::uint32_t> wide_;
    std::vector<double> exact_;
};

// Inline: the plot reads hundreds of thousands of entries at each redraw of a long history.
inline double HistorySeries::operator[](std::size_t k) const
{
    switch (form_) {
    case Form::Run: return first_ + double(k);
    case Form::Narrow: return narrow_[k];
    case Form::Wide: return wide_[k];
    case Form::Exact: break;
    }
    return exact_[k];
}

} // namespace veltrane
