#include "devices/LidarOperationHandler.h"

#include <gtest/gtest.h>

#include <vector>

#include <QSignalSpy>

#include "devices/DeviceLidar.h"
#include "devices/device_state.h"

namespace {

// A sensor that never connects: the acknowledgements are handed to its handler directly, as
// the SDK link would hand them on.
class SensorAckTest : public ::testing::Test {
protected:
    void Ack(const std::vector<uint8_t>& payload)
    {
        lidar.GetOperationHandler()->HandleSdkAck(payload[0], payload[1], payload.data(),
                                                  static_cast<int>(payload.size()));
    }
    void FirmwareType(const QByteArray& text)
    {
        std::vector<uint8_t> payload = {
            0x00,                               // command set
            0xFF,                               // command id: firmware type text
            0x00,                               // return code
            static_cast<uint8_t>(text.size()),  // text length, low byte
            0x00,                               // text length, high byte
        };
        payload.insert(payload.end(), text.begin(), text.end());
        Ack(payload);
    }
    void Heartbeat(uint32_t statusCode, uint8_t workState = 1)
    {
        Ack({
            0x00,       // command set
            0x03,       // command id: heartbeat
            0x00,       // return code
            workState,  // work state
            0x00,       // further byte
            static_cast<uint8_t>(statusCode), static_cast<uint8_t>(statusCode >> 8),
            static_cast<uint8_t>(statusCode >> 16),
            static_cast<uint8_t>(statusCode >> 24),  // status code
        });
    }
    void LoseHeartbeat() { lidar.GetOperationHandler()->HandleSdkAck(0x00, 0x03, nullptr, -1); }

    DeviceLidar lidar{QStringLiteral("QD3002000000111"), QStringLiteral("QD3002000000111"), 3};
};

TEST_F(SensorAckTest, FirmwareTypeTextDecidesApplicationOrFirmwareException)
{
    struct Case {
        const char* why;
        const char* text;
        int32_t state;
    };
    const Case kCases[] = {
        {"application firmware", "FmType:App", DeviceState::kNormal},
        {"another firmware type", "FmType:Loader", DeviceState::kFirmwareException},
        {"no FmType key", "Ver:1", DeviceState::kFirmwareException},
        {"a part without a colon", "FmType:App junk", DeviceState::kFirmwareException},
        {"first FmType wins", "FmType:App FmType:Loader", DeviceState::kNormal},
    };
    QSignalSpy updates(&lidar, &DeviceLidar::MsgLidarStateUpdate);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // Not guarded: the text also ends a lost heartbeat.
        LoseHeartbeat();
        ASSERT_EQ(lidar.GetState(), DeviceState::kHeartbeatLost);
        updates.clear();
        FirmwareType(c.text);
        EXPECT_EQ(lidar.GetState(), c.state);
        EXPECT_EQ(updates.count(), 0);
    }
    FirmwareType("FmType:App Ver:2");
    EXPECT_EQ(lidar.GetFirmwareInfo().value(QStringLiteral("Ver")), QStringLiteral("2"));
    FirmwareType("Bad");
    EXPECT_TRUE(lidar.GetFirmwareInfo().isEmpty());
    // A reply without data only marks the firmware exception.
    FirmwareType("FmType:App");
    Ack({
        0x00,  // command set
        0xFF,  // command id
        0x00,  // return code, no data
    });
    EXPECT_EQ(lidar.GetState(), DeviceState::kFirmwareException);
    EXPECT_EQ(lidar.GetFirmwareInfo().size(), 1);
}

TEST_F(SensorAckTest, HeartbeatLevelsMoveStateUnderThePriorityRule)
{
    QSignalSpy updates(&lidar, &DeviceLidar::MsgLidarStateUpdate);
    Heartbeat(0x40000000u, 1);  // level 1: warning
    EXPECT_EQ(lidar.GetState(), DeviceState::kWarning);
    EXPECT_EQ(lidar.GetStatusCode(), 0x40000000u);
    EXPECT_EQ(updates.count(), 1);

    Heartbeat(0x80000010u, 4);  // level 2: no change, no signal, but the status code follows
    EXPECT_EQ(lidar.GetState(), DeviceState::kWarning);
    EXPECT_EQ(lidar.GetWorkState(), 1);
    EXPECT_EQ(lidar.GetStatusCode(), 0x80000010u);
    EXPECT_EQ(updates.count(), 1);

    FirmwareType("FmType:Loader");  // state 3 outranks a heartbeat's normal
    Heartbeat(0x00000007u, 2);
    EXPECT_EQ(lidar.GetState(), DeviceState::kFirmwareException);
    EXPECT_EQ(lidar.GetWorkState(), 1) << "work state follows only a change that took place";
    EXPECT_EQ(lidar.GetStatusCode(), 7u);
    EXPECT_EQ(updates.count(), 2) << "signalled although refused";

    // Too short to hold the status code: not applied.
    Ack({
        0x00, 0x03, 0x00,  // set, id, return code
        0x01, 0x00,        // work state, further byte
        0x01, 0x00, 0x00,  // status code cut short
    });
    EXPECT_EQ(lidar.GetStatusCode(), 7u);
    EXPECT_EQ(updates.count(), 2);
}

TEST_F(SensorAckTest, LostHeartbeatOfEitherLinkIsReportedOncePerReport)
{
    QSignalSpy lost(lidar.GetOperationHandler(), &LidarOperationHandler::MsgLidarLostHeartBeat);
    QSignalSpy updates(&lidar, &DeviceLidar::MsgLidarStateUpdate);
    lidar.SetUpgrading(true);
    LoseHeartbeat();
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(lidar.GetState(), DeviceState::kHeartbeatLost) << "a loss overrides an upgrade";
    lidar.SetUpgrading(false);
    EXPECT_EQ(lidar.GetState(), DeviceState::kHeartbeatLost);
    EXPECT_EQ(updates.count(), 2) << "ending an upgrade after a loss says nothing";

    emit lidar.GetOperationHandler()->MsgApiAck(35, 1, nullptr, 0);
    emit lidar.GetOperationHandler()->MsgApiAck(34, 1, nullptr, 0);
    EXPECT_EQ(lost.count(), 2);
}

TEST_F(SensorAckTest, ExceptionPushIsExactlySixBytesAndGuarded)
{
    QSignalSpy updates(&lidar, &DeviceLidar::MsgLidarStateUpdate);
    const std::vector<uint8_t> push = {
        0x00,                    // command set
        0x07,                    // command id: exception status
        0x01, 0x00, 0x00, 0x80,  // status code 0x80000001
    };
    std::vector<uint8_t> longer = push;
    longer.push_back(0x00);
    Ack(longer);
    EXPECT_EQ(lidar.GetState(), DeviceState::kNormal);
    EXPECT_EQ(updates.count(), 0);

    Ack(push);
    EXPECT_EQ(lidar.GetState(), DeviceState::kError);
    EXPECT_EQ(lidar.GetWorkState(), 4);
    EXPECT_EQ(lidar.GetStatusCode(), 0x80000001u);
    EXPECT_EQ(updates.count(), 1);

    FirmwareType("FmType:Loader");
    Heartbeat(0, 1);
    Ack(push);
    EXPECT_EQ(lidar.GetState(), DeviceState::kFirmwareException) << "priority 2 refuses 1";
    EXPECT_EQ(lidar.GetWorkState(), 4);
    EXPECT_EQ(updates.count(), 3);
}

TEST_F(SensorAckTest, IpInformationUpdatesOnlyWholeOrModeOnlyReplies)
{
    Ack({
        0x00, 0x09, 0x00,        // set, id, return code
        0x01,                    // mode: static
        0xC0, 0xA8, 0x01, 0x32,  // address 192.168.1.50
        0xFF, 0xFF, 0xFF, 0x00,  // mask 255.255.255.0
        0xC0, 0xA8, 0x01, 0x01,  // gateway 192.168.1.1
    });
    EXPECT_EQ(lidar.GetIpMode(), 1);
    EXPECT_EQ(lidar.GetIpMask(), 0xFFFFFF00u);
    EXPECT_EQ(lidar.GetIpGateway(), 0xC0A80101u);
    EXPECT_EQ(lidar.GetIpAddress(), 0u) << "the address stays the one connected at";

    Ack({
        0x00, 0x09, 0x00,        // set, id, return code
        0x00,                    // mode: dynamic
        0xC0, 0xA8, 0x01, 0x32,  // address
        0xFF, 0xFF, 0xFF, 0x00,  // mask, no gateway: 9 data bytes
    });
    EXPECT_EQ(lidar.GetIpMode(), 1) << "nine data bytes change nothing";
    EXPECT_EQ(lidar.GetIpMask(), 0xFFFFFF00u);

    Ack({
        0x00, 0x09, 0x00,        // set, id, return code
        0x00,                    // mode: dynamic
        0xC0, 0xA8, 0x01, 0x32,  // address only
    });
    EXPECT_EQ(lidar.GetIpMode(), 0);
    EXPECT_EQ(lidar.GetIpMask(), 0u);
    EXPECT_EQ(lidar.GetIpGateway(), 0u);
}

TEST_F(SensorAckTest, QueriedParametersReachTheSensorFields)
{
    QSignalSpy version(&lidar, &DeviceLidar::MsgFirmwareVersionUpdate);
    QSignalSpy pose(&lidar, &DeviceLidar::MsgExtrinsicParamChanged);
    Ack({
        0x00, 0x02, 0x00,        // set, id: device information, return code
        0x01, 0x0A, 0xFF, 0x07,  // firmware 1.10.255.7
    });
    EXPECT_EQ(lidar.GetFirmwareVersion(), QStringLiteral("01.10.25507"));
    EXPECT_EQ(version.count(), 1);
    Ack({0x00, 0x02, 0x00, 0x01, 0x0A, 0xFF});  // three bytes only: not applied
    EXPECT_EQ(version.count(), 1);

    const std::vector<uint8_t> extrinsics = {
        0x01, 0x02, 0x00,        // set 1, id: read extrinsics, return code
        0x00, 0x00, 0x80, 0x3F,  // roll 1.0
        0x00, 0x00, 0x00, 0x00,  // pitch 0.0
        0x00, 0x00, 0xB4, 0x42,  // yaw 90.0
        0xD2, 0x04, 0x00, 0x00,  // x 1234 mm
        0x00, 0x00, 0x00, 0x00,  // y 0
        0x18, 0xFC, 0xFF, 0xFF,  // z -1000 mm
    };
    Ack(std::vector<uint8_t>(extrinsics.begin(), extrinsics.end() - 1));
    EXPECT_EQ(pose.count(), 0) << "23 data bytes are not applied";
    Ack(extrinsics);
    EXPECT_EQ(pose.count(), 1);
    EXPECT_EQ(lidar.GetPose().roll, 1.0f);
    EXPECT_EQ(lidar.GetPose().yaw, 90.0f);
    EXPECT_EQ(lidar.GetPose().x, 1.234f);
    EXPECT_EQ(lidar.GetPose().z, -1.0f);

    Ack({0x01, 0x05, 0x00, 0x01});  // fan state on
    Ack({0x01, 0x07, 0x00, 0x02});  // return mode 2
    Ack({0x01, 0x09, 0x00, 0x01});  // IMU rate 1
    Ack({0x01, 0x07, 0x01, 0x05});  // refused: not applied
    EXPECT_EQ(lidar.GetFan(), 1);
    EXPECT_EQ(lidar.GetReturnMode(), 2);
    EXPECT_EQ(lidar.GetImuRate(), 1);

    Ack({
        0x00, 0x0C, 0x00,        // set, id: read parameters, return code
        0x00, 0x00, 0x00,        // 16-bit value and byte
        0x02, 0x00, 0x01, 0x00,  // key 2 (scan pattern), length 1
        0x03,                    // value 3
        0x01, 0x00, 0x01, 0x00,  // key 1 (high sensitivity), length 1
        0x01,                    // value 1
        0x02, 0x00, 0x02, 0x00,  // key 2 again, length 2: cut short
        0x09,
    });
    EXPECT_EQ(lidar.GetScanPattern(), 3);
    EXPECT_EQ(lidar.GetHighSensitivity(), 1);
}

}  // namespace
