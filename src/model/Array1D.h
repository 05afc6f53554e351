#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <vector>

// A table of one index from 0 that can be re-dimensioned keeping the entries inside both the
// old and the new size. Entries are read through operator() and written through set(), so
// that reading never counts as a change.
//
// stamp() names the table's content as Array2D's does: the same while nothing is written, new
// after a write that changed an entry and after any resize; a copy carries its original's
// stamp. Caches built from a table keep its stamp to know they still hold.
template<typename T>
class Array1D
{
public:
    Array1D() = default;
    explicit Array1D(int size) { resize(size); }
    Array1D(const Array1D &) = default;
    Array1D &operator=(const Array1D &) = default;
    Array1D(Array1D &&other) noexcept : m_data(std::move(other.m_data)), m_stamp(other.m_stamp)
    {
        other.m_data.clear();
        other.m_stamp = 0;
    }
    Array1D &operator=(Array1D &&other) noexcept
    {
        if (this != &other) {
            m_data = std::move(other.m_data);
            m_stamp = other.m_stamp;
            other.m_data.clear();
            other.m_stamp = 0;
        }
        return *this;
    }

    unsigned long long stamp() const
    {
        if (m_stamp == 0)
            m_stamp = s_nextStamp.fetch_add(1, std::memory_order_relaxed) + 1;
        return m_stamp;
    }

    int size() const { return static_cast<int>(m_data.size()); }
    bool contains(int i) const { return i >= 0 && i < size(); }

    const T &operator()(int i) const
    {
        assert(contains(i));
        return m_data[static_cast<size_t>(i)];
    }
    // Entry or a default value when i lies outside the table.
    T value(int i, const T &fallback = T()) const { return contains(i) ? (*this)(i) : fallback; }

    // Writes an entry; writing what is there already leaves the content, and the stamp, alone.
    template<typename V>
    void set(int i, V &&v)
    {
        assert(contains(i));
        T &entry = m_data[static_cast<size_t>(i)];
        if (entry == v)
            return;
        entry = std::forward<V>(v);
        m_stamp = 0;
    }

    void resize(int size)
    {
        size = std::max(size, 0);
        if (size == this->size())
            return;
        m_stamp = 0;
        m_data.resize(static_cast<size_t>(size));
    }

    // New size with every entry reset to its default value.
    void reset(int size)
    {
        m_stamp = 0;
        m_data.assign(static_cast<size_t>(std::max(size, 0)), T());
    }

private:
    std::vector<T> m_data;
    mutable unsigned long long m_stamp = 0;
    static inline std::atomic<unsigned long long> s_nextStamp {0};
};
