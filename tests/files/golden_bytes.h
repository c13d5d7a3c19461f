#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Typing golden bytes field by field, little-endian, without the code under test: each call
// appends one field. Text fields are zero-filled to their width.
class GoldenBytes {
public:
    GoldenBytes& U8(uint32_t v)
    {
        m_bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    GoldenBytes& U16(uint32_t v) { return Le(v, 2); }
    GoldenBytes& U32(uint32_t v) { return Le(v, 4); }
    GoldenBytes& I32(int32_t v) { return Le(static_cast<uint32_t>(v), 4); }
    GoldenBytes& I64(int64_t v) { return Le(static_cast<uint64_t>(v), 8); }
    GoldenBytes& F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return Le(bits, 4);
    }
    GoldenBytes& F64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return Le(bits, 8);
    }
    GoldenBytes& Text(const std::string& text, size_t width)
    {
        for (size_t i = 0; i < width; ++i) {
            U8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
        }
        return *this;
    }
    GoldenBytes& Fill(uint8_t v, size_t count)
    {
        m_bytes.insert(m_bytes.end(), count, v);
        return *this;
    }
    GoldenBytes& Append(const std::vector<uint8_t>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }

    size_t Size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    operator const std::vector<uint8_t>&() const { return m_bytes; }

private:
    GoldenBytes& Le(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i) {
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

// A packet record of data type 6 (the shortest, 43 bytes): index byte, 18-byte packet header,
// 24 bytes of inertial data filled with fill.
inline std::vector<uint8_t> ImuRecord(uint8_t deviceIndex, uint8_t fill)
{
    GoldenBytes b;
    b.U8(deviceIndex)
        .U8(5)      // packet version
        .U8(1)      // slot
        .U8(2)      // lidar index
        .U8(0)      // reserved
        .U32(0)     // error code
        .U8(1)      // timestamp type
        .U8(6)      // data type: inertial
        .I64(1000)  // timestamp
        .Fill(fill, 24);
    return b.Bytes();
}

// A Cartesian record of data type 0 (1319 bytes) whose 100 points are all (x, y, z) millimetres
// with reflectivity refl.
inline std::vector<uint8_t> CartesianRecord(uint8_t deviceIndex, int32_t x, int32_t y, int32_t z,
                                            uint8_t refl)
{
    GoldenBytes b;
    b.U8(deviceIndex).U8(5).U8(1).U8(2).U8(0).U32(0).U8(1).U8(0).I64(2000);
    for (int i = 0; i < 100; ++i) {
        b.I32(x).I32(y).I32(z).U8(refl);
    }
    return b.Bytes();
}
