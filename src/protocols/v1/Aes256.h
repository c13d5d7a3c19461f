#pragma once

#include <cstddef>
#include <cstdint>

// AES with a 256-bit key (14 rounds), one block at a time and in cipher block chaining form,
// for the one V1 command whose payload carries an enciphered block. One state for the whole
// program: the key and the chaining value are settings fed in at run time and start empty;
// nothing is built in. Every operation refuses (false, buffer untouched) while no key is set.
// Any thread may call it; each call takes the state's lock.
class Aes256 {
public:
    static constexpr size_t kKeySize = 32;
    static constexpr size_t kBlockSize = 16;

    Aes256() = delete;

    // size 32 sets the key, size 0 removes it; any other size changes nothing and returns
    // false.
    static bool SetKey(const uint8_t* key, size_t size);
    static bool HasKey();
    // size 16 sets the chaining value, size 0 resets it to zeros; any other size changes
    // nothing and returns false.
    static bool SetChainingValue(const uint8_t* value, size_t size);

    // XORs the 16-byte block with the chaining value and enciphers it in place; the chaining
    // value stays.
    static bool EncryptBlock(uint8_t* block);
    // Deciphers the 16-byte block in place and XORs it with the chaining value.
    static bool DecryptBlock(uint8_t* block);
    // Chained over length bytes; each ciphertext block becomes the chaining value for the
    // next, and the last one stays as the state's chaining value. length must be a multiple
    // of 16 (0 does nothing); any other length is refused.
    static bool CbcEncrypt(uint8_t* buffer, size_t length);
    static bool CbcDecrypt(uint8_t* buffer, size_t length);
};
