/*
 * Checks FirmwarePackageFile on package images. Create yields an object for every file here, and
 * IsValid accepts a package only when the requested device type, header, trailer, payload and file
 * name all agree. For a valid package, the test traces which file bytes fill the upgrade request
 * and checks that ReadChunk serves the payload by offset, returning 0 at and past its end.
 */
#include "firmware/FirmwarePackageFile.h"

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

TEST(FirmwarePackageFileTest, AcceptanceOfSdkPackages)
{
    struct Case {
        const char* file;
        int type;
        bool valid;
    };
    // The bad cases show that the file name is checked as well as the content: its prefix, model,
    // tag, version, suffix, letter case and number of parts.
    const Case kCases[] = {
        {"valid/QUEND_GORVA_FW_11.06.0000.bin", 7, true},
        {"valid/QUEND_BRENNO_FW_10.02.0005.bin", 6, true},
        {"valid/QUEND_GORVA_FW_11.06.0000.bin", 6, false},  // read for another type
        {"valid/QUEND_ARKEL_FW_03.07.0000.bin", 1, false},  // a first-generation image
        {"bad/pkg_header_crc/QUEND_GORVA_FW_11.06.0000.bin", 7, false},
        {"bad/pkg_type/QUEND_GORVA_FW_11.06.0000.bin", 7, false},
        {"bad/pkg_byte14/QUEND_GORVA_FW_11.06.0000.bin", 7, false},
        {"bad/pkg_payload_short/QUEND_GORVA_FW_11.06.0000.bin", 7, false},
        {"bad/pkg_trailer_md5/QUEND_GORVA_FW_11.06.0000.bin", 7, false},
        {"bad/pkg_payload_zero/QUEND_GORVA_FW_11.06.0000.bin", 7, false},
        {"bad/pkg_header_only/QUEND_GORVA_FW_11.06.0000.bin", 7, false},
        {"bad/pkg_suffix/QUEND_GORVA_FW_11.06.0000.bim", 7, false},
        {"bad/pkg_suffix_case/QUEND_GORVA_FW_11.06.0000.BIN", 7, false},
        {"bad/pkg_name_first/QUENX_GORVA_FW_11.06.0000.bin", 7, false},
        {"bad/pkg_name_case/quend_GORVA_FW_11.06.0000.bin", 7, false},
        {"bad/pkg_name_model/QUEND_BRENNO_FW_11.06.0000.bin", 7, false},
        {"bad/pkg_name_fw/QUEND_GORVA_FX_11.06.0000.bin", 7, false},
        {"bad/pkg_name_version/QUEND_GORVA_FW_11.06.0001.bin", 7, false},
        {"bad/pkg_name_five_parts/QUEND_GORVA_FW_11.06.0000_.bin", 7, false},
        {"bad/pkg_name_three_parts/QUEND_GORVA_11.06.0000.bin", 7, false},
        {"bad/pkg_header_version/QUEND_GORVA_FW_11.06.0000.bin", 7, false},
        {"bad/pkg_first_number/QUEND_GORVA_FW_12.06.0000.bin", 7, false},
        {"valid/does-not-exist.bin", 7, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const auto package = FirmwarePackageFile::Create(kImages + "/" + c.file, c.type);
        // Even a missing or rejected file yields an object, so validity is read from IsValid, not
        // from a null pointer.
        ASSERT_NE(package, nullptr);
        EXPECT_EQ(package->IsValid(), c.valid);
    }
}

TEST(FirmwarePackageFileTest, RequestAndChunksComeFromTheFile)
{
    const QString path = kImages + "/valid/QUEND_GORVA_FW_11.06.0000.bin";
    const QByteArray file = ReadAll(path);
    const auto package = FirmwarePackageFile::Create(path, 7);
    ASSERT_TRUE(package->IsValid());
    const FirmwareUpgradeRequest request = package->GetUpgradeRequest();
    // The payload lies between a 286-byte header and a 16-byte trailer.
    const uint32_t payloadSize = file.size() - 286 - 16;
    // Request fields are copied from fixed header bytes: offset 12, offsets 17 and 18, and the 256
    // bytes from offset 20, all inside the header. The flag is 1 and the device type is the one
    // passed to Create.
    EXPECT_EQ(request.requestFirst, static_cast<uint8_t>(file[12]));
    EXPECT_EQ(request.payloadSize, payloadSize);
    EXPECT_EQ(request.flag, 1);
    EXPECT_EQ(request.deviceType, 7);
    EXPECT_EQ(request.completeFirst, static_cast<uint8_t>(file[17]));
    EXPECT_EQ(request.completeSecond, static_cast<uint8_t>(file[18]));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(request.block.data()), 256),
              file.mid(20, 256));

    QByteArray payload;
    std::vector<uint8_t> buffer(1024);
    uint32_t offset = 0;
    int count = 0;
    // ReadChunk takes an offset into the payload, not the file, so the caller advances it by each
    // count.
    while ((count = package->ReadChunk(offset, buffer.data(), 1024)) > 0) {
        payload.append(reinterpret_cast<const char*>(buffer.data()), count);
        offset += count;
    }
    EXPECT_EQ(count, 0) << "the end gives 0";
    EXPECT_EQ(payload, file.mid(286, payloadSize));
    // An offset past the payload's end also gives 0.
    EXPECT_EQ(package->ReadChunk(payloadSize + 5, buffer.data(), 1024), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(request.block.data()), 16),
              QCryptographicHash::hash(payload, QCryptographicHash::Md5))
        << "the test packages carry the payload's MD5 for the simulator";
}
