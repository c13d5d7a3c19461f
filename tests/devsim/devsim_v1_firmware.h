#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <map>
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
    // Return code of the first enterCodeRepeats enter-upgrade requests (7 or 192) of an
    // upgrade: 0 accepts it, 167 says the device reboots into its loader first. Later requests
    // are accepted.
    uint8_t enterCode = 0;
    int enterCodeRepeats = 1;
    // Progress replies (253, with the erase rate) before the erase's final reply.
    int eraseProgressReplies = 2;
    int eraseProgressIntervalMs = 20;
    uint16_t chunkSize = 512;
    // False: the erase reports progress and never finishes.
    bool eraseCompletes = true;
    // Return code of an MD5 check whose digest does not match the bytes received.
    uint8_t md5FailCode = 2;
    // The hub's answers to the progress query, one per query, the last one repeated. Empty:
    // every sensor named in the enter request is done at the first query. Either way a
    // package that fails its checks is reported failed overall and for every sensor.
    std::vector<V1SubProgress> progress;
    // False: whatever was sent counts as a good package.
    bool checkPackage = true;
    // Return code of an enter request (0/7 or 50/192) on the loader port 60000: 0 or 167;
    // either way the device restarts into its loader and speaks V1 only until the upgrade's
    // reboot.
    uint8_t loaderEnterCode = 0;
    // What the reboot after an upgrade (0/11) brings back: the application (SDK broadcasts,
    // a start-up reported by heartbeats), the loader again (V1 broadcasts), or nothing.
    enum class Return { Application, Loader, Never };
    Return afterUpgrade = Return::Application;
    // Heartbeats of the restarted application: work state startupWorkState while the status
    // value climbs from startupStatus by startupStep up to 30 (compared as a signed number),
    // then work state 1. A work state other than 0, or a step of 0, never ends the start-up.
    uint8_t startupWorkState = 0;
    int32_t startupStatus = 0;
    uint32_t startupStep = 10;
    // The version the device reports once an upgrade whose MD5 matched has rebooted it; with
    // newVersion false it comes back with the version it ran before.
    std::array<uint8_t, 4> versionAfterUpgrade{{3, 7, 0, 0}};
    bool newVersion = true;
    // -1: the progress query (196) reports what the package check decides. 0 to 255: with an
    // empty progress list, every reply reports this overall status, with each sensor named in
    // the enter request at subPercent and subStatus.
    int overallStatus = -1;
    uint8_t subPercent = 50;
    uint8_t subStatus = 0;
};

// What the device keeps of the current upgrade.
struct V1FirmwareState {
    int enterRequests = 0;  // since the last reboot after an upgrade
    uint32_t imageSize = 0;
    uint16_t chunkSize = 0;
    std::vector<uint8_t> image;  // chunk i at i × chunk size, as far as written
    int chunks = 0;
    bool md5Matched = false;
    int reboots = 0;
    std::vector<std::string> subSensors;  // codes named in the last 192 request
    int progressQueries = 0;
    // The hub's combined package as checked at the last progress query: valid, and the
    // version of each type's entry.
    bool packageValid = false;
    std::map<int, std::array<uint8_t, 4>> packageVersions;
    // Codes of the sensors the last progress reply reported done.
    std::vector<std::string> subSensorsDone;
};

struct V1FirmwareReply {
    int delayMs = 0;
    uint8_t returnCode = 0;
    std::vector<uint8_t> data;  // after the return code
};

constexpr uint8_t kV1EraseProgressCode = 253;

bool IsV1FirmwareCommand(uint8_t set, uint8_t id);
// The hub's check of a combined package: magic, total size, header CRC-8, and each entry's size
// and image header. Fills versions by type when it passes.
bool CheckBigPackage(const uint8_t* data, size_t size,
                     std::map<int, std::array<uint8_t, 4>>& versions);
// The replies to one firmware command (set, id and the payload after the id), in order. A
// payload too short for its fields is answered with return code 2.
std::vector<V1FirmwareReply> AnswerV1Firmware(V1FirmwareState& state,
                                              const V1FirmwareScript& script, uint8_t set,
                                              uint8_t id, const uint8_t* payload, size_t size);

}  // namespace devsim
