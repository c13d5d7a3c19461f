#pragma once

#include <QHostAddress>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "core/ExtrinsicPose.h"

// What a simulated device is (its configuration), the faults a test scripts into it, and what
// it reports back about its links and streams.
namespace devsim {

enum class FaultKind : uint8_t {
    Silence,         // the frame is not sent; a rule without command filter also mutes points
    LateReply,       // sent delayMs later
    WrongCommandId,  // the command id is one higher
    ReturnCode,      // the return code becomes returnCode (frames that carry one)
    BadCrc,          // the frame's last byte (its trailer CRC) is flipped
    Truncated,       // the last cutBytes bytes are cut off
    GarbageBefore,   // garbage bytes precede the frame in the same datagram
    ForeignSender,   // sent from the device's foreign address instead of its own
};

// One scripted fault. It applies to the frames the device sends (replies, pushed messages,
// multicast replies, and broadcasts when asked) whose command set and id match.
struct FaultRule {
    FaultKind kind = FaultKind::Silence;
    int cmdSet = -1;  // -1 matches any
    int cmdId = -1;   // -1 matches any
    int count = -1;   // frames still to affect; -1 until the rules are cleared
    bool broadcasts = false;
    int delayMs = 300;
    uint8_t returnCode = 1;
    int cutBytes = 5;
    // Empty: a short run that holds a stray start byte of the frame's own protocol for SDK
    // frames (the receiver must resynchronise) and none for V1 frames, whose receivers skip 13
    // bytes after a false start byte.
    std::vector<uint8_t> garbage;
};

// A sensor behind a hub.
struct SubSensorConfig {
    QString code;
    int deviceType = 1;
    int slot = 1;     // 1 to 9
    int lidarId = 1;  // 1 to 3
    std::array<uint8_t, 4> firmware{{1, 10, 2, 7}};
    ExtrinsicPose pose;
    int dataType = -1;         // -1: the hub's
    int pointsPerSecond = -1;  // -1: the hub's
    uint8_t workState = 1;
    uint32_t statusCode = 0;
};

struct DeviceConfig {
    QString code;         // broadcast code, at most 15 ASCII characters
    int deviceType = 1;   // DeviceType: 0 hub, 1 Arkel, 2 Fasta, 3 Elmet, 4 Ivrel hub, 5 Hesta,
                          // 6 Brenno, 7 Gorva; 255 only for a V1 device of unknown type
    bool v1Only = false;  // announces itself and answers over V1 only
    QHostAddress address;
    quint16 commandPort = 65000;
    quint16 pointPort = 65001;  // source port of point datagrams
    // Replies of the ForeignSender fault come from here.
    QHostAddress foreignAddress{QStringLiteral("127.0.0.250")};
    int broadcastIntervalMs = 1000;
    int rebootMs = 3000;  // silent time after a reboot command
    int dataType = 0;
    int pointsPerSecond = 100000;  // per sensor; IMU samples per second for data type 6
    int scansPerSecond = 10;       // the scene's raster repeats this often
    // Where the sensor stands in the scene; also the extrinsics it reports until written.
    ExtrinsicPose pose{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.5f};
    std::array<uint8_t, 4> firmware{{1, 10, 2, 7}};
    QString firmwareTypeText = QStringLiteral("FmType:App");
    uint8_t ipMode = 1;  // static
    QHostAddress ipMask{QStringLiteral("255.0.0.0")};
    QHostAddress ipGateway{QStringLiteral("127.0.0.1")};
    uint8_t workState = 1;  // normal
    uint32_t statusCode = 0;
    std::vector<SubSensorConfig> subSensors;  // hubs only
};

struct DeviceStatus {
    bool linked = false;
    bool sampling = false;
    bool rebooting = false;
    bool speaksV1 = false;     // announces itself and answers over V1 only (config or loader)
    QHostAddress hostAddress;  // as the handshake announced it
    quint16 hostCommandPort = 0;
    quint16 hostPointPort = 0;  // SDK only: where points go
    qint64 broadcastsSent = 0;
    qint64 heartbeats = 0;
    qint64 packetsSent = 0;
    qint64 pointsSent = 0;      // points (IMU samples for type 6) in the packets sent
    qint64 packetsSkipped = 0;  // never sent because the sender fell more than 0.5 s behind
};

struct ReceivedCommand {
    int protocol = 0;  // 0 SDK, 1 V1
    uint8_t set = 0;
    uint8_t id = 0;
    uint16_t seq = 0;
    bool multicast = false;
    std::vector<uint8_t> data;  // after the command id
};

bool IsHubType(int deviceType);
// Empty when the configuration can run, else why not.
QString CheckConfig(const DeviceConfig& config);

// Ready-made devices at 127.0.0.<lastOctet> with a code derived from type and address, so
// that tests and the command line name them the same way.
DeviceConfig MakeSensorConfig(int deviceType, int lastOctet);
DeviceConfig MakeV1SensorConfig(int deviceType, int lastOctet);
DeviceConfig MakeHubConfig(int deviceType, int lastOctet,
                           const std::vector<SubSensorConfig>& subSensors);
// Its pose faces the slot's own direction (40 degrees per slot) from the hall's middle.
SubSensorConfig MakeSubSensorConfig(int deviceType, int slot, int lidarId);

}  // namespace devsim
