/*
 * Turns the bytes of sensor acknowledgements into values, returning nullopt, an empty list or a
 * default result instead of reading past the data. ExtrinsicsToPose and PoseToExtrinsics convert
 * between integer millimetres on the wire and metres in the pose. ReadLidarFirmwareVersion formats
 * its bytes through FormatFirmwareVersion. The configuration walker and the firmware type parser
 * take data of variable length and stop, or report a malformed reply, at the first inconsistency.
 */
#include "lidar_ack.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QStringList>

#include "core/byte_io.h"

std::optional<LidarHeartbeat> ReadLidarHeartbeat(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < kLidarHeartbeatDataSize) {
        return std::nullopt;
    }
    LidarHeartbeat heartbeat;
    heartbeat.workState = data[0];
    // Byte 1 is skipped. The status code is read from bytes 2 to 5, which the 6-byte minimum
    // guarantees.
    heartbeat.statusCode = ReadLe32(data + 2);
    return heartbeat;
}

QString FormatFirmwareVersion(const std::array<uint8_t, 4>& bytes)
{
    // rightJustified pads to two digits but never truncates, so 123 stays "123".
    const auto part = [](uint8_t b) { return QString::number(b).rightJustified(2, QChar('0')); };
    return QStringLiteral("%1.%2.%3%4")
        .arg(part(bytes[0]), part(bytes[1]), part(bytes[2]), part(bytes[3]));
}

std::optional<QString> ReadLidarFirmwareVersion(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < kLidarDeviceInfoDataSize) {
        return std::nullopt;
    }
    // Only the first four bytes are used, and longer data is accepted.
    return FormatFirmwareVersion({data[0], data[1], data[2], data[3]});
}

std::optional<LidarExtrinsicsMm> ReadLidarExtrinsics(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < kLidarExtrinsicsDataSize) {
        return std::nullopt;
    }
    LidarExtrinsicsMm e;
    e.roll = ReadLeF32(data);
    e.pitch = ReadLeF32(data + 4);
    e.yaw = ReadLeF32(data + 8);
    // ReadLeI32 keeps the sign, so negative millimetres stay negative.
    e.x = ReadLeI32(data + 12);
    e.y = ReadLeI32(data + 16);
    e.z = ReadLeI32(data + 20);
    return e;
}

ExtrinsicPose ExtrinsicsToPose(const LidarExtrinsicsMm& e)
{
    ExtrinsicPose pose;
    pose.roll = e.roll;
    pose.pitch = e.pitch;
    pose.yaw = e.yaw;
    // For example, 1234 mm gives 1.234f. Whole millimetres stay exact only up to 2^24.
    pose.x = static_cast<float>(e.x) / 1000.0f;
    pose.y = static_cast<float>(e.y) / 1000.0f;
    pose.z = static_cast<float>(e.z) / 1000.0f;
    return pose;
}

namespace {

int32_t MetresToMillimetres(float metres)
{
    // Truncated first so that the range tests below see the value the cast will produce. For
    // example, 1.9999 m gives 1999.
    const float mm = std::trunc(metres * 1000.0f);
    // The float-to-int conversion is undefined outside the range (and for NaN).
    if (!(mm > -2147483648.0f)) {
        // NaN fails every comparison, so it lands here and becomes 0. Negative infinity and values
        // at or below -2^31 clamp to the minimum.
        return std::isnan(mm) ? 0 : std::numeric_limits<int32_t>::min();
    }
    // 2^31 is exact as a float, so anything from it upward, positive infinity included, clamps to
    // the maximum.
    if (mm >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(mm);
}

}  // namespace

LidarExtrinsicsMm PoseToExtrinsics(const ExtrinsicPose& pose)
{
    LidarExtrinsicsMm e;
    e.roll = pose.roll;
    e.pitch = pose.pitch;
    e.yaw = pose.yaw;
    e.x = MetresToMillimetres(pose.x);
    e.y = MetresToMillimetres(pose.y);
    e.z = MetresToMillimetres(pose.z);
    return e;
}

std::optional<LidarIpInfo> ReadLidarIpInfo(const uint8_t* data, size_t size)
{
    // A null pointer with size 0 is accepted and gives an all-zero record.
    if (data == nullptr && size > 0) {
        return std::nullopt;
    }
    uint8_t record[kLidarIpInfoFullSize] = {};
    if (size > 0) {
        // Copying into a zeroed 13-byte record lets the field reads below ignore size.
        std::copy(data, data + std::min(size, kLidarIpInfoFullSize), record);
    }
    LidarIpInfo info;
    info.mode = record[0];
    for (size_t i = 0; i < 4; ++i) {
        info.address[i] = record[1 + i];
        info.mask[i] = record[5 + i];
        info.gateway[i] = record[9 + i];
    }
    return info;
}

QVector<KeyValueParam> WalkConfigParamReply(const uint8_t* data, size_t size)
{
    constexpr size_t kHeadSize = 3;
    constexpr size_t kEntryHeadSize = 4;
    QVector<KeyValueParam> params;
    if (data == nullptr) {
        return params;
    }
    // The walk starts past the three head bytes. With a size of 3 or less, the loop never runs and
    // the result is empty.
    size_t offset = kHeadSize;
    while (offset < size) {
        if (size - offset < kEntryHeadSize) {
            break;
        }
        const uint16_t key = ReadLe16(data + offset);
        const size_t length = ReadLe16(data + offset + 2);
        const size_t valueStart = offset + kEntryHeadSize;
        // valueStart is at most size here, so the subtraction cannot wrap. A length of 0 gives an
        // entry with an empty value.
        if (length > size - valueStart) {
            break;
        }
        KeyValueParam param;
        param.key = key;
        param.value.assign(data + valueStart, data + valueStart + length);
        params.push_back(std::move(param));
        // Each entry advances the offset by 4 + length, so the entries are packed with no padding.
        offset = valueStart + length;
    }
    return params;
}

FirmwareTypeInfo ParseFirmwareTypeText(const uint8_t* data, size_t size)
{
    FirmwareTypeInfo info;
    if (data == nullptr || size == 0) {
        return info;
    }
    // Any non-empty data counts as a reply.
    info.hasData = true;
    // A reply too short for its length field carries an empty text.
    size_t length = size >= 2 ? ReadLe16(data) : 0;
    // A length beyond the bytes present is cut. For example, size 10 with length 20 reads 8
    // characters.
    if (size >= 2 && length > size - 2) {
        length = size - 2;
    }
    const QString text = length == 0 ? QString()
                                     : QString::fromLatin1(reinterpret_cast<const char*>(data + 2),
                                                           static_cast<int>(length));
    // An empty text splits into one empty part with no colon, so an empty or double-spaced text is
    // not well formed.
    const QStringList parts = text.split(QChar(' '), Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        const QStringList pieces = part.split(QChar(':'), Qt::KeepEmptyParts);
        // A part such as "a:b:c" or "ab" fails the whole text, and pairs is emptied so that a
        // partial map is never returned.
        if (pieces.size() != 2) {
            info.pairs.clear();
            return info;
        }
        if (!info.pairs.contains(pieces[0])) {
            info.pairs.insert(pieces[0], pieces[1]);
        }
    }
    info.wellFormed = true;
    // The comparison is case-sensitive. A missing FmType gives an empty value and therefore false.
    info.application = info.pairs.value(QStringLiteral("FmType")) == QStringLiteral("App");
    return info;
}

std::optional<uint32_t> ReadLidarExceptionStatus(const uint8_t* payload, size_t size)
{
    // The size must match exactly, so both 5-byte and 7-byte payloads are refused.
    if (payload == nullptr || size != kLidarExceptionPayloadSize) {
        return std::nullopt;
    }
    // Bytes 0 and 1 hold set and id, and the status code follows them.
    return ReadLe32(payload + 2);
}
