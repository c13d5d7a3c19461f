#pragma once

#include <cstddef>
#include <cstdint>

// Table-driven CRCs shared by both device protocol generations, discovery and the firmware
// image checks. Pure functions: reentrant, no allocation. Each frame format picks its own
// initial value; the stored forms are CRC-16 low byte first and CRC-32 least significant byte
// first.

// CRC-8, reflected polynomial 0x8C.
uint8_t CalcCrc8(const uint8_t* data, size_t length, uint8_t initial);
// CRC-16/CCITT reflected (polynomial 0x8408).
uint16_t CalcCrc16(const uint8_t* data, size_t length, uint16_t initial);
// As CalcCrc16, except that a null data pointer yields 0xFFFF.
uint16_t CalcV1Crc16(const uint8_t* data, size_t length, uint16_t initial);
// Standard CRC-32 (reflected polynomial 0xEDB88320); the result of one call is the initial
// value that continues the computation over following bytes.
uint32_t CalcCrc32(const uint8_t* data, size_t length, uint32_t initial);

// True when the CRC over the first total - 2 (resp. - 4) bytes equals the stored trailer.
// A null frame or a total length too short to hold the trailer is never valid.
bool VerifyCrc16(const uint8_t* frame, size_t total, uint16_t initial);
bool VerifyCrc32(const uint8_t* frame, size_t total, uint32_t initial);

// First-generation frame checks with their built-in initial values (0x77 and 0x3692); false
// for a null frame or a total length of 2 or less, without reading the frame.
bool VerifyV1Crc8(const uint8_t* frame, size_t total);
bool VerifyV1Crc16(const uint8_t* frame, size_t total);

constexpr uint8_t kV1Crc8Initial = 0x77;
constexpr uint16_t kV1Crc16Initial = 0x3692;
