#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <vector>

// A two-index table (first index, second index), both from 0, that can be
// re-dimensioned keeping the entries that lie inside both the old and the new size.
//
// stamp() names the table's content: it stays the same while the table is only read through
// const access and is new after any write access (a copy carries its original's stamp, which
// names the same content). Caches built from a table keep its stamp to know they still hold.
template<typename T>
class Array2D
{
public:
    Array2D() = default;
    Array2D(int rows, int cols) { resize(rows, cols); }
    Array2D(const Array2D &) = default;
    Array2D &operator=(const Array2D &) = default;
    Array2D(Array2D &&other) noexcept
        : m_data(std::move(other.m_data)), m_rows(other.m_rows), m_cols(other.m_cols),
          m_stamp(other.m_stamp)
    {
        other.m_data.clear();
        other.m_rows = other.m_cols = 0;
        other.m_stamp = 0;
    }
    Array2D &operator=(Array2D &&other) noexcept
    {
        if (this != &other) {
            m_data = std::move(other.m_data);
            m_rows = other.m_rows;
            m_cols = other.m_cols;
            m_stamp = other.m_stamp;
            other.m_data.clear();
            other.m_rows = other.m_cols = 0;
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

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    bool contains(int r, int c) const { return r >= 0 && r < m_rows && c >= 0 && c < m_cols; }

    T &operator()(int r, int c)
    {
        m_stamp = 0;
        return m_data[index(r, c)];
    }
    const T &operator()(int r, int c) const { return m_data[index(r, c)]; }

    // The entries (r, 0) to (r, cols() - 1), one after the other.
    T *row(int r)
    {
        assert(r >= 0 && r < m_rows);
        m_stamp = 0;
        return m_data.data() + static_cast<size_t>(r) * m_cols;
    }

    // Entry or a default value when (r, c) lies outside the table.
    T value(int r, int c, const T &fallback = T()) const
    {
        return contains(r, c) ? m_data[index(r, c)] : fallback;
    }

    void resize(int rows, int cols)
    {
        rows = std::max(rows, 0);
        cols = std::max(cols, 0);
        if (rows == m_rows && cols == m_cols)
            return;
        m_stamp = 0;
        std::vector<T> data(static_cast<size_t>(rows) * static_cast<size_t>(cols));
        const int keepRows = std::min(rows, m_rows);
        const int keepCols = std::min(cols, m_cols);
        for (int r = 0; r < keepRows; ++r)
            for (int c = 0; c < keepCols; ++c)
                data[static_cast<size_t>(r) * cols + c] = std::move(m_data[index(r, c)]);
        m_data = std::move(data);
        m_rows = rows;
        m_cols = cols;
    }

    // New size with every entry reset to its default value.
    void reset(int rows, int cols)
    {
        m_stamp = 0;
        m_rows = std::max(rows, 0);
        m_cols = std::max(cols, 0);
        m_data.assign(static_cast<size_t>(m_rows) * static_cast<size_t>(m_cols), T());
    }

    void fill(const T &v)
    {
        m_stamp = 0;
        std::fill(m_data.begin(), m_data.end(), v);
    }

private:
    size_t index(int r, int c) const
    {
        assert(contains(r, c));
        return static_cast<size_t>(r) * m_cols + c;
    }

    std::vector<T> m_data;
    int m_rows = 0;
    int m_cols = 0;
    mutable unsigned long long m_stamp = 0;
    static inline std::atomic<unsigned long long> s_nextStamp {0};
};
