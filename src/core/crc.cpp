/*
 * Computes reflected CRCs of 8, 16 and 32 bits from 256-entry tables built at compile time, and
 * checks frames whose last one, two or four bytes hold the checksum, low byte first. The Calc
 * functions take the starting register value, so a buffer can be processed in pieces by passing
 * each result as the next initial value. The V1 variants use the header's fixed initial values and
 * reject null or too-short frames.
 */
#include "crc.h"

#include <array>

namespace {

template <typename T>
constexpr std::array<T, 256> MakeReflectedTable(T polynomial)
{
    std::array<T, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        // For each byte value the register is shifted right eight times, XORing in the polynomial
        // whenever the bit shifted out is 1. This lets the Calc loops consume one byte per table
        // lookup.
        T reg = static_cast<T>(i);
        for (int bit = 0; bit < 8; ++bit) {
            reg = (reg & 1u) ? static_cast<T>((reg >> 1) ^ polynomial) : static_cast<T>(reg >> 1);
        }
        table[i] = reg;
    }
    return table;
}

constexpr auto kCrc8Table = MakeReflectedTable<uint8_t>(0x8C);
constexpr auto kCrc16Table = MakeReflectedTable<uint16_t>(0x8408);
constexpr auto kCrc32Table = MakeReflectedTable<uint32_t>(0xEDB88320u);

// Checks at compile time that the 16- and 32-bit tables match the named standard ones; the 8-bit
// table has no such check.
static_assert(kCrc16Table[1] == 0x1189, "CRC-16/CCITT reflected table");
static_assert(kCrc32Table[1] == 0x77073096u, "CRC-32 table");

}  // namespace

uint8_t CalcCrc8(const uint8_t* data, size_t length, uint8_t initial)
{
    uint8_t crc = initial;
    for (size_t i = 0; i < length; ++i) {
        // The whole one-byte register XOR the data byte indexes the table, and no final XOR is
        // applied.
        crc = kCrc8Table[crc ^ data[i]];
    }
    return crc;
}

uint16_t CalcCrc16(const uint8_t* data, size_t length, uint16_t initial)
{
    uint16_t crc = initial;
    for (size_t i = 0; i < length; ++i) {
        // The low register byte XOR the data byte picks the entry while the high byte shifts down.
        // With no final XOR, the initial value alone fixes the variant.
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ data[i]) & 0xFFu]);
    }
    return crc;
}

uint16_t CalcV1Crc16(const uint8_t* data, size_t length, uint16_t initial)
{
    if (data == nullptr) {
        // A null buffer yields 0xFFFF, whatever the length and initial value.
        return 0xFFFF;
    }
    return CalcCrc16(data, length, initial);
}

uint32_t CalcCrc32(const uint8_t* data, size_t length, uint32_t initial)
{
    // Standard CRC-32: the register is kept inverted, so the result of one call continues
    // seamlessly as the initial value of the next.
    uint32_t crc = ~initial;
    for (size_t i = 0; i < length; ++i) {
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ data[i]) & 0xFFu];
    }
    return ~crc;
}

bool VerifyCrc16(const uint8_t* frame, size_t total, uint16_t initial)
{
    if (frame == nullptr || total < 2) {
        return false;
    }
    // Example: with total 10, bytes 0 to 7 are checksummed and compared with frame[8] as the low
    // byte and frame[9] as the high byte.
    const uint16_t stored = static_cast<uint16_t>(frame[total - 2] | (frame[total - 1] << 8));
    return CalcCrc16(frame, total - 2, initial) == stored;
}

bool VerifyCrc32(const uint8_t* frame, size_t total, uint32_t initial)
{
    if (frame == nullptr || total < 4) {
        return false;
    }
    const uint8_t* t = frame + total - 4;
    const uint32_t stored = static_cast<uint32_t>(t[0]) | (static_cast<uint32_t>(t[1]) << 8) |
                            (static_cast<uint32_t>(t[2]) << 16) |
                            (static_cast<uint32_t>(t[3]) << 24);
    return CalcCrc32(frame, total - 4, initial) == stored;
}

bool VerifyV1Crc8(const uint8_t* frame, size_t total)
{
    // At least three bytes are required, even though the check byte is only the last one.
    if (frame == nullptr || total <= 2) {
        return false;
    }
    return CalcCrc8(frame, total - 1, kV1Crc8Initial) == frame[total - 1];
}

bool VerifyV1Crc16(const uint8_t* frame, size_t total)
{
    if (frame == nullptr || total <= 2) {
        return false;
    }
    const uint16_t stored = static_cast<uint16_t>(frame[total - 2] | (frame[total - 1] << 8));
    return CalcV1Crc16(frame, total - 2, kV1Crc16Initial) == stored;
}
