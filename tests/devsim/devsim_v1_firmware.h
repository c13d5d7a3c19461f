#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a simulated V1 device answers the first-generation firmware commands: the sensor's or
// hub's own upgrade (set 0, ids 7 to 11) and the upgrade of the sensors behind a hub (ids 192
// to 196, in the link's set). Pure functions over the device's upgrade state; the device sends
// the replies after their delays. Refusals of single commands are scripted with the device's
// fault rules (a return code on a set and id); the script below covers the rest.
namespace devsim {

struct V1SubProgressEntry {
    std::string code;
    uint8_t percent = 0;
    uint8_t status = 0;  // 0 running, 1 failed, 2 done
};

// One answer of the hub to the progress query.
struct V1SubProgress {
    uint8_t overall = 0;  // 0 running, 1 failed, 2 done
    std::vector<V1SubProgressEntry> entries;
};

struct V1FirmwareScript {
    // Return code of the first enter-upgrade request (7 or 192) of an upgrade: 0 accepts it,
    // 167 says the device reboots into its loader first. Later requests are accepted.
    uint8_t enterCode = 0;
    // Progress replies (253, with the erase rate) before the erase's final reply.
    int eraseProgressReplies = 2;
    int eraseProgressIntervalMs = 20;
    uint16_t chunkSize = 512;
    // False: the erase reports progress and never finishes.
    bool eraseCompletes = true;
    // Return code of an MD5 check whose digest does not match the bytes received.
    uint8_t md5FailCode = 2;
    // The hub's answers to the progress query, one per query, the last one repeated. Empty:
    // every sensor named in the enter request is done at the first query.
    std::vector<V1SubProgress> progress;
};

// What the device keeps of the current upgrade.
struct V1FirmwareState {
    bool enterAnswered = false;
    uint32_t imageSize = 0;
    uint16_t chunkSize = 0;
    std::vector<uint8_t> image;  // chunk i at i × chunk size, as far as written
    int chunks = 0;
    bool md5Matched = false;
    int reboots = 0;
    std::vector<std::string> subSensors;  // codes named in the last 192 request
    int progressQueries = 0;
};

struct V1FirmwareReply {
    int delayMs = 0;
    uint8_t returnCode = 0;
    std::vector<uint8_t> data;  // after the return code
};

constexpr uint8_t kV1EraseProgressCode = 253;

bool IsV1FirmwareCommand(uint8_t set, uint8_t id);
// The replies to one firmware command (set, id and the payload after the id), in order. A
// payload too short for its fields is answered with return code 2.
std::vector<V1FirmwareReply> AnswerV1Firmware(V1FirmwareState& state,
                                              const V1FirmwareScript& script, uint8_t set,
                                              uint8_t id, const uint8_t* payload, size_t size);

}  // namespace devsim
