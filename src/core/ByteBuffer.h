#pragma once

#include <cstdint>

// Growable byte array that carries the raw packets of one frame between the point workers,
// the recorder and the recorded-file decoders. Not locked: its owner guards it.
class ByteBuffer {
public:
    static constexpr uint64_t kInitialCapacity = 65536;

    // Obtains kInitialCapacity bytes; when that fails the buffer starts empty with capacity 0
    // and its first append grows it.
    ByteBuffer();
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;

    // 1, or -1 (error 1, contents unchanged) when growing failed.
    int Append(const uint8_t* source, uint64_t count);
    // Appends all of other's bytes and empties other (its storage stays); 1, or -1 with
    // neither buffer changed.
    int AppendFrom(ByteBuffer& other);
    // Replaces the storage by one of newCapacity bytes keeping the contents; -1 (error 1) when
    // the storage cannot be obtained or would not hold the bytes in use.
    int Reserve(uint64_t newCapacity);
    // Frees the storage; length and capacity become 0.
    void Release();
    // Empties the buffer; storage and capacity stay.
    void Clear() { m_length = 0; }

    uint64_t GetLength() const { return m_length; }
    uint64_t GetCapacity() const { return m_capacity; }
    int GetError() const { return m_error; }
    const uint8_t* Data() const { return m_storage; }
    // For an owner that edits the bytes in place; valid until the next append or release.
    uint8_t* Data() { return m_storage; }

private:
    uint8_t* m_storage = nullptr;
    uint64_t m_length = 0;
    uint64_t m_capacity = 0;
    int32_t m_error = 0;  // 0 ok, 1 obtaining storage failed
};
