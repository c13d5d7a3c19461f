/*
 * Checks FirmwareBinFile on first-generation image files from a directory set at build time. It
 * covers which files header mode accepts, the version and data size reported, the bytes ReadChunk
 * yields and the MD5 returned. It also checks how raw mode differs in size, hashing and read
 * position.
 */
#include "firmware/FirmwareBinFile.h"

#include <gtest/gtest.h>

#include <vector>

#include <QCryptographicHash>
#include <QFile>

namespace {

const QString kImages = QStringLiteral(QUEND_FW_IMAGE_DIR);

// A failed open records a test failure and returns an empty array.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

}  // namespace

TEST(FirmwareBinFileTest, AcceptanceOfFirstGenerationImages)
{
    struct Case {
        const char* file;
        bool valid;
        const char* version;
    };
    const Case kCases[] = {
        {"valid/QUEND_ARKEL_FW_03.07.0000.bin", true, "03.07.0000"},
        {"valid/QUEND_FASTA_FW_07.01.0203.bin", true, "07.01.0203"},
        {"valid/QUEND_ELMET_FW_06.02.0100.bin", true, "06.02.0100"},
        {"valid/QUEND_HUB_FW_08.03.0001.bin", true, "08.03.0001"},
        {"bad/v1_tag/QUEND_ARKEL_FW_03.07.0000.bin", false, ""},
        {"bad/v1_byte9/QUEND_ARKEL_FW_03.07.0000.bin", false, ""},
        {"bad/v1_header_crc/QUEND_ARKEL_FW_03.07.0000.bin", false, ""},
        {"bad/v1_57_bytes/QUEND_ARKEL_FW_03.07.0000.bin", false, ""},
        {"bad/v1_header_only/QUEND_ARKEL_FW_03.07.0000.bin", false, ""},
        {"valid/does-not-exist.bin", false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        FirmwareBinFile image(kImages + "/" + c.file, FirmwareBinFile::kModeHeader);
        EXPECT_EQ(image.IsValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(image.GetVersion(), QString(c.version));
            // The data size leaves out 57 bytes: a 41-byte header and a 16-byte trailer, as the
            // chunk test below shows.
            EXPECT_EQ(image.GetDataSize(), ReadAll(kImages + "/" + c.file).size() - 57);
        }
    }
    EXPECT_FALSE(FirmwareBinFile(kImages + "/valid/QUEND_ARKEL_FW_03.07.0000.bin", 2).IsValid())
        << "no mode 2";
}

TEST(FirmwareBinFileTest, ChunksOfAnImageRunOnIntoItsTrailer)
{
    const QString path = kImages + "/valid/QUEND_ELMET_FW_06.02.0100.bin";
    const QByteArray file = ReadAll(path);
    FirmwareBinFile image(path, FirmwareBinFile::kModeHeader);
    ASSERT_TRUE(image.IsValid());
    QByteArray read;
    std::vector<uint8_t> buffer(1024);
    int count = 0;
    // ReadChunk returns the count of bytes copied, and 0 once the file is used up, which ends the
    // loop.
    while ((count = image.ReadChunk(buffer.data(), 1024)) > 0) {
        read.append(reinterpret_cast<const char*>(buffer.data()), count);
    }
    EXPECT_EQ(count, 0);
    EXPECT_EQ(read, file.mid(41)) << "data and the 16-byte trailer, nothing of the header";

    QByteArray md5;
    image.GetMd5(md5);
    // In header mode the MD5 matches the 16 file bytes at offset 23, inside the header.
    EXPECT_EQ(md5, file.mid(23, 16));
}

TEST(FirmwareBinFileTest, RawModeHashesTheWholeFileAndKeepsItsPlace)
{
    const QString path = kImages + "/valid/QUEND_HUB_FW_08.03.0001.bin";
    const QByteArray file = ReadAll(path);
    FirmwareBinFile raw(path, FirmwareBinFile::kModeRaw);
    ASSERT_TRUE(raw.IsValid());
    EXPECT_EQ(raw.GetDataSize(), file.size());
    std::vector<uint8_t> buffer(100);
    ASSERT_EQ(raw.ReadChunk(buffer.data(), 100), 100);
    QByteArray md5;
    // Raw mode hashes every byte of the file, yet the next ReadChunk still returns bytes 100 to
    // 199, so hashing leaves the read position where it was.
    raw.GetMd5(md5);
    EXPECT_EQ(md5, QCryptographicHash::hash(file, QCryptographicHash::Md5));
    ASSERT_EQ(raw.ReadChunk(buffer.data(), 100), 100);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data()), 100), file.mid(100, 100))
        << "the read goes on where it was before the hash";
}
