#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

// A growable array of trivially copyable elements kept in fixed-size chunks.
// Growing never copies what is stored, so the peak memory of a scan stays at
// what it holds (a doubling vector briefly needs three times its contents), and
// the pages of a chunk are touched only as elements are written: a chunk is raw
// memory, and each element is made where it is appended. A small tree (one of many
// scan files merged) so holds a few pages of its first chunk, not all of it.
template <typename T, unsigned ChunkBits>
class ChunkedArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
        "elements are copied as bytes and never destroyed one by one");

public:
    static constexpr std::size_t ChunkSize = std::size_t(1) << ChunkBits;

    std::size_t size() const { return m_size; }

    T &operator[](std::size_t i)
    {
        assert(i < m_size);
        return m_chunks[i >> ChunkBits][i & (ChunkSize - 1)];
    }
    const T &operator[](std::size_t i) const
    {
        assert(i < m_size);
        return m_chunks[i >> ChunkBits][i & (ChunkSize - 1)];
    }

    T &emplaceBack()
    {
        if ((m_size & (ChunkSize - 1)) == 0 && (m_size >> ChunkBits) == m_chunks.size())
            m_chunks.push_back(newChunk());
        T *slot = m_chunks[m_size >> ChunkBits].get() + (m_size & (ChunkSize - 1));
        ++m_size;
        return *::new (static_cast<void *>(slot)) T();
    }

    // Makes room for `count` elements in all, so that emplaceBack allocates nothing
    // until the array holds that many: an edit that must not fail half-way
    // allocates first.
    void reserve(std::size_t count)
    {
        while (m_chunks.size() * ChunkSize < count)
            m_chunks.push_back(newChunk());
    }

    // Keeps the first `size` elements and gives back the chunks past them.
    void shrink(std::size_t size)
    {
        assert(size <= m_size);
        m_size = size;
        m_chunks.resize((size + ChunkSize - 1) >> ChunkBits);
    }

    std::size_t memoryBytes() const { return m_chunks.size() * ChunkSize * sizeof(T); }

private:
    // Memory for ChunkSize elements, none made yet: `new T[]` would write every
    // element of a type with default member values at once.
    struct Release
    {
        void operator()(T *chunk) const { ::operator delete(static_cast<void *>(chunk)); }
    };
    using Chunk = std::unique_ptr<T[], Release>;
    static Chunk newChunk()
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        return Chunk(static_cast<T *>(::operator new(ChunkSize * sizeof(T))));
    }

    std::vector<Chunk> m_chunks;
    std::size_t m_size = 0;
};
