/*
 * Simulates the device side of a first-generation firmware upgrade. AnswerV1Firmware routes each
 * request id to a handler that reads the payload and returns scripted replies, and all handlers
 * share one V1FirmwareState. Enter resets the per-attempt counters. Erase stores the announced
 * image size and the granted chunk size and clears the image. Chunks are then placed by packet
 * index times that chunk size, so an erase must come first. The digest and hub-progress handlers
 * then judge the received image.
 */
#include "devsim_v1_firmware.h"

#include <algorithm>

#include <QCryptographicHash>

#include "core/byte_io.h"
#include "core/crc.h"
#include "devsim_wire.h"

namespace devsim {

namespace {

// Answered whenever a payload is shorter than its layout needs.
constexpr uint8_t kRcMalformed = 2;
constexpr size_t kDigestSize = 16;
// Payload layouts of the requests: device byte first, then the fields.
constexpr size_t kEraseRequestSize = 5;  // device, 32-bit image size
constexpr size_t kChunkHeaderSize = 7;   // device, 32-bit packet index, 16-bit length
constexpr size_t kDigestRequestSize = 1 + kDigestSize;
constexpr size_t kSubEnterHeader = 2;  // flag byte 1, sensor count

// Builds a single reply with 0 in the first field, which is the millisecond offset that Erase
// fills in for its timed replies.
std::vector<V1FirmwareReply> One(uint8_t code, std::vector<uint8_t> data = {})
{
    return {V1FirmwareReply{0, code, std::move(data)}};
}

// Only the first enterCodeRepeats enters since the last reboot get the scripted code; later ones
// get 0. For example, with 2 repeats the third enter is accepted, and with 0 repeats every enter
// is.
std::vector<V1FirmwareReply> Enter(V1FirmwareState& state, const V1FirmwareScript& script)
{
    const bool scripted = state.enterRequests < script.enterCodeRepeats;
    ++state.enterRequests;
    state.chunks = 0;
    state.md5Matched = false;
    state.progressQueries = 0;
    return One(scripted ? script.enterCode : 0);
}

std::vector<V1FirmwareReply> Erase(V1FirmwareState& state, const V1FirmwareScript& script,
                                   const uint8_t* payload, size_t size)
{
    if (size < kEraseRequestSize) {
        return One(kRcMalformed);
    }
    state.imageSize = ReadLe32(payload + 1);
    state.chunkSize = script.chunkSize;
    state.image.clear();
    std::vector<V1FirmwareReply> replies;
    // A negative step count sends no progress. The rate ramps below 100: with 3 steps and MS=200,
    // the replies carry 25, 50 and 75 at 0, 200 and 400 ms, and the grant follows at 600 ms.
    const int steps = std::max(script.eraseProgressReplies, 0);
    for (int i = 0; i < steps; ++i) {
        // Reply bytes 1 and 2 are not read; byte 3 (counting the return code) is the rate.
        const uint8_t rate = static_cast<uint8_t>((i + 1) * 100 / (steps + 1));
        replies.push_back(
            {i * script.eraseProgressIntervalMs, kV1EraseProgressCode, {0x00, 0x00, rate}});
    }
    // Without this grant (code 0, chunk size little-endian), the erase never ends.
    if (script.eraseCompletes) {
        std::vector<uint8_t> grant(2);
        WriteLe16(grant.data(), script.chunkSize);
        replies.push_back({steps * script.eraseProgressIntervalMs, 0, grant});
    }
    return replies;
}

std::vector<V1FirmwareReply> Chunk(V1FirmwareState& state, const uint8_t* payload, size_t size)
{
    if (size < kChunkHeaderSize) {
        return One(kRcMalformed);
    }
    const uint32_t index = ReadLe32(payload + 1);
    const uint16_t length = ReadLe16(payload + 5);
    if (size < kChunkHeaderSize + length) {
        return One(kRcMalformed);
    }
    // The index counts packets, not bytes: with a chunk size of 512, packet 3 lands at byte 1536.
    // Gaps are filled with 0xFF, and data past imageSize is kept.
    const size_t at = static_cast<size_t>(index) * state.chunkSize;
    if (state.image.size() < at + length) {
        state.image.resize(at + length, 0xFF);
    }
    std::copy(payload + kChunkHeaderSize, payload + kChunkHeaderSize + length,
              state.image.begin() + static_cast<long>(at));
    ++state.chunks;
    return One(0);
}

std::vector<V1FirmwareReply> Digest(V1FirmwareState& state, const V1FirmwareScript& script,
                                    const uint8_t* payload, size_t size)
{
    if (size < kDigestRequestSize) {
        return One(kRcMalformed);
    }
    // Hashes at most imageSize bytes. An image shorter than imageSize never matches, whatever its
    // hash.
    const size_t length = std::min<size_t>(state.imageSize, state.image.size());
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(state.image.data()), static_cast<int>(length)),
        QCryptographicHash::Md5);
    state.md5Matched = state.image.size() >= state.imageSize &&
                       std::equal(payload + 1, payload + 1 + kDigestSize,
                                  reinterpret_cast<const uint8_t*>(digest.constData()));
    return One(state.md5Matched ? 0 : script.md5FailCode);
}

std::vector<V1FirmwareReply> SubEnter(V1FirmwareState& state, const V1FirmwareScript& script,
                                      const uint8_t* payload, size_t size)
{
    if (size < kSubEnterHeader) {
        return One(kRcMalformed);
    }
    // Byte 1 holds the sensor count and fixed-size code fields follow. The list replaces any
    // earlier one.
    const size_t count = payload[1];
    if (size < kSubEnterHeader + count * kCodeFieldSize) {
        return One(kRcMalformed);
    }
    state.subSensors.clear();
    for (size_t i = 0; i < count; ++i) {
        state.subSensors.push_back(ReadCodeField(payload + kSubEnterHeader + i * kCodeFieldSize));
    }
    return Enter(state, script);
}

// Picks the answer in this order. An invalid package gives overall 1, with each sensor at percent
// 0 and status 1. Next, with no progress list and a non-negative overallStatus, the hub values are
// used. Otherwise, with no list, the answer is overall 2 with each sensor at 100 percent and
// status 2. Failing those, the list entry for this query is used, and the last entry repeats once
// queries run past the end.
std::vector<V1FirmwareReply> Progress(V1FirmwareState& state, const V1FirmwareScript& script)
{
    V1SubProgress answer;
    const size_t received = std::min<size_t>(state.imageSize, state.image.size());
    // The package check runs only when the image reaches imageSize, and only then is
    // packageVersions rewritten.
    state.packageValid = !script.checkPackage ||
                         (state.image.size() >= state.imageSize &&
                          CheckBigPackage(state.image.data(), received, state.packageVersions));
    state.subSensorsDone.clear();
    if (!state.packageValid) {
        answer.overall = 1;
        for (const std::string& code : state.subSensors) {
            answer.entries.push_back({code, 0, 1});
        }
    } else if (script.progress.empty() && script.overallStatus >= 0) {
        answer.overall = static_cast<uint8_t>(script.overallStatus);
        for (const std::string& code : state.subSensors) {
            answer.entries.push_back({code, script.subPercent, script.subStatus});
        }
    } else if (script.progress.empty()) {
        answer.overall = 2;
        for (const std::string& code : state.subSensors) {
            answer.entries.push_back({code, 100, 2});
        }
    } else {
        const size_t at =
            std::min(static_cast<size_t>(state.progressQueries), script.progress.size() - 1);
        answer = script.progress[at];
    }
    ++state.progressQueries;
    // A sensor counts as done only when both the overall status and its own status are 2. The list
    // is rebuilt on every query.
    if (answer.overall == 2) {
        for (const V1SubProgressEntry& entry : answer.entries) {
            if (entry.status == 2) {
                state.subSensorsDone.push_back(entry.code);
            }
        }
    }
    // Each entry is written as its code field, then status, then percent.
    std::vector<uint8_t> data{answer.overall, static_cast<uint8_t>(answer.entries.size())};
    for (const V1SubProgressEntry& entry : answer.entries) {
        uint8_t field[kCodeFieldSize];
        WriteCodeField(field, entry.code);
        data.insert(data.end(), field, field + kCodeFieldSize);
        data.push_back(entry.status);
        data.push_back(entry.percent);
    }
    return One(0, std::move(data));
}

}  // namespace

// Checks an 11-byte header (magic, total size equal to size, byte 8 equal to 1, entry count in
// byte 9, CRC-8 of bytes 0-9 in byte 10). Then come count entries placed end to end. Each entry
// has a 10-byte head (id, 32-bit entry size, byte 5 equal to 1, four version bytes), then a
// 41-byte image header ending in a CRC-16 of its first 39 bytes. The entries must fill size
// exactly.
bool CheckBigPackage(const uint8_t* data, size_t size,
                     std::map<int, std::array<uint8_t, 4>>& versions)
{
    constexpr size_t kHeaderSize = 11;
    constexpr uint32_t kMagic = 0x4A534655;  // "UFSJ"
    constexpr size_t kEntryHeadSize = 10;
    constexpr size_t kImageHeaderSize = 41;
    versions.clear();
    if (size < kHeaderSize || ReadLe32(data) != kMagic || ReadLe32(data + 4) != size ||
        data[8] != 1 || CalcCrc8(data, 10, 0x77) != data[10]) {
        return false;
    }
    const int count = data[9];
    size_t at = kHeaderSize;
    for (int i = 0; i < count; ++i) {
        // Cannot underflow, because each entrySize is checked against the bytes that remain.
        if (size - at < kEntryHeadSize) {
            return false;
        }
        const uint8_t* entry = data + at;
        const uint32_t entrySize = ReadLe32(entry + 1);
        if (entrySize < kEntryHeadSize + kImageHeaderSize || entrySize > size - at ||
            entry[5] != 1) {
            return false;
        }
        const uint8_t* image = entry + kEntryHeadSize;
        if (ReadLe32(image + 1) != 0x01000001 || image[9] != 1 ||
            CalcV1Crc16(image, 39, 0x3692) != ReadLe16(image + 39)) {
            return false;
        }
        // A repeated id overwrites the earlier entry's versions.
        versions[entry[0]] = {{entry[6], entry[7], entry[8], entry[9]}};
        at += entrySize;
    }
    return at == size;
}

bool IsV1FirmwareCommand(uint8_t set, uint8_t id)
{
    return (set == 0 && id >= 7 && id <= 11) || (id >= 192 && id <= 196);
}

// Set 0 ids below 192 are the device's own upgrade. Every other request is routed by id alone, so
// ids 192-196 reach the hub handlers in any set. Unknown ids get an empty reply list.
std::vector<V1FirmwareReply> AnswerV1Firmware(V1FirmwareState& state,
                                              const V1FirmwareScript& script, uint8_t set,
                                              uint8_t id, const uint8_t* payload, size_t size)
{
    if (set == 0 && id < 192) {
        switch (id) {
            case 7:
                return Enter(state, script);
            case 8:
                return Erase(state, script, payload, size);
            case 9:
                return Chunk(state, payload, size);
            case 10:
                return Digest(state, script, payload, size);
            case 11:
                // Resetting enterRequests makes the scripted enter code apply again after a
                // reboot. The image and digest result are kept.
                ++state.reboots;
                state.enterRequests = 0;
                return One(0);
            default:
                return {};
        }
    }
    switch (id) {
        case 192:
            return SubEnter(state, script, payload, size);
        case 193:
            return Erase(state, script, payload, size);
        case 194:
            return Chunk(state, payload, size);
        case 195:
            return Digest(state, script, payload, size);
        case 196:
            return Progress(state, script);
        default:
            return {};
    }
}

}  // namespace devsim
