/*
 * Checks the CRC helpers against known check values over the nine ASCII digits, including the init
 * values the V1 framing uses. It also checks the Verify forms, which compute a check over a
 * frame's leading bytes and compare it with the stored trailer, low byte first. The last test
 * shows that the Verify forms refuse null or too-short frames without reading past them.
 */
#include "core/crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const uint8_t* Digits()
{
    return reinterpret_cast<const uint8_t*>("123456789");
}

TEST(Crc, PublishedCheckValues)
{
    struct Case {
        const char* why;
        uint32_t got;
        uint32_t want;
    };
    // The continued case feeds the first call's result in as the second call's init, so 4 bytes
    // and then 5 give the same CRC-32 as all 9 at once. The V1 CRC-16 of a null pointer yields
    // 0xFFFF instead of reading anything.
    const Case kCases[] = {
        {"CRC-8 reflected 0x8C, init 0", CalcCrc8(Digits(), 9, 0x00), 0xA1},
        {"CRC-8 with the V1 header init", CalcCrc8(Digits(), 9, 0x77), 0xFB},
        {"CRC-16 reflected CCITT, init 0", CalcCrc16(Digits(), 9, 0x0000), 0x2189},
        {"CRC-16, init 0xFFFF", CalcCrc16(Digits(), 9, 0xFFFF), 0x6F91},
        {"CRC-16 with the V1 trailer init", CalcCrc16(Digits(), 9, 0x3692), 0x7109},
        {"V1 CRC-16 equals the plain one", CalcV1Crc16(Digits(), 9, 0x3692), 0x7109},
        {"V1 CRC-16 of a null pointer", CalcV1Crc16(nullptr, 9, 0x1234), 0xFFFF},
        {"CRC-32", CalcCrc32(Digits(), 9, 0), 0xCBF43926u},
        {"CRC-32 of nothing", CalcCrc32(Digits(), 0, 0), 0},
        {"CRC-32 continued over two calls", CalcCrc32(Digits() + 4, 5, CalcCrc32(Digits(), 4, 0)),
         0xCBF43926u},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(Crc, VerifyFormsReadTheStoredTrailer)
{
    // "123456789" followed by its stored checks, typed from the check values above.
    std::vector<uint8_t> crc16(Digits(), Digits() + 9);
    crc16.insert(crc16.end(), {0x89, 0x21});  // 0x2189, low byte first
    EXPECT_TRUE(VerifyCrc16(crc16.data(), crc16.size(), 0));
    // Swapping the two check bytes makes the trailer read 0x8921, so the trailer's byte order is
    // checked.
    std::swap(crc16[9], crc16[10]);
    EXPECT_FALSE(VerifyCrc16(crc16.data(), crc16.size(), 0)) << "swapped bytes must fail";

    std::vector<uint8_t> crc32(Digits(), Digits() + 9);
    crc32.insert(crc32.end(), {0x26, 0x39, 0xF4, 0xCB});  // 0xCBF43926, LSB first
    EXPECT_TRUE(VerifyCrc32(crc32.data(), crc32.size(), 0));
    // Flipping one data bit must change the CRC-32.
    crc32[0] ^= 1;
    EXPECT_FALSE(VerifyCrc32(crc32.data(), crc32.size(), 0));

    std::vector<uint8_t> v1crc8(Digits(), Digits() + 9);
    // The V1 CRC-8 trailer is the value computed with init 0x77, so the Verify form takes no init
    // argument.
    v1crc8.push_back(0xFB);
    EXPECT_TRUE(VerifyV1Crc8(v1crc8.data(), v1crc8.size()));

    std::vector<uint8_t> v1crc16(Digits(), Digits() + 9);
    // Likewise, the V1 CRC-16 trailer is the value computed with init 0x3692.
    v1crc16.insert(v1crc16.end(), {0x09, 0x71});  // 0x7109
    EXPECT_TRUE(VerifyV1Crc16(v1crc16.data(), v1crc16.size()));
}

TEST(Crc, VerifyFormsRejectShortOrNullFramesWithoutReading)
{
    // A one-byte allocation: reading beyond it shows up under AddressSanitizer.
    std::vector<uint8_t> one(1, 0xFF);
    // With the one-byte buffer the length is capped at 1, so the frame never claims more than was
    // allocated; with null, every length up to 2 must still be refused.
    for (size_t total : {0u, 1u, 2u}) {
        SCOPED_TRACE(total);
        EXPECT_FALSE(VerifyV1Crc8(nullptr, total));
        EXPECT_FALSE(VerifyV1Crc16(nullptr, total));
        EXPECT_FALSE(VerifyV1Crc8(one.data(), total > 1 ? 1 : total));
        EXPECT_FALSE(VerifyV1Crc16(one.data(), total > 1 ? 1 : total));
    }
    EXPECT_FALSE(VerifyCrc16(one.data(), 1, 0));
    EXPECT_FALSE(VerifyCrc16(nullptr, 8, 0));
    EXPECT_FALSE(VerifyCrc32(one.data(), 1, 0));
    const uint8_t three[3] = {0, 0, 0};
    // Three bytes cannot hold a four-byte CRC-32 trailer.
    EXPECT_FALSE(VerifyCrc32(three, 3, 0));
    // An empty range with a zero check is a valid CRC-16 of nothing (init 0).
    const uint8_t zeros[2] = {0, 0};
    EXPECT_TRUE(VerifyCrc16(zeros, 2, 0));
}

}  // namespace
