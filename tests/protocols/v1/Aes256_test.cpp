/*
 * Checks the AES-256 routines against known-answer vectors and checks what they refuse.
 * Single-block encrypt and decrypt XOR in the chaining value without advancing it. CBC runs over
 * whole 16-byte blocks. Key, chaining value and buffer lengths are all checked. The key and
 * chaining value are held inside Aes256, not passed per call, so the fixture clears both before
 * and after every test and each test sets what it needs first.
 */
#include "protocols/v1/Aes256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Turns every two characters into one byte, so "0a1f" gives {0x0A, 0x1F}. A trailing odd character
// is dropped, and an empty string gives no bytes.
Bytes Hex(const char* text)
{
    Bytes out;
    for (const char* p = text; p[0] != '\0' && p[1] != '\0'; p += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    }
    return out;
}

// The cipher state is program-wide: every case starts without a key and a zero chaining
// value, and leaves it so.
class Aes256Test : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // A null, zero-length key removes the key, and a null chaining value sets it to zero. That is
    // the state each test starts from.
    static void Reset()
    {
        Aes256::SetKey(nullptr, 0);
        Aes256::SetChainingValue(nullptr, 0);
    }
    // An ASSERT failure inside this helper ends only the helper; the calling test carries on.
    static void UseKey(const Bytes& key) { ASSERT_TRUE(Aes256::SetKey(key.data(), key.size())); }
    static void UseChainingValue(const Bytes& iv)
    {
        ASSERT_TRUE(Aes256::SetChainingValue(iv.data(), iv.size()));
    }
};

TEST_F(Aes256Test, KnownAnswers)
{
    struct Case {
        const char* why;
        const char* key;
        const char* iv;
        const char* plain;
        const char* cipher;
    };
    const Case kCases[] = {
        {"FIPS-197 AES-256 example, zero chaining value",
         "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00000000000000000000000000000000", "00112233445566778899aabbccddeeff",
         "8ea2b7ca516745bfeafc49904b496089"},
        {"first block of the NIST CBC-AES256 example: the chaining value is XORed in",
         "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "000102030405060708090a0b0c0d0e0f", "6bc1bee22e409f96e93d7e117393172a",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd6"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        UseKey(Hex(c.key));
        UseChainingValue(Hex(c.iv));
        Bytes block = Hex(c.plain);
        ASSERT_TRUE(Aes256::EncryptBlock(block.data()));
        EXPECT_EQ(block, Hex(c.cipher));
        // Encrypting the same plaintext again must give the same block. This shows EncryptBlock
        // does not replace the chaining value with its output.
        Bytes again = Hex(c.plain);
        ASSERT_TRUE(Aes256::EncryptBlock(again.data()));
        EXPECT_EQ(again, block) << "the chaining value stays as it was";
        ASSERT_TRUE(Aes256::DecryptBlock(block.data()));
        EXPECT_EQ(block, Hex(c.plain));
    }
}

TEST_F(Aes256Test, ChainedBlocksRoundTrip)
{
    UseKey(Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"));
    const Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    // CbcEncrypt carries the chaining value from block to block, so it is set back to iv before
    // CbcDecrypt at the next step.
    UseChainingValue(iv);
    Bytes buffer = plain;
    ASSERT_TRUE(Aes256::CbcEncrypt(buffer.data(), buffer.size()));
    EXPECT_EQ(buffer, Hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"));

    UseChainingValue(iv);
    ASSERT_TRUE(Aes256::CbcDecrypt(buffer.data(), buffer.size()));
    EXPECT_EQ(buffer, plain);

    // A zero length is accepted and leaves the buffer as it was.
    EXPECT_TRUE(Aes256::CbcEncrypt(buffer.data(), 0));
    EXPECT_EQ(buffer, plain);
}

TEST_F(Aes256Test, RefusesWithoutKeyOrWholeBlocks)
{
    Bytes block(32, 0x42);
    const Bytes before = block;
    EXPECT_FALSE(Aes256::HasKey());
    EXPECT_FALSE(Aes256::EncryptBlock(block.data()));
    EXPECT_FALSE(Aes256::DecryptBlock(block.data()));
    EXPECT_FALSE(Aes256::CbcEncrypt(block.data(), 32));
    EXPECT_FALSE(Aes256::CbcDecrypt(block.data(), 32));
    // Every refused call leaves the buffer byte for byte as it was.
    EXPECT_EQ(block, before);

    EXPECT_FALSE(Aes256::SetKey(block.data(), 16)) << "only 256-bit keys";
    EXPECT_FALSE(Aes256::HasKey());
    UseKey(Bytes(32, 1));
    EXPECT_TRUE(Aes256::HasKey());
    // 20 bytes is one block plus 4, not a multiple of 16, so it is refused whole and nothing is
    // written.
    EXPECT_FALSE(Aes256::CbcEncrypt(block.data(), 20)) << "a partial block would overrun";
    EXPECT_EQ(block, before);
    EXPECT_FALSE(Aes256::SetChainingValue(block.data(), 15));
    // Clearing the key reports success, and afterwards HasKey is false again.
    EXPECT_TRUE(Aes256::SetKey(nullptr, 0));
    EXPECT_FALSE(Aes256::HasKey());
}

}  // namespace
