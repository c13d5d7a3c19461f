/*
 * Implements AES-256 over one process-wide state. Lookup tables are built once on first use, and a
 * key schedule and chaining value sit behind a mutex. SetKey expands a 32-byte key into fifteen
 * 16-byte round keys. Each block and CBC call then locks the state, refuses while no key is set,
 * and runs Encipher or Decipher in place. The single-block calls only read the chaining value,
 * while the CBC calls advance it, so consecutive CBC calls continue one chain.
 */
#include "protocols/v1/Aes256.h"

#include <array>
#include <cstring>
#include <mutex>

namespace {

constexpr int kRounds = 14;
constexpr size_t kScheduleSize = Aes256::kBlockSize * (kRounds + 1);
static_assert(kScheduleSize == 240, "15 round keys");

using Block = std::array<uint8_t, Aes256::kBlockSize>;

// Exponent and logarithm tables of GF(2^8) over x^8 + x^4 + x^3 + x + 1 with generator 3,
// and the S-boxes derived from them.
struct Tables {
    // exp[i] is 3 raised to i in GF(2^8), and log is its inverse mapping for nonzero bytes.
    std::array<uint8_t, 256> exp{};
    std::array<uint8_t, 256> log{};
    std::array<uint8_t, 256> sbox{};
    std::array<uint8_t, 256> inverseSbox{};

    // Walks the powers of 3: multiplying x by 3 is x XOR 2x, where 2x is reduced by 0x1B when the
    // top bit overflows. The 255 steps visit every nonzero byte once, filling exp and log
    // together.
    Tables()
    {
        uint8_t x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[i] = x;
            log[x] = static_cast<uint8_t>(i);
            const uint8_t doubled = static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
            x = static_cast<uint8_t>(x ^ doubled);
        }
        // Lets the index 255 - log[i] stay in range when log[i] is 0, that is for i = 1, whose
        // inverse is exp[255] = 1.
        exp[255] = exp[0];
        for (int i = 0; i < 256; ++i) {
            // Multiplicative inverse through logarithms, with 0 mapped to 0. Example: i = 3 has
            // log 1, so its inverse is exp[254].
            const uint8_t inverse = i == 0 ? 0 : exp[255 - log[i]];
            uint8_t s = inverse;
            uint8_t rotated = inverse;
            // The inverse XORed with its left rotations by 1 to 4 bits, then with 0x63, forms the
            // affine step of the S-box.
            for (int k = 0; k < 4; ++k) {
                rotated = static_cast<uint8_t>((rotated << 1) | (rotated >> 7));
                s ^= rotated;
            }
            s ^= 0x63;
            sbox[i] = s;
            // sbox is a permutation, so the same pass fills its inverse.
            inverseSbox[s] = static_cast<uint8_t>(i);
        }
    }

    // Zero has no logarithm, so it is handled first. The sum of two logs can reach 508, hence the
    // % 255.
    uint8_t Mul(uint8_t a, uint8_t b) const
    {
        if (a == 0 || b == 0) {
            return 0;
        }
        return exp[(log[a] + log[b]) % 255];
    }
};

const Tables& GetTables()
{
    // Initialized once, even when several threads make the first call together.
    static const Tables tables;
    return tables;
}

struct State {
    // Guards every field below.
    std::mutex mutex;
    bool hasKey = false;
    std::array<uint8_t, kScheduleSize> schedule{};
    Block chainingValue{};
};

State& GetState()
{
    static State state;
    return state;
}

// The first 32 bytes are the key. Each later 4-byte word is the word 32 bytes back XORed with a
// transform of the previous word. At multiples of 32 the previous word is rotated left by one
// byte, substituted and XORed with rcon, which doubles in GF(2^8) each time. At 16 past a multiple
// it is only substituted. The 240 bytes need 7 rcon steps: 1, 2, 4 up to 64.
void ExpandKey(const uint8_t* key, std::array<uint8_t, kScheduleSize>& schedule)
{
    const Tables& t = GetTables();
    std::memcpy(schedule.data(), key, Aes256::kKeySize);
    uint8_t rcon = 1;
    for (size_t i = Aes256::kKeySize; i < kScheduleSize; i += 4) {
        uint8_t word[4];
        std::memcpy(word, &schedule[i - 4], 4);
        if (i % Aes256::kKeySize == 0) {
            const uint8_t first = word[0];
            word[0] = static_cast<uint8_t>(t.sbox[word[1]] ^ rcon);
            word[1] = t.sbox[word[2]];
            word[2] = t.sbox[word[3]];
            word[3] = t.sbox[first];
            rcon = t.Mul(rcon, 2);
        } else if (i % Aes256::kKeySize == 16) {
            for (uint8_t& b : word) {
                b = t.sbox[b];
            }
        }
        for (int k = 0; k < 4; ++k) {
            schedule[i + k] = static_cast<uint8_t>(schedule[i + k - Aes256::kKeySize] ^ word[k]);
        }
    }
}

// The block holds the state column by column: byte r + 4c is row r, column c.
void AddRoundKey(uint8_t* s, const uint8_t* roundKey)
{
    for (size_t i = 0; i < Aes256::kBlockSize; ++i) {
        s[i] ^= roundKey[i];
    }
}

// Row r moves left by r columns; for r = 1, new column 0 takes old column 1. The loop works from a
// copy because the moves overlap, and row 0 stays.
void ShiftRows(uint8_t* s, bool inverse)
{
    uint8_t copy[Aes256::kBlockSize];
    std::memcpy(copy, s, sizeof copy);
    for (int r = 1; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int shifted = (c + r) % 4;
            if (inverse) {
                s[r + 4 * shifted] = copy[r + 4 * c];
            } else {
                s[r + 4 * c] = copy[r + 4 * shifted];
            }
        }
    }
}

// Output byte r is the dot product of m with the column rotated by r. {2,3,1,1} is the forward mix
// and {14,11,13,9} its inverse.
void MixColumns(uint8_t* s, const uint8_t (&m)[4])
{
    const Tables& t = GetTables();
    for (int c = 0; c < 4; ++c) {
        uint8_t* col = s + 4 * c;
        const uint8_t a[4] = {col[0], col[1], col[2], col[3]};
        for (int r = 0; r < 4; ++r) {
            col[r] =
                static_cast<uint8_t>(t.Mul(m[0], a[r]) ^ t.Mul(m[1], a[(r + 1) % 4]) ^
                                     t.Mul(m[2], a[(r + 2) % 4]) ^ t.Mul(m[3], a[(r + 3) % 4]));
        }
    }
}

constexpr uint8_t kMix[4] = {2, 3, 1, 1};
constexpr uint8_t kInverseMix[4] = {14, 11, 13, 9};

// Round key 0 is added first, then 14 rounds of substitute, shift, mix and add key. The last round
// skips MixColumns.
void Encipher(const State& st, uint8_t* s)
{
    const Tables& t = GetTables();
    AddRoundKey(s, st.schedule.data());
    for (int round = 1; round <= kRounds; ++round) {
        for (size_t i = 0; i < Aes256::kBlockSize; ++i) {
            s[i] = t.sbox[s[i]];
        }
        ShiftRows(s, false);
        if (round != kRounds) {
            MixColumns(s, kMix);
        }
        AddRoundKey(s, st.schedule.data() + round * Aes256::kBlockSize);
    }
}

// Runs the rounds backward: inverse shift and substitution, round key, then inverse mix. The mix
// is skipped after round key 0 to undo Encipher's first steps.
void Decipher(const State& st, uint8_t* s)
{
    const Tables& t = GetTables();
    AddRoundKey(s, st.schedule.data() + kRounds * Aes256::kBlockSize);
    for (int round = kRounds - 1; round >= 0; --round) {
        ShiftRows(s, true);
        for (size_t i = 0; i < Aes256::kBlockSize; ++i) {
            s[i] = t.inverseSbox[s[i]];
        }
        AddRoundKey(s, st.schedule.data() + round * Aes256::kBlockSize);
        if (round != 0) {
            MixColumns(s, kInverseMix);
        }
    }
}

void XorInto(uint8_t* s, const Block& value)
{
    for (size_t i = 0; i < Aes256::kBlockSize; ++i) {
        s[i] ^= value[i];
    }
}

}  // namespace

// Size 0 is checked before the pointer, so a null key with size 0 still clears the key and zeroes
// the schedule.
bool Aes256::SetKey(const uint8_t* key, size_t size)
{
    State& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (size == 0) {
        st.hasKey = false;
        st.schedule.fill(0);
        return true;
    }
    if (size != kKeySize || key == nullptr) {
        return false;
    }
    ExpandKey(key, st.schedule);
    st.hasKey = true;
    return true;
}

bool Aes256::HasKey()
{
    State& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    return st.hasKey;
}

bool Aes256::SetChainingValue(const uint8_t* value, size_t size)
{
    State& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (size == 0) {
        st.chainingValue.fill(0);
        return true;
    }
    if (size != kBlockSize || value == nullptr) {
        return false;
    }
    std::memcpy(st.chainingValue.data(), value, kBlockSize);
    return true;
}

bool Aes256::EncryptBlock(uint8_t* block)
{
    State& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!st.hasKey) {
        return false;
    }
    XorInto(block, st.chainingValue);
    Encipher(st, block);
    return true;
}

bool Aes256::DecryptBlock(uint8_t* block)
{
    State& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!st.hasKey) {
        return false;
    }
    Decipher(st, block);
    XorInto(block, st.chainingValue);
    return true;
}

bool Aes256::CbcEncrypt(uint8_t* buffer, size_t length)
{
    State& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    // A refused call leaves the buffer and the chaining value untouched. Length 0 passes and
    // changes nothing.
    if (!st.hasKey || length % kBlockSize != 0) {
        return false;
    }
    for (size_t off = 0; off < length; off += kBlockSize) {
        uint8_t* block = buffer + off;
        XorInto(block, st.chainingValue);
        Encipher(st, block);
        // The ciphertext becomes the next chaining value, so each block depends on every block
        // before it.
        std::memcpy(st.chainingValue.data(), block, kBlockSize);
    }
    return true;
}

bool Aes256::CbcDecrypt(uint8_t* buffer, size_t length)
{
    State& st = GetState();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!st.hasKey || length % kBlockSize != 0) {
        return false;
    }
    for (size_t off = 0; off < length; off += kBlockSize) {
        uint8_t* block = buffer + off;
        // The ciphertext is saved before the in-place decryption overwrites it, because it is the
        // chaining value for the next block.
        Block saved;
        std::memcpy(saved.data(), block, kBlockSize);
        Decipher(st, block);
        XorInto(block, st.chainingValue);
        st.chainingValue = saved;
    }
    return true;
}
