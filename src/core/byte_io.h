/*
 * Reads and writes fixed-width integers and floats at a byte pointer in a stated byte order,
 * independent of the host's order and alignment. Every reader assembles its value from single
 * bytes and every writer stores single bytes, so a value written and then read back in the same
 * order comes out unchanged.
 */
#pragma once

#include <cstdint>
#include <cstring>

// Explicit-endian field access for wire and file bytes. Callers check the length before they
// read; these helpers never look beyond the bytes they are asked for.

inline uint16_t ReadLe16(const uint8_t* p)
{
    // Each byte is promoted to int before shifting. Example: bytes 34 12 give 0x1234.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t ReadLe32(const uint8_t* p)
{
    // Each byte is widened to uint32_t first, so the shift by 24 cannot overflow a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t ReadLe64(const uint8_t* p)
{
    // The first four bytes are the low half.
    return static_cast<uint64_t>(ReadLe32(p)) | (static_cast<uint64_t>(ReadLe32(p + 4)) << 32);
}

inline int16_t ReadLeI16(const uint8_t* p)
{
    // The bit pattern is reinterpreted as two's complement: bytes FE FF give -2.
    return static_cast<int16_t>(ReadLe16(p));
}

inline int32_t ReadLeI32(const uint8_t* p)
{
    return static_cast<int32_t>(ReadLe32(p));
}

inline float ReadLeF32(const uint8_t* p)
{
    const uint32_t bits = ReadLe32(p);
    float value;
    // memcpy copies the bits into the float without an aliasing cast.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline double ReadLeF64(const uint8_t* p)
{
    const uint64_t bits = ReadLe64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline uint16_t ReadBe16(const uint8_t* p)
{
    // Most significant byte first: bytes 12 34 give 0x1234.
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t ReadBe32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void WriteLe16(uint8_t* p, uint16_t v)
{
    // The casts keep the low eight bits of each shifted value, low byte stored first.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void WriteLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void WriteLe64(uint8_t* p, uint64_t v)
{
    WriteLe32(p, static_cast<uint32_t>(v));
    WriteLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

inline void WriteLeF32(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteLe32(p, bits);
}

inline void WriteLeF64(uint8_t* p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteLe64(p, bits);
}

inline void WriteBe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void WriteBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
