#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "devsim_config.h"

// What a device stores and how it answers each command: pure functions over a device's state
// and a request's bytes, with no sockets or clocks. The device object (SimDevice) sends the
// answers and carries out their effects.
namespace devsim {

using ParamMap = std::map<uint16_t, std::vector<uint8_t>>;

// A pose as devices exchange it: angles in degrees, position in whole millimetres.
struct DevicePose {
    float roll = 0.0f;
    float pitch = 0.0f;
    float yaw = 0.0f;
    int32_t xMm = 0;
    int32_t yMm = 0;
    int32_t zMm = 0;
};

struct SubSensorState {
    std::string code;
    int deviceType = 1;
    int slot = 1;
    int lidarId = 1;
    std::array<uint8_t, 4> firmware{};
    ExtrinsicPose scenePose;  // where it stands, for its points
    DevicePose pose;          // what it reports and accepts
    int dataType = 0;
    int pointsPerSecond = 0;
    uint8_t workState = 1;
    uint32_t statusCode = 0;
    uint8_t rainFog = 0;
    uint8_t fan = 1;
    uint8_t returnMode = 0;
    uint8_t imuRate = 0;
    ParamMap params;
};

struct DeviceState {
    std::string code;
    int deviceType = 1;
    bool hub = false;
    std::array<uint8_t, 4> firmware{};
    std::string firmwareTypeText;
    // IP configuration as stored; the device keeps its simulated address whatever is written.
    uint8_t ipMode = 1;
    uint32_t ipAddress = 0;  // first octet most significant
    uint32_t ipMask = 0;
    uint32_t ipGateway = 0;
    ExtrinsicPose scenePose;
    DevicePose pose;
    uint8_t workState = 1;
    uint32_t statusCode = 0;
    uint8_t coordinateSystem = 0;  // 0 Cartesian, 1 spherical
    int dataType = 0;
    int pointsPerSecond = 0;
    uint8_t fan = 1;
    uint8_t returnMode = 0;
    uint8_t imuRate = 0;
    uint8_t rainFog = 0;
    uint8_t hubSwitch = 0;
    uint16_t slotPower = 0x01FF;  // bit n-1 for slot n
    uint8_t upgradeProgress = 0;
    int resets = 0;  // multicast resets addressed to this device
    ParamMap params;
    std::vector<SubSensorState> subSensors;
    // The link, as the host's handshake set it up.
    bool linked = false;
    bool sampling = false;
    uint32_t hostAddress = 0;
    uint16_t hostCommandPort = 0;
    uint16_t hostPointPort = 0;
};

DeviceState StateFromConfig(const DeviceConfig& config);
SubSensorState SubStateFromConfig(const SubSensorConfig& sub, const DeviceConfig& hub);
DevicePose DevicePoseOf(const ExtrinsicPose& pose);
// Sensors in powered slots; only they are listed, polled and streamed.
bool IsAttached(const DeviceState& state, const SubSensorState& sub);

enum class CommandEffect : uint8_t {
    None,
    Linked,
    Unlinked,
    SamplingChanged,
    StreamChanged,  // data type, rate or the set of streaming sensors changed
    Reboot,
};

struct CommandAnswer {
    bool reply = true;
    int replyId = -1;  // -1: the request's id
    uint8_t returnCode = 0;
    std::vector<uint8_t> data;  // after the return code
    CommandEffect effect = CommandEffect::None;
};

constexpr uint8_t kRcOk = 0;
constexpr uint8_t kRcFailed = 1;

// One SDK command (set, id and the data after them). Commands a device does not know, and
// commands of the other kind's set (1 for hubs, 2 for sensors), are answered with return
// code 1; a multicast reset for another device is not answered.
CommandAnswer AnswerSdkCommand(DeviceState& state, uint8_t set, uint8_t id, const uint8_t* data,
                               size_t size);
// One V1 command (id and the payload after it): the handshake (33, answered as 36), the
// heartbeat (35) and the disconnect (34); other ids are not answered.
CommandAnswer AnswerV1Command(DeviceState& state, uint8_t id, const uint8_t* payload, size_t size);

// The data of a positive heartbeat acknowledgement after its return code: work state, a byte
// the system does not read, status code.
std::vector<uint8_t> HeartbeatData(uint8_t workState, uint32_t statusCode);

constexpr uint8_t kV1HandshakeId = 33;
constexpr uint8_t kV1DisconnectId = 34;
constexpr uint8_t kV1HeartbeatId = 35;
constexpr uint8_t kV1HandshakeReplyId = 36;

}  // namespace devsim
