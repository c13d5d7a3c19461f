/*
 * Stores bytes in a fixed block addressed by a write and a read position that wrap at the size.
 * Equal positions mean empty, so one slot always stays unused. The writer loads the read position
 * with acquire order to see the space freed, and the reader loads the write position with acquire
 * order to see the copied bytes.
 */
#include "ByteRingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

ByteRingBuffer::~ByteRingBuffer()
{
    Free();
}

bool ByteRingBuffer::Allocate(uint32_t size)
{
    Free();
    if (size == 0) {
        return false;
    }
    m_storage = new (std::nothrow) uint8_t[size];
    if (m_storage == nullptr) {
        return false;
    }
    m_size = size;
    m_writePos.store(0, std::memory_order_relaxed);
    m_readPos.store(0, std::memory_order_relaxed);
    return true;
}

void ByteRingBuffer::Free()
{
    delete[] m_storage;
    m_storage = nullptr;
    m_size = 0;
    m_writePos.store(0, std::memory_order_relaxed);
    m_readPos.store(0, std::memory_order_relaxed);
}

void ByteRingBuffer::Clear()
{
    // Moving the read position up to the write position drops the unread bytes without touching
    // them.
    m_readPos.store(m_writePos.load(std::memory_order_acquire), std::memory_order_release);
}

uint32_t ByteRingBuffer::Used() const
{
    if (m_size == 0) {
        return 0;
    }
    const uint32_t w = m_writePos.load(std::memory_order_acquire);
    const uint32_t r = m_readPos.load(std::memory_order_acquire);
    return w >= r ? w - r : m_size - r + w;
}

int ByteRingBuffer::Write(const uint8_t* source, uint32_t count)
{
    if (m_storage == nullptr) {
        return -1;
    }
    const uint32_t w = m_writePos.load(std::memory_order_relaxed);
    const uint32_t r = m_readPos.load(std::memory_order_acquire);
    const uint32_t used = w >= r ? w - r : m_size - r + w;
    // Example: size 8, write 6, read 2 gives used 4 and free 3. A three-byte write copies two
    // bytes to 6 and 7 and one to 0, leaving the write position at 1.
    const uint32_t free = m_size - 1 - used;
    if (count > free) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    const uint32_t first = std::min(count, m_size - w);
    std::memcpy(m_storage + w, source, first);
    std::memcpy(m_storage, source + first, count - first);
    const uint32_t next = w + count;
    m_writePos.store(next >= m_size ? next - m_size : next, std::memory_order_release);
    return static_cast<int>(count);
}

int ByteRingBuffer::ReadAll(uint8_t* destination, uint32_t capacity)
{
    if (m_storage == nullptr) {
        return 0;
    }
    const uint32_t r = m_readPos.load(std::memory_order_relaxed);
    const uint32_t w = m_writePos.load(std::memory_order_acquire);
    const uint32_t used = w >= r ? w - r : m_size - r + w;
    if (capacity < used) {
        return -1;
    }
    if (used == 0) {
        return 0;
    }
    // Unread bytes that wrap past the end are copied in two pieces; the second piece is empty when
    // they do not wrap.
    const uint32_t first = std::min(used, m_size - r);
    std::memcpy(destination, m_storage + r, first);
    std::memcpy(destination + first, m_storage, used - first);
    m_readPos.store(w, std::memory_order_release);
    return static_cast<int>(used);
}
