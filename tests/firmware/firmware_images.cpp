/*
 * Builds first-generation images and SDK packages byte by byte from a spec, then writes a fixed
 * set of valid files and one corrupted copy per case to disk. MakeV1Image and MakePackage follow
 * the same steps: fill the unread bytes with deterministic Pattern output, put the MD5 of the data
 * into the header, and only then compute the header CRC-16, so every header byte has to be placed
 * before that CRC. WriteFirmwareTestImages makes each bad file from a valid spec by changing one
 * field, cutting the bytes short or renaming the file. The helpers in the anonymous namespace
 * handle little-endian packing, hashing and file output.
 */
#include "firmware_images.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/crc.h"

namespace {

// Writes v low byte first, at offsets at and at+1. The callers pass offsets that lie inside their
// fixed-size headers.
void PutLe16(QByteArray& bytes, int at, uint16_t v)
{
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
}

void PutLe32(QByteArray& bytes, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        // Byte i takes bits 8i to 8i+7. For example, the tag 0x01000001 is stored as 01 00 00 01.
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        // Gives a repeatable filler that depends on the seed. The term i >> 8 shifts each 256-byte
        // block so the blocks differ. With seed 1, byte 0 is 13 and byte 1 is 20. With seed 0,
        // byte 256 is (1792 + 1) & 0xFF = 1.
        bytes[i] = static_cast<char>((i * 7 + seed * 13 + (i >> 8)) & 0xFF);
    }
    return bytes;
}

QByteArray Md5(const QByteArray& bytes)
{
    // Returns the 16 raw digest bytes, not hex text, so the digest fits straight into the 16-byte
    // header and trailer fields.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

uint16_t Crc16(const QByteArray& bytes, int length, uint16_t initial)
{
    // Checks only the first length bytes, starting from the given seed. This lets the CRC field at
    // the end of a header stay out of its own checksum.
    return CalcV1Crc16(reinterpret_cast<const uint8_t*>(bytes.constData()), length, initial);
}

bool Write(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folders first, so nested paths such as bad/<case>/name can be opened. The
    // result of mkpath is ignored, so a failure there shows up as a failed open.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // True only when the file opened and every byte was written. Truncate replaces what an earlier
    // run left behind.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

}  // namespace

QByteArray MakeV1Image(const V1ImageSpec& spec)
{
    // Header layout: bytes 0 to 38 are content covered by the CRC, and bytes 39 to 40 hold the CRC
    // itself.
    QByteArray header(41, '\0');
    header[0] = static_cast<char>(0xA5);  // not interpreted
    PutLe32(header, 1, spec.tag);         // format tag
    for (int i = 0; i < 4; ++i) {         // bytes 5..8: fourth .. first part
        // The first version part ends up at byte 8. For example, {3, 7, 0, 0} gives bytes 5 to 8
        // as 00 00 07 03.
        header[5 + i] = static_cast<char>(spec.version[3 - i]);
    }
    header[9] = static_cast<char>(spec.mark);  // must be 1
    header.replace(10, 13, Pattern(13, 1));    // not interpreted
    // The data is seeded with the first version part, so images whose first parts differ also
    // differ in content. A dataSize of 0 gives an empty region, and its MD5 is still stored.
    const QByteArray data = Pattern(spec.dataSize, spec.version[0]);
    header.replace(23, 16, Md5(data));         // MD5 of the data region
    // Computed only after bytes 0 to 38 are final. Any change to those bytes after this point
    // would leave the stored CRC stale.
    uint16_t crc = Crc16(header, 39, 0x3692);  // CRC-16 of bytes 0..38
    if (spec.breakCrc) {
        // Flips one bit of the stored value only, so the header content stays intact but no longer
        // matches its CRC.
        crc ^= 0x0100;
    }
    PutLe16(header, 39, crc);
    // Total size is 41 + dataSize + 16. The default 3000 bytes gives 3057. A dataSize of 0 gives
    // 57, the size the v1_57_bytes case is named after.
    return header + data + Pattern(16, 99);  // 16-byte trailer
}

QByteArray MakePackage(const PackageSpec& spec)
{
    // Header layout: bytes 0 to 283 are covered by the CRC, and bytes 284 to 285 hold it. The
    // payload follows directly after.
    QByteArray header(286, '\0');
    header.replace(0, 4, Pattern(4, 2));  // not interpreted
    for (int i = 0; i < 4; ++i) {         // bytes 4..7: fourth .. first part
        header[4 + i] = static_cast<char>(spec.version[3 - i]);
    }
    const uint32_t declared =
        spec.declaredPayloadSize != 0 ? spec.declaredPayloadSize : spec.payloadSize;
    PutLe32(header, 8, declared);                     // payload size
    header[12] = 0x02;                                // first value of the upgrade request
    header[13] = static_cast<char>(spec.deviceType);  // DeviceType
    header[14] = static_cast<char>(spec.flag);        // must be 1
    header[17] = 0x05;                                // transfer-complete values
    header[18] = 0x06;
    // The payload is seeded with the device type, so the Brenno and Gorva payloads differ.
    const QByteArray payload = Pattern(spec.payloadSize, spec.deviceType);
    // A 16-byte MD5 plus 240 filler bytes makes exactly 256 bytes, which fill header bytes 20 to
    // 275.
    QByteArray block = Md5(payload) + Pattern(240, 3);  // the sensor's 256-byte block
    header.replace(20, 256, block);
    header.replace(276, 8, Pattern(8, 4));  // not interpreted
    // Unlike the first-generation header, this CRC starts from 0.
    uint16_t crc = Crc16(header, 284, 0);   // CRC-16 of bytes 0..283
    if (spec.breakCrc) {
        crc ^= 0x0001;
    }
    PutLe16(header, 284, crc);
    QByteArray body = header + payload;
    // Covers the whole header, including its CRC, plus the payload. The default Gorva package is
    // therefore 286 + 2500 + 16 = 2802 bytes.
    QByteArray md5 = Md5(body);  // MD5 of everything before it
    if (spec.breakMd5) {
        // The bit is flipped after hashing, so only the trailer is wrong while the header and the
        // block MD5 still match.
        md5[5] = static_cast<char>(md5[5] ^ 0x40);
    }
    return body + md5;
}

bool WriteFirmwareTestImages(const QString& dir)
{
    bool ok = true;
    // Write is called before it is combined with ok, so every file is attempted even after an
    // earlier failure. Once any write fails, ok stays false.
    const auto put = [&](const QString& relative, const QByteArray& bytes) {
        ok = Write(dir + "/" + relative, bytes) && ok;
    };
    // The default spec is version {3, 7, 0, 0} with 3000 data bytes, which matches the 03.07.0000
    // in its file name.
    V1ImageSpec arkel;
    V1ImageSpec fasta;
    fasta.version[0] = 7;
    fasta.version[1] = 1;
    fasta.version[2] = 2;
    fasta.version[3] = 3;
    fasta.dataSize = 2048;  // a whole number of 1024-byte chunks
    V1ImageSpec elmet;
    elmet.version[0] = 6;
    elmet.version[1] = 2;
    elmet.version[2] = 1;
    elmet.version[3] = 0;
    elmet.dataSize = 1500;
    V1ImageSpec hub;
    hub.version[0] = 8;
    hub.version[1] = 3;
    hub.version[2] = 0;
    hub.version[3] = 1;
    hub.dataSize = 5000;
    // Each name's version text follows its spec. For example, {7, 1, 2, 3} gives 07.01.0203, with
    // the third and fourth parts written as two digits each.
    put("valid/QUEND_ARKEL_FW_03.07.0000.bin", MakeV1Image(arkel));
    put("valid/QUEND_FASTA_FW_07.01.0203.bin", MakeV1Image(fasta));
    put("valid/QUEND_ELMET_FW_06.02.0100.bin", MakeV1Image(elmet));
    put("valid/QUEND_HUB_FW_08.03.0001.bin", MakeV1Image(hub));

    PackageSpec brenno;
    brenno.deviceType = 6;
    brenno.version[0] = 10;
    brenno.version[1] = 2;
    brenno.version[2] = 0;
    brenno.version[3] = 5;
    brenno.payloadSize = 2048;
    // The default spec is version {11, 6, 0, 0}, device type 7 and a 2500-byte payload.
    PackageSpec gorva;
    put("valid/QUEND_BRENNO_FW_10.02.0005.bin", MakePackage(brenno));
    put("valid/QUEND_GORVA_FW_11.06.0000.bin", MakePackage(gorva));

    // First-generation corruptions, each of the Arkel image.
    const QString arkelName = "QUEND_ARKEL_FW_03.07.0000.bin";
    // Each case starts again from the valid Arkel spec, so exactly one field differs from the
    // valid file.
    V1ImageSpec spec = arkel;
    spec.tag = 0x01000002;
    put("bad/v1_tag/" + arkelName, MakeV1Image(spec));
    spec = arkel;
    spec.mark = 2;
    put("bad/v1_byte9/" + arkelName, MakeV1Image(spec));
    spec = arkel;
    spec.breakCrc = true;
    put("bad/v1_header_crc/" + arkelName, MakeV1Image(spec));
    spec = arkel;
    spec.dataSize = 0;  // 57 bytes: header and trailer only
    put("bad/v1_57_bytes/" + arkelName, MakeV1Image(spec));
    // Keeps only the 41 header bytes, whose CRC is still correct. Only the data and trailer are
    // missing.
    put("bad/v1_header_only/" + arkelName, MakeV1Image(arkel).left(41));

    // Package corruptions, each of the Gorva package, read for type 7.
    const QString gorvaName = "QUEND_GORVA_FW_11.06.0000.bin";
    PackageSpec p = gorva;
    p.breakCrc = true;
    put("bad/pkg_header_crc/" + gorvaName, MakePackage(p));
    p = gorva;
    p.deviceType = 6;
    put("bad/pkg_type/" + gorvaName, MakePackage(p));
    p = gorva;
    p.flag = 2;
    put("bad/pkg_byte14/" + gorvaName, MakePackage(p));
    p = gorva;
    // Declares one byte more than the payload actually holds.
    p.declaredPayloadSize = gorva.payloadSize + 1;
    put("bad/pkg_payload_short/" + gorvaName, MakePackage(p));
    p = gorva;
    p.breakMd5 = true;
    put("bad/pkg_trailer_md5/" + gorvaName, MakePackage(p));
    p = gorva;
    p.payloadSize = 0;
    // Because a declared size of 0 means the real size, the header also declares 0 here.
    put("bad/pkg_payload_zero/" + gorvaName, MakePackage(p));
    // Keeps the 286-byte header with a correct CRC, and drops the payload and trailer.
    put("bad/pkg_header_only/" + gorvaName, MakePackage(gorva).left(286));
    // These cases write the valid Gorva bytes unchanged. Only the file name breaks the naming
    // rule.
    put("bad/pkg_suffix/QUEND_GORVA_FW_11.06.0000.bim", MakePackage(gorva));
    put("bad/pkg_suffix_case/QUEND_GORVA_FW_11.06.0000.BIN", MakePackage(gorva));
    put("bad/pkg_name_first/QUENX_GORVA_FW_11.06.0000.bin", MakePackage(gorva));
    put("bad/pkg_name_case/quend_GORVA_FW_11.06.0000.bin", MakePackage(gorva));
    put("bad/pkg_name_model/QUEND_BRENNO_FW_11.06.0000.bin", MakePackage(gorva));
    put("bad/pkg_name_fw/QUEND_GORVA_FX_11.06.0000.bin", MakePackage(gorva));
    // The name says 0001 while the header still says 0000.
    put("bad/pkg_name_version/QUEND_GORVA_FW_11.06.0001.bin", MakePackage(gorva));
    put("bad/pkg_name_five_parts/QUEND_GORVA_FW_11.06.0000_.bin", MakePackage(gorva));
    put("bad/pkg_name_three_parts/QUEND_GORVA_11.06.0000.bin", MakePackage(gorva));
    p = gorva;
    p.version[3] = 1;
    // Here the header says 11.06.0001 while the file name keeps 0000.
    put("bad/pkg_header_version/" + gorvaName, MakePackage(p));
    p = gorva;
    p.version[0] = 12;
    // The header and the name agree on 12.06.0000, so this file differs from the valid Gorva
    // package only in its first version number.
    put("bad/pkg_first_number/QUEND_GORVA_FW_12.06.0000.bin", MakePackage(p));
    return ok;
}
