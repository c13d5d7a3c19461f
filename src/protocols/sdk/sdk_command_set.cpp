/*
 * Builds the request data of SDK commands as byte vectors and reads fields back from
 * acknowledgement payloads. Small append helpers add fixed-width fields to a growing vector:
 * little-endian numbers, big-endian addresses that come out in dotted order, and 16-byte code
 * fields. Builders whose input could overflow a wire field or a size limit check it and return
 * nullopt rather than any partial bytes. Readers check that the payload reaches each field before
 * reading it.
 */
#include "protocols/sdk/sdk_command_set.h"

#include <cstring>

#include "core/byte_io.h"

namespace {

// Each parameter starts with a 16-bit key and a 16-bit value length, 4 bytes in all.
constexpr size_t kParamHeaderSize = 4;  // key, value length
// This is the largest count that a one-byte count field can hold.
constexpr size_t kMaxCountByte = 0xFF;

using Bytes = std::vector<uint8_t>;

void AppendLe16(Bytes& out, uint16_t v)
{
    uint8_t b[2];
    WriteLe16(b, v);
    out.insert(out.end(), b, b + 2);
}

void AppendLe32(Bytes& out, uint32_t v)
{
    uint8_t b[4];
    WriteLe32(b, v);
    out.insert(out.end(), b, b + 4);
}

// Most significant byte goes first, so 0x0A000002 goes out as 0A 00 00 02, the address in dotted
// order.
void AppendBe32(Bytes& out, uint32_t v)
{
    uint8_t b[4];
    WriteBe32(b, v);
    out.insert(out.end(), b, b + 4);
}

void AppendCode(Bytes& out, const QString& code)
{
    uint8_t field[kSdkCodeFieldSize];
    WriteSdkCodeField(field, code);
    out.insert(out.end(), field, field + kSdkCodeFieldSize);
}

// false when a value is too long for its length field.
bool AppendParams(Bytes& out, const QVector<KeyValueParam>& params)
{
    for (const KeyValueParam& p : params) {
        // A value longer than 65535 bytes cannot be described by its 16-bit length. By then out
        // may already hold earlier parameters, which callers discard along with the nullopt.
        if (p.value.size() > 0xFFFF) {
            return false;
        }
        AppendLe16(out, p.key);
        AppendLe16(out, static_cast<uint16_t>(p.value.size()));
        out.insert(out.end(), p.value.begin(), p.value.end());
    }
    return true;
}

}  // namespace

void WriteSdkCodeField(uint8_t* field, const QString& code)
{
    // Zero-filling first pads short codes. At most 15 characters are copied, one byte each in
    // Latin-1, so the last byte always stays zero.
    std::memset(field, 0, kSdkCodeFieldSize);
    const QByteArray text = code.left(static_cast<int>(kSdkCodeMaxChars)).toLatin1();
    std::memcpy(field, text.constData(), static_cast<size_t>(text.size()));
}

std::vector<uint8_t> SdkHandshakeData(uint32_t hostIp, uint16_t pointPort, uint16_t cmdPort)
{
    Bytes out;
    // The result is 10 bytes: the 4-byte address, then three 16-bit ports, with the point port
    // written twice.
    AppendBe32(out, hostIp);
    AppendLe16(out, pointPort);
    AppendLe16(out, cmdPort);
    AppendLe16(out, pointPort);
    return out;
}

std::vector<uint8_t> SdkIpConfigData(SdkIpMode mode, uint32_t address, uint32_t mask,
                                     uint32_t gateway)
{
    Bytes out{static_cast<uint8_t>(mode)};
    AppendBe32(out, address);
    AppendBe32(out, mask);
    AppendBe32(out, gateway);
    return out;
}

std::vector<uint8_t> SdkRebootData()
{
    return Bytes(2, 0);
}

std::optional<std::vector<uint8_t>> SdkWriteConfigParamsData(const QVector<KeyValueParam>& params)
{
    Bytes out;
    // The size is checked after building: one parameter with a 1021-byte value makes 4 + 1021 =
    // 1025 bytes and is refused.
    if (params.isEmpty() || !AppendParams(out, params) || out.size() > kSdkMaxConfigParamBytes) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<uint8_t>> SdkReadConfigParamsData(const QVector<KeyValueParam>& params)
{
    // The count travels in one byte, so more keys than it can hold would be miscounted by the
    // device.
    const size_t count = static_cast<size_t>(params.size());
    // kMaxCountByte is the tighter bound (255 against 510), so 300 keys are refused. The result is
    // 1 + 2 × count bytes, at most 511.
    if (count == 0 || count > kSdkMaxConfigKeys || count > kMaxCountByte) {
        return std::nullopt;
    }
    Bytes out{static_cast<uint8_t>(count)};
    for (const KeyValueParam& p : params) {
        AppendLe16(out, p.key);
    }
    return out;
}

std::vector<uint8_t> SdkRequestUpgradeData(uint8_t a, uint8_t b, uint32_t c, uint8_t d)
{
    // The result is 7 bytes: a, b, c as a 32-bit number, then d.
    Bytes out{a, b};
    AppendLe32(out, c);
    out.push_back(d);
    return out;
}

std::optional<std::vector<uint8_t>> SdkUpgradeData(uint32_t offset, uint32_t length, uint8_t flag,
                                                   const uint8_t* data)
{
    // data may be null only for an empty chunk. The result is 12 + length bytes.
    if (length > kSdkMaxUpgradeChunk || (length > 0 && data == nullptr)) {
        return std::nullopt;
    }
    Bytes out;
    AppendLe32(out, offset);
    AppendLe32(out, length);
    out.insert(out.end(), {flag, 0, 0, 0});
    out.insert(out.end(), data, data + length);
    return out;
}

std::vector<uint8_t> SdkCompleteTransferData(uint8_t a, uint8_t b, const uint8_t* block)
{
    Bytes out{a, b};
    // block must point to at least kSdkCompleteTransferBlockSize bytes; that is not checked here.
    out.insert(out.end(), block, block + kSdkCompleteTransferBlockSize);
    return out;
}

std::vector<uint8_t> SdkMulticastResetData(const QString& code, uint8_t value)
{
    Bytes out;
    AppendCode(out, code);
    out.push_back(value);
    return out;
}

std::vector<uint8_t> SdkExtrinsicsData(float roll, float pitch, float yaw, int32_t x, int32_t y,
                                       int32_t z)
{
    // The result is 24 bytes. The casts keep the two's-complement bits, so -1 mm is sent as FF FF
    // FF FF.
    Bytes out(24);
    WriteLeF32(out.data(), roll);
    WriteLeF32(out.data() + 4, pitch);
    WriteLeF32(out.data() + 8, yaw);
    WriteLe32(out.data() + 12, static_cast<uint32_t>(x));
    WriteLe32(out.data() + 16, static_cast<uint32_t>(y));
    WriteLe32(out.data() + 20, static_cast<uint32_t>(z));
    return out;
}

std::optional<std::vector<uint8_t>> SdkHubSlotPowerData(uint8_t slot, uint8_t on)
{
    if (slot < 1 || slot > 9 || on > 1) {
        return std::nullopt;
    }
    return Bytes{slot, on};
}

std::optional<std::vector<uint8_t>> SdkHubCodeValueData(const QMap<QString, uint8_t>& values)
{
    // Each entry takes 17 bytes after the count byte, so the size check below binds before the
    // count limit: 88 entries make 1497 bytes, and 89 make 1514.
    if (static_cast<size_t>(values.size()) > kMaxCountByte) {
        return std::nullopt;
    }
    Bytes out{static_cast<uint8_t>(values.size())};
    // QMap iterates in key order, so the entries go out sorted by code.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        AppendCode(out, it.key());
        out.push_back(it.value());
    }
    if (out.size() > kSdkMaxRequestData) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<uint8_t>> SdkHubCodeListData(const QStringList& codes)
{
    // At 16 bytes per code, 93 codes make 1489 bytes, and 94 make 1505, which the size check
    // refuses.
    if (static_cast<size_t>(codes.size()) > kMaxCountByte) {
        return std::nullopt;
    }
    Bytes out{static_cast<uint8_t>(codes.size())};
    for (const QString& code : codes) {
        AppendCode(out, code);
    }
    if (out.size() > kSdkMaxRequestData) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<uint8_t>> SdkHubWriteSubLidarConfigData(
    const QVector<SubLidarParams>& entries)
{
    if (entries.isEmpty()) {
        return std::nullopt;
    }
    Bytes out;
    for (const SubLidarParams& e : entries) {
        if (static_cast<size_t>(e.params.size()) > 0xFFFF) {
            return std::nullopt;
        }
        AppendCode(out, e.code);
        AppendLe16(out, static_cast<uint16_t>(e.params.size()));
        // The size check runs after each entry, so the whole request, not each entry, stays within
        // 1024 bytes.
        if (!AppendParams(out, e.params) || out.size() > kSdkMaxConfigParamBytes) {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::vector<uint8_t>> SdkHubReadSubLidarConfigData(
    const QVector<SubLidarParams>& entries)
{
    const size_t count = static_cast<size_t>(entries.size());
    if (count == 0 || count > kSdkMaxHubConfigEntries) {
        return std::nullopt;
    }
    Bytes out;
    // Each entry takes 17 + 2 × keys bytes, and the total is checked against kSdkMaxRequestData
    // after each one. With no keys, 88 entries fit (1496 bytes) and 89 do not.
    for (const SubLidarParams& e : entries) {
        if (static_cast<size_t>(e.params.size()) > kMaxCountByte) {
            return std::nullopt;
        }
        AppendCode(out, e.code);
        out.push_back(static_cast<uint8_t>(e.params.size()));
        for (const KeyValueParam& p : e.params) {
            AppendLe16(out, p.key);
        }
        if (out.size() > kSdkMaxRequestData) {
            return std::nullopt;
        }
    }
    return out;
}

std::vector<uint8_t> SdkLoaderEnterUpgradeData()
{
    Bytes out(9, 0);
    out[0] = 1;
    return out;
}

std::optional<std::vector<uint8_t>> SdkLoaderSubLidarsEnterUpgradeData(const uint8_t* data,
                                                                       size_t length)
{
    // 1 + length must fit within kSdkMaxRequestData, so length can be at most 1499.
    if (length + 1 > kSdkMaxRequestData || (length > 0 && data == nullptr)) {
        return std::nullopt;
    }
    Bytes out{1};
    out.insert(out.end(), data, data + length);
    return out;
}

std::optional<uint8_t> ReadSdkReturnCode(const uint8_t* payload, size_t size)
{
    // The return code is the third byte, so at least 3 bytes are needed.
    if (size < kSdkAckHeaderSize) {
        return std::nullopt;
    }
    return payload[kSdkAckOffsetReturnCode];
}

std::optional<SdkParamAck> ReadSdkParamAck(const uint8_t* payload, size_t size)
{
    // At least 6 bytes are needed: the header, the 16-bit value at bytes 3 and 4, and the byte at
    // 5.
    if (size < kSdkAckHeaderSize + 3) {
        return std::nullopt;
    }
    SdkParamAck ack;
    ack.retCode = payload[kSdkAckOffsetReturnCode];
    ack.value16 = ReadLe16(payload + kSdkAckHeaderSize);
    ack.value8 = payload[kSdkAckHeaderSize + 2];
    return ack;
}

std::optional<QVector<KeyValueParam>> ReadKeyValueParams(const uint8_t* data, size_t size)
{
    QVector<KeyValueParam> params;
    size_t pos = 0;
    // Each record needs 4 header bytes and then its value, and comparing against size - pos avoids
    // overflow. For example, 01 00 02 00 AA BB gives key 1 with value AA BB and ends at pos 6.
    // Empty input gives an empty list, not nullopt.
    while (pos < size) {
        if (size - pos < kParamHeaderSize) {
            return std::nullopt;
        }
        KeyValueParam p;
        p.key = ReadLe16(data + pos);
        const size_t length = ReadLe16(data + pos + 2);
        pos += kParamHeaderSize;
        if (length > size - pos) {
            return std::nullopt;
        }
        p.value.assign(data + pos, data + pos + length);
        pos += length;
        params.push_back(std::move(p));
    }
    return params;
}

std::optional<QString> ReadSdkFirmwareTypeText(const uint8_t* payload, size_t size)
{
    if (size < kSdkAckHeaderSize + 2) {
        return std::nullopt;
    }
    const size_t length = ReadLe16(payload + kSdkAckHeaderSize);
    const size_t textStart = kSdkAckHeaderSize + 2;
    // Bytes after the stated length are ignored, and a length that runs past the payload is
    // refused.
    if (length > size - textStart) {
        return std::nullopt;
    }
    return QString::fromLatin1(reinterpret_cast<const char*>(payload + textStart),
                               static_cast<int>(length));
}
