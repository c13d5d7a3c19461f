#pragma once

#include <atomic>
#include <cstdint>

// Fixed-size FIFO byte ring for one writing and one reading thread at a time, without a lock:
// Write moves only the write position and ReadAll only the read position, each published with
// release order after its bytes are copied. Holds at most size - 1 bytes. A write that does not
// fit is refused whole. Allocate, Free and Clear need both sides quiet (the owner coordinates).
class ByteRingBuffer {
public:
    ByteRingBuffer() = default;
    ~ByteRingBuffer();
    ByteRingBuffer(const ByteRingBuffer&) = delete;
    ByteRingBuffer& operator=(const ByteRingBuffer&) = delete;

    // Releases any earlier storage and obtains size bytes; false when that fails.
    bool Allocate(uint32_t size);
    void Free();
    // Discards every unread byte; the storage stays.
    void Clear();

    // count when every byte was stored, -1 when they do not fit or there is no storage.
    int Write(const uint8_t* source, uint32_t count);
    // Copies every byte in use, oldest first; their number (0 when empty or without storage),
    // or -1 with nothing copied when capacity is smaller than the bytes in use.
    int ReadAll(uint8_t* destination, uint32_t capacity);

    uint32_t Size() const { return m_size; }
    uint32_t Used() const;

private:
    uint32_t m_size = 0;
    std::atomic<uint32_t> m_writePos{0};
    std::atomic<uint32_t> m_readPos{0};
    uint8_t* m_storage = nullptr;
};
