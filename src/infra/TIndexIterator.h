#pragma once

#include <QtGlobal>

#include <iterator>

// A forward iterator over a container that hands its elements out by value through at(index)
// (lists kept compactly, whose elements are made on access).
template <typename Container, typename Value>
class TIndexIterator final
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = qsizetype;
    using pointer = void;
    using reference = Value;

    TIndexIterator() = default;
    TIndexIterator(const Container *container, qsizetype at) : m_container(container), m_at(at) {}
    Value operator*() const { return m_container->at(m_at); }
    TIndexIterator &operator++()
    {
        ++m_at;
        return *this;
    }
    TIndexIterator operator++(int)
    {
        TIndexIterator before = *this;
        ++m_at;
        return before;
    }
    bool operator==(const TIndexIterator &other) const { return m_at == other.m_at; }
    bool operator!=(const TIndexIterator &other) const { return m_at != other.m_at; }

private:
    const Container *m_container = nullptr;
    qsizetype m_at = 0;
};
