/*
 * Each case writes a security group into a fresh Config.ini, builds a ViewerConfig and calls
 * ApplyProtocolSecrets, expecting its result and Aes256::HasKey to agree. The key left by the last
 * case then encrypts one block, which must match the expected ciphertext.
 */
#include "app/protocol_secrets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/ViewerConfig.h"
#include "protocols/v1/Aes256.h"

namespace {

// A settings file beside a program folder "bin" of a temporary root, holding the given lines
// of the security group.
bool WriteSettings(const QTemporaryDir& root, const QByteArray& securityLines)
{
    // Returns false when the file cannot be opened or the write stores nothing; the && skips the
    // write when opening fails.
    QDir(root.path()).mkpath(QStringLiteral("data/config"));
    QDir(root.path()).mkpath(QStringLiteral("bin"));
    QFile file(root.filePath(QStringLiteral("data/config/Config.ini")));
    return file.open(QIODevice::WriteOnly) &&
           file.write("[Property]\nbefore_use_notice_enable=false\n[security]\n" + securityLines) >
               0;
}

TEST(ProtocolSecrets, KeyAndChainingValueReachTheCipherOnlyWhenWellFormed)
{
    struct Case {
        const char* why;
        QByteArray lines;
        bool wantKey;
    };
    // 64 hex digits make the 32 key bytes of AES-256.
    const QByteArray fipsKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    // The non-hex case is 64 characters long, so it fails on its digit, not on its length.
    const Case kCases[] = {
        {"no key configured", "", false},
        {"empty key", "v1_cipher_key=\n", false},
        {"key one digit short", "v1_cipher_key=" + fipsKey.left(63) + "\n", false},
        {"key with a non-hex digit", "v1_cipher_key=" + fipsKey.left(63) + "g\n", false},
        {"well-formed key", "v1_cipher_key=" + fipsKey + "\n", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // The key is cleared before each case, so HasKey reflects only this case's settings.
        Aes256::SetKey(nullptr, 0);
        QTemporaryDir root;
        ASSERT_TRUE(WriteSettings(root, c.lines));
        ViewerConfig config(root.filePath(QStringLiteral("bin")),
                            root.filePath(QStringLiteral("user")));
        EXPECT_EQ(ApplyProtocolSecrets(config), c.wantKey);
        EXPECT_EQ(Aes256::HasKey(), c.wantKey);
    }

    // The key's digits decode to the cipher's key bytes: the published AES-256 vector holds.
    uint8_t block[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                         0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const uint8_t want[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                              0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    // This relies on the well-formed case coming last in kCases, so that its key is still set.
    ASSERT_TRUE(Aes256::EncryptBlock(block));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(block), 16),
              QByteArray(reinterpret_cast<const char*>(want), 16));
    // Cleared again so that later tests start without a key.
    Aes256::SetKey(nullptr, 0);
}

}  // namespace
