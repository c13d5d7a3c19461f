/*
 * Decodes the acknowledgement data a hub sends about the sensors behind it, and encodes the hub's
 * requests. Each reader bounds its entry count before reading any byte, either through
 * EntriesPresent or through its own size checks. It keys its result by the code read with
 * ReadHubCodeField and keeps either the first or the last entry for each code. The request
 * builders write a count byte followed by fixed-size entries. They refuse maps larger than one
 * request can hold, so the count byte never overflows.
 */
#include "hub_wire.h"

#include <cmath>
#include <limits>

#include "core/byte_io.h"
#include "protocols/sdk/sdk_command_set.h"

namespace {

// The entries a counted reply really holds: its count byte, cut to what size leaves room for.
size_t EntriesPresent(const uint8_t* data, size_t size, size_t entrySize)
{
    // No count byte at all, so there are zero entries.
    if (size < 1) {
        return 0;
    }
    // Counts the whole entries behind the count byte. For example, size 50 with 23-byte entries
    // gives room 2, so a count of 5 reads 2 entries and a count of 1 reads 1.
    const size_t room = (size - 1) / entrySize;
    return data[0] < room ? data[0] : room;
}

int32_t MetresToMillimetres(float metres)
{
    // Scaled in float, so 1.5f gives 1500, but large or finely precise values lose digits before
    // the conversion.
    const float mm = metres * 1000.0f;
    // NaN and infinities become 0, because converting them to an int is undefined.
    if (!std::isfinite(mm)) {
        return 0;
    }
    // 2147483647.0f rounds to 2^31 in float, so this test catches every value the cast cannot
    // hold. The cast below truncates toward zero, so 1.2345 m gives 1234 mm.
    if (mm >= 2147483647.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    if (mm <= -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(mm);
}

void AppendCode(std::vector<uint8_t>& out, const QString& code)
{
    uint8_t field[kHubCodeFieldSize];
    WriteSdkCodeField(field, code);
    // kHubCodeFieldSize bytes are appended whatever the code's length, so every entry keeps its
    // fixed size.
    out.insert(out.end(), field, field + kHubCodeFieldSize);
}

void AppendLe32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4];
    WriteLe32(b, v);
    out.insert(out.end(), b, b + 4);
}

}  // namespace

QString ReadHubCodeField(const uint8_t* field)
{
    size_t n = 0;
    while (n < kSdkCodeMaxChars && field[n] != 0) {
        ++n;
    }
    // Latin-1 maps each byte to one character, so no byte sequence fails to decode.
    return QString::fromLatin1(reinterpret_cast<const char*>(field), static_cast<int>(n));
}

QMap<QString, HubSubLidarListEntry> ReadHubSubLidarList(const uint8_t* data, size_t size)
{
    QMap<QString, HubSubLidarListEntry> out;
    const size_t count = EntriesPresent(data, size, kHubListEntrySize);
    for (size_t i = 0; i < count; ++i) {
        // Entry i starts at byte 1 + i * 23. The code fills bytes 0 to 15, followed by type, four
        // firmware bytes, slot and lidar id at bytes 16 to 22.
        const uint8_t* e = data + 1 + i * kHubListEntrySize;
        HubSubLidarListEntry entry;
        entry.deviceType = e[kHubListTypeAt];
        for (size_t k = 0; k < 4; ++k) {
            entry.firmware[k] = e[kHubListFirmwareAt + k];
        }
        entry.slot = e[kHubListSlotAt];
        entry.lidarId = e[kHubListLidarIdAt];
        out.insert(ReadHubCodeField(e), entry);
    }
    return out;
}

QMap<QString, HubSubLidarStatusEntry> ReadHubSubLidarStatus(const uint8_t* data, size_t size)
{
    QMap<QString, HubSubLidarStatusEntry> out;
    const size_t count = EntriesPresent(data, size, kHubStatusEntrySize);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + 1 + i * kHubStatusEntrySize;
        const QString code = ReadHubCodeField(e);
        // Later entries for a code already seen are skipped without being decoded.
        if (out.contains(code)) {
            continue;
        }
        HubSubLidarStatusEntry entry;
        entry.workState = e[kHubStatusWorkStateAt];
        entry.rainFog = e[kHubStatusRainFogAt];
        // The 32-bit status code fills the entry's last four bytes, 18 to 21.
        entry.statusCode = ReadLe32(e + kHubStatusCodeAt);
        out.insert(code, entry);
    }
    return out;
}

QMap<QString, ExtrinsicPose> ReadHubSubLidarPoses(const uint8_t* data, size_t size)
{
    QMap<QString, ExtrinsicPose> out;
    const size_t count = EntriesPresent(data, size, kHubPoseEntrySize);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + 1 + i * kHubPoseEntrySize;
        const QString code = ReadHubCodeField(e + kHubPoseCodeAt);
        if (out.contains(code)) {
            continue;
        }
        ExtrinsicPose pose;
        pose.roll = ReadLeF32(e + kHubPoseAnglesAt);
        pose.pitch = ReadLeF32(e + kHubPoseAnglesAt + 4);
        pose.yaw = ReadLeF32(e + kHubPoseAnglesAt + 8);
        // Signed millimetres divided by 1000 in float, so -1500 gives -1.5. Values beyond 2^24 mm
        // lose precision.
        pose.x = static_cast<float>(ReadLeI32(e + kHubPoseMmAt)) / 1000.0f;
        pose.y = static_cast<float>(ReadLeI32(e + kHubPoseMmAt + 4)) / 1000.0f;
        pose.z = static_cast<float>(ReadLeI32(e + kHubPoseMmAt + 8)) / 1000.0f;
        out.insert(code, pose);
    }
    return out;
}

QMap<QString, uint8_t> ReadHubSubLidarValues(const uint8_t* data, size_t size)
{
    QMap<QString, uint8_t> out;
    const size_t count = EntriesPresent(data, size, kHubValueEntrySize);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + 1 + i * kHubValueEntrySize;
        // A non-zero result byte drops the entry. A later entry for the same code with result 0
        // can still be kept.
        if (e[0] != 0) {
            continue;
        }
        const QString code = ReadHubCodeField(e + kHubValueCodeAt);
        if (!out.contains(code)) {
            out.insert(code, e[kHubValueAt]);
        }
    }
    return out;
}

QMap<QString, uint8_t> ReadHubSetResults(const uint8_t* payload, size_t size)
{
    QMap<QString, uint8_t> out;
    // The count byte at index 3 must exist, so a size of 3 or less gives an empty map.
    if (size <= kHubResultCountAt) {
        return out;
    }
    // size is at least 4 here, so the subtraction cannot wrap. For example, size 38 leaves (38 -
    // 4) / 17 = 2 whole entries.
    const size_t room = (size - kHubResultEntriesAt) / kHubResultEntrySize;
    const size_t count = payload[kHubResultCountAt] < room ? payload[kHubResultCountAt] : room;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = payload + kHubResultEntriesAt + i * kHubResultEntrySize;
        // Each entry is a result byte followed by the code. insert keeps the later result for a
        // repeated code.
        out.insert(ReadHubCodeField(e + 1), e[0]);
    }
    return out;
}

std::vector<HubConfigValue> ReadHubSubLidarConfig(const uint8_t* data, size_t size)
{
    std::vector<HubConfigValue> out;
    size_t offset = 0;
    // Heads and their parameters are packed back to back with no overall count. A head or
    // parameter cut short ends the walk and keeps what was read so far.
    while (offset < size) {
        if (size - offset < kHubConfigHeadSize) {
            break;
        }
        const uint8_t* head = data + offset;
        const QString code = ReadHubCodeField(head + kHubConfigCodeAt);
        const uint16_t params = ReadLe16(head + kHubConfigCountAt);
        offset += kHubConfigHeadSize;
        for (uint16_t p = 0; p < params; ++p) {
            if (size - offset < kHubConfigParamHeadSize) {
                return out;
            }
            const uint16_t key = ReadLe16(data + offset);
            const uint16_t length = ReadLe16(data + offset + 2);
            // Checked as a difference so that offset + length cannot overflow. Four header bytes
            // are already known to fit.
            if (size - offset - kHubConfigParamHeadSize < length) {
                return out;
            }
            if (length > 0) {
                // Only the first value byte is kept, whatever length says. The rest are stepped
                // over by the offset.
                out.push_back({code, key, data[offset + kHubConfigParamHeadSize]});
            }
            offset += kHubConfigParamHeadSize + length;
        }
    }
    return out;
}

QString HubFirmwareText(const uint8_t firmware[4])
{
    // For example, 1, 2, 3, 4 give "01.02.0304". A byte above 99 takes three digits.
    return QStringLiteral("%1.%2.%3%4")
        .arg(firmware[0], 2, 10, QLatin1Char('0'))
        .arg(firmware[1], 2, 10, QLatin1Char('0'))
        .arg(firmware[2], 2, 10, QLatin1Char('0'))
        .arg(firmware[3], 2, 10, QLatin1Char('0'));
}

std::optional<std::vector<uint8_t>> HubCodeByteRequest(const QMap<QString, uint8_t>& values)
{
    // The cap of 88 entries keeps the request at 1 + 88 * 17 = 1497 bytes, within the 1500-byte
    // limit, and lets the count fit in one byte.
    if (static_cast<size_t>(values.size()) > kHubMaxCodeByteEntries) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(1 + static_cast<size_t>(values.size()) * kHubCodeByteEntrySize);
    out.push_back(static_cast<uint8_t>(values.size()));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        AppendCode(out, it.key());
        out.push_back(it.value());
    }
    return out;
}

// Same layout as the map overload, but with one value for every code, in list order. Duplicate
// codes are sent as given.
std::optional<std::vector<uint8_t>> HubCodeByteRequest(const QStringList& codes, uint8_t value)
{
    if (static_cast<size_t>(codes.size()) > kHubMaxCodeByteEntries) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(1 + static_cast<size_t>(codes.size()) * kHubCodeByteEntrySize);
    out.push_back(static_cast<uint8_t>(codes.size()));
    for (const QString& code : codes) {
        AppendCode(out, code);
        out.push_back(value);
    }
    return out;
}

std::optional<std::vector<uint8_t>> HubPoseRequest(const QMap<QString, ExtrinsicPose>& poses)
{
    // The cap of 37 entries gives at most 1 + 37 * 40 = 1481 bytes.
    if (static_cast<size_t>(poses.size()) > kHubMaxPoseEntries) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(1 + static_cast<size_t>(poses.size()) * kHubPoseRequestEntrySize);
    out.push_back(static_cast<uint8_t>(poses.size()));
    for (auto it = poses.cbegin(); it != poses.cend(); ++it) {
        const ExtrinsicPose& p = it.value();
        AppendCode(out, it.key());
        uint8_t f[4];
        // Each entry is 16 code bytes, three 32-bit float angles and three 32-bit millimetre
        // positions, 40 bytes in all.
        for (float angle : {p.roll, p.pitch, p.yaw}) {
            WriteLeF32(f, angle);
            out.insert(out.end(), f, f + 4);
        }
        for (float metres : {p.x, p.y, p.z}) {
            // The cast to uint32_t keeps the two's-complement bit pattern, so negative positions
            // are sent intact.
            AppendLe32(out, static_cast<uint32_t>(MetresToMillimetres(metres)));
        }
    }
    return out;
}
