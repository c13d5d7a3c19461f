/*
 * Keeps one heap block of bytes with a length and a capacity, growing it to twice the needed size
 * when an append would fill it. Moves hand the block over and leave the source empty with capacity
 * 0. Each operation records success or failure in the error field.
 */
#include "ByteBuffer.h"

#include <cstring>
#include <new>
#include <utility>

#include <QDebug>

ByteBuffer::ByteBuffer()
{
    m_storage = new (std::nothrow) uint8_t[kInitialCapacity];
    m_capacity = m_storage != nullptr ? kInitialCapacity : 0;
}

ByteBuffer::~ByteBuffer()
{
    delete[] m_storage;
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : m_storage(std::exchange(other.m_storage, nullptr)),
      m_length(std::exchange(other.m_length, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_error(other.m_error)
{
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept
{
    if (this != &other) {
        delete[] m_storage;
        m_storage = std::exchange(other.m_storage, nullptr);
        m_length = std::exchange(other.m_length, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_error = other.m_error;
    }
    return *this;
}

int ByteBuffer::Append(const uint8_t* source, uint64_t count)
{
    if (count == 0) {
        m_error = 0;
        return 1;
    }
    const uint64_t needed = m_length + count;
    // Grows also when the new bytes would fill the storage exactly.
    if (needed >= m_capacity && Reserve(2 * needed) < 0) {
        m_error = 1;
        return -1;
    }
    std::memcpy(m_storage + m_length, source, count);
    m_length = needed;
    m_error = 0;
    return 1;
}

int ByteBuffer::AppendFrom(ByteBuffer& other)
{
    if (&other == this) {
        return -1;
    }
    if (Append(other.m_storage, other.m_length) < 0) {
        return -1;
    }
    // Cleared only after the append succeeded, so a failure leaves other's bytes in place.
    other.m_length = 0;
    return 1;
}

int ByteBuffer::Reserve(uint64_t newCapacity)
{
    qDebug() << "reserve from " << m_capacity << " to " << newCapacity;
    // Shrinking below the bytes in use would drop them silently: refuse instead.
    if (newCapacity < m_length) {
        m_error = 1;
        return -1;
    }
    // A zero request, possible only when the buffer is empty, still obtains one byte so the
    // storage is not null after success; the capacity stays 0.
    uint8_t* block = new (std::nothrow) uint8_t[newCapacity == 0 ? 1 : newCapacity];
    if (block == nullptr) {
        m_error = 1;
        return -1;
    }
    if (m_length > 0) {
        std::memcpy(block, m_storage, m_length);
    }
    delete[] m_storage;
    m_storage = block;
    m_capacity = newCapacity;
    m_error = 0;
    return 1;
}

void ByteBuffer::Release()
{
    delete[] m_storage;
    m_storage = nullptr;
    m_length = 0;
    m_capacity = 0;
}
