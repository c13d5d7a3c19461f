/*
 * Plays the device side of a four-step upgrade over state that persists between calls. A request,
 * once past the scripted busy replies, resets the transfer. Data chunks then build one contiguous
 * byte buffer, and completion checks its size and MD5 against the announced payload. Progress
 * queries ramp toward 100 only after a completion answered 0. Data and completion are refused
 * until some request has been answered ready.
 */
#include "devsim_sdk_firmware.h"

#include <algorithm>

#include <QCryptographicHash>

#include "core/byte_io.h"

namespace devsim {

namespace {

constexpr uint8_t kRcRefused = 1;
constexpr uint8_t kRcBusy = 2;
constexpr size_t kRequestSize = 7;  // two bytes, 32-bit payload size, one byte
constexpr size_t kRequestSizeAt = 2;
constexpr size_t kDataHeaderSize = 12;  // offset, length, flag, three zero bytes
constexpr uint32_t kMaxChunk = 1024;
constexpr size_t kCompleteSize = 258;  // two bytes and the 256-byte block
constexpr size_t kCompleteDigestAt = 2;
constexpr size_t kDigestSize = 16;

SdkFirmwareReply Request(SdkFirmwareState& state, const SdkFirmwareScript& script,
                         const uint8_t* payload, size_t size)
{
    // Short requests are refused without counting toward busyReplies.
    if (size < kRequestSize) {
        return {kRcRefused, {}};
    }
    ++state.requests;
    // With busyReplies 2, requests 1 and 2 get 2 and the third is ready. Each later ready request
    // resets all transfer state again.
    if (state.requests <= script.busyReplies) {
        return {kRcBusy, {}};
    }
    state.ready = true;
    state.payloadSize = ReadLe32(payload + kRequestSizeAt);
    state.data.clear();
    state.chunkOffsets.clear();
    state.chunkLengths.clear();
    state.md5Matched = false;
    state.completed = false;
    state.progressQueries = 0;
    state.progress = 0;
    state.finished = false;
    return {0, {}};
}

SdkFirmwareReply Data(SdkFirmwareState& state, const uint8_t* payload, size_t size)
{
    if (!state.ready || size < kDataHeaderSize) {
        return {kRcRefused, {}};
    }
    const uint32_t offset = ReadLe32(payload);
    const uint32_t length = ReadLe32(payload + 4);
    // Only the next bytes in order are stored; a resent chunk is taken again.
    if (length > kMaxChunk || size < kDataHeaderSize + length || offset > state.data.size()) {
        return {kRcRefused, {}};
    }
    state.data.resize(offset);
    state.data.insert(state.data.end(), payload + kDataHeaderSize,
                      payload + kDataHeaderSize + length);
    // Records every accepted chunk, repeats included.
    state.chunkOffsets.push_back(offset);
    state.chunkLengths.push_back(length);
    return {0, {}};
}

SdkFirmwareReply Complete(SdkFirmwareState& state, const SdkFirmwareScript& script,
                          const uint8_t* payload, size_t size)
{
    if (!state.ready || size < kCompleteSize) {
        return {kRcRefused, {}};
    }
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(state.data.data()),
                                            static_cast<int>(state.data.size())),
                                 QCryptographicHash::Md5);
    // A match needs both the announced size and the digest in bytes 2 to 17 of the block.
    state.md5Matched =
        state.data.size() == state.payloadSize &&
        std::equal(payload + kCompleteDigestAt, payload + kCompleteDigestAt + kDigestSize,
                   reinterpret_cast<const uint8_t*>(digest.constData()));
    if (!state.md5Matched) {
        return {kRcRefused, {}};
    }
    // A non-zero scripted code is returned as is and leaves completed false, so progress stays at
    // 0.
    state.completed = script.completeCode == 0;
    return {script.completeCode, {}};
}

SdkFirmwareReply Progress(SdkFirmwareState& state, const SdkFirmwareScript& script)
{
    // Queries are numbered from 1, and refused ones still count. From 2 with count 5 refuses
    // queries 2 to 6.
    const int query = ++state.progressQueries;
    if (script.failProgressCount > 0 && query >= script.failProgressFrom &&
        query < script.failProgressFrom + script.failProgressCount) {
        return {kRcRefused, {}};
    }
    // A reported percent leaves progress and finished untouched.
    if (script.reportedPercent != 0) {
        return {0, {script.reportedPercent}};
    }
    if (state.completed) {
        // With step 50, it goes 50 then 100. A step below 1 is taken as 1.
        state.progress =
            static_cast<uint8_t>(std::min(100, state.progress + std::max(script.progressStep, 1)));
        state.finished = state.progress == 100;
    }
    return {0, {state.progress}};
}

}  // namespace

bool IsSdkFirmwareCommand(uint8_t set, uint8_t id)
{
    return set == 0 && id >= 0x20 && id <= 0x23;
}

SdkFirmwareReply AnswerSdkFirmware(SdkFirmwareState& state, const SdkFirmwareScript& script,
                                   uint8_t id, const uint8_t* payload, size_t size)
{
    switch (id) {
        case 0x20:
            return Request(state, script, payload, size);
        case 0x21:
            return Data(state, payload, size);
        case 0x22:
            return Complete(state, script, payload, size);
        // Any id besides 0x20 to 0x22 is answered as a progress query.
        default:
            return Progress(state, script);
    }
}

}  // namespace devsim
