#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// How a simulated SDK sensor answers the upgrade commands 0x20 (request), 0x21 (data), 0x22
// (transfer complete) and 0x23 (progress). Pure functions over the device's upgrade state.
namespace devsim {

struct SdkFirmwareScript {
    // Requests answered busy (2) before the first ready (0) one.
    int busyReplies = 0;
    // Return code of the transfer-complete command when the payload's MD5 matches the block's
    // first 16 bytes (a mismatch is always refused with 1).
    uint8_t completeCode = 0;
    // The progress after each query: it climbs by progressStep up to 100.
    int progressStep = 50;
    // Queries answered with a non-zero return code, from the query numbered
    // failProgressFrom (1 = the first) on, failProgressCount of them; 0 for none.
    int failProgressFrom = 0;
    int failProgressCount = 0;
    // A percent to report, with return code 0, instead of the ramp (0: the ramp).
    uint8_t reportedPercent = 0;
    // The version the sensor reports once a finished upgrade has rebooted it; with newVersion
    // false it comes back with the version it ran before.
    std::array<uint8_t, 4> versionAfterUpgrade{{11, 6, 0, 0}};
    bool newVersion = true;
};

struct SdkFirmwareState {
    int requests = 0;
    bool ready = false;  // a request was answered ready
    uint32_t payloadSize = 0;
    std::vector<uint8_t> data;  // contiguous from offset 0
    std::vector<uint32_t> chunkOffsets;
    std::vector<uint32_t> chunkLengths;
    bool md5Matched = false;
    bool completed = false;
    int progressQueries = 0;
    uint8_t progress = 0;
    bool finished = false;  // reported 100 after a matching transfer
};

struct SdkFirmwareReply {
    uint8_t returnCode = 0;
    std::vector<uint8_t> data;  // after the return code
};

bool IsSdkFirmwareCommand(uint8_t set, uint8_t id);
SdkFirmwareReply AnswerSdkFirmware(SdkFirmwareState& state, const SdkFirmwareScript& script,
                                   uint8_t id, const uint8_t* payload, size_t size);

}  // namespace devsim
