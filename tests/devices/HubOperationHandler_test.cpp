/*
 * Checks how the hub's operation handler turns acknowledgement payloads into the DeviceHub's
 * state, status code, work state, firmware and IP fields, and when its commands count as done. The
 * first two tests build a DeviceHub with no link and feed payloads straight into MsgSdkAckHandle
 * through Ack and Lost; each payload is laid out as set, id, return code, then data. The fixture
 * tests talk to a simulated hub and add fault rules for one command set and id, either a refusing
 * return code or silence. The rules can be limited to a count of replies. With these, a call must
 * fail, keep waiting, or ignore a reply meant for another command.
 */
#include "devices/HubOperationHandler.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "devices/DeviceHub.h"
#include "hub_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Hands the handler an acknowledgement payload (set, id, return code, data) as the link would.
void Ack(DeviceHub& hub, Bytes payload)
{
    // The first two bytes go in as set and id, and the whole payload, those two included, goes in
    // as the data with its full size, so every payload here needs at least two bytes.
    hub.GetOperationHandler()->MsgSdkAckHandle(payload[0], payload[1], payload.data(),
                                               static_cast<int>(payload.size()));
}

// The same simulated hub and linked DeviceHub, under this file's name.
class HubOperationHandlerTest : public DeviceHubTest {};

// A heartbeat (set 0, id 3) with no data and a length of -1, which the test below expects to raise
// MsgLidarLostHeartBeat and put the hub in kHeartbeatLost.
void Lost(DeviceHub& hub)
{
    hub.GetOperationHandler()->MsgSdkAckHandle(0, 3, nullptr, -1);
}

TEST(HubOperationHandler, HeartbeatExceptionAndLossFollowTheStatePriorities)
{
    DeviceHub hub(QStringLiteral("hub"), QStringLiteral("hub"), 0);
    QSignalSpy updates(&hub, &DeviceHub::MsgHubStateUpdate);
    // The status code is little-endian: 05 00 00 40 reads as 0x40000005, which the test expects to
    // give kWarning and one state update.
    const Bytes warning = {
        0x00, 0x03,              // set 0, heartbeat
        0x00,                    // return code
        0x01,                    // work state normal
        0x00,                    // unused
        0x05, 0x00, 0x00, 0x40,  // status code: warning
    };
    Ack(hub, warning);
    EXPECT_EQ(hub.GetState(), DeviceState::kWarning);
    EXPECT_EQ(hub.GetStatusCode(), 0x40000005u);
    EXPECT_EQ(updates.count(), 1);

    const Bytes error = {
        0x00, 0x03,              // set 0, heartbeat
        0x00,                    // return code
        0x04,                    // work state error
        0x00,                    // unused
        0x00, 0x00, 0x00, 0x80,  // status code: error
    };
    Ack(hub, error);
    EXPECT_EQ(hub.GetState(), DeviceState::kWarning) << "an error status does not set a state";
    // The work state byte 0x04 of this heartbeat is not taken either: the value stays the 1 of the
    // warning heartbeat.
    EXPECT_EQ(hub.GetWorkState(), 1);
    EXPECT_EQ(hub.GetStatusCode(), 0x80000000u) << "the status code follows every heartbeat";
    // The state did not change, so no second update is emitted.
    EXPECT_EQ(updates.count(), 1);

    // An exception push must carry exactly four status bytes after set and id: these carry three
    // and five data bytes, and both are ignored without a signal or a change of state.
    const Bytes shortPush = {0x00, 0x07, 0x01, 0x00, 0x00};             // 5 bytes
    const Bytes longPush = {0x00, 0x07, 0x01, 0x00, 0x00, 0x80, 0x00};  // 7 bytes
    QSignalSpy exceptions(hub.GetOperationHandler(), &HubOperationHandler::MsgExceptionReceived);
    Ack(hub, shortPush);
    Ack(hub, longPush);
    EXPECT_EQ(exceptions.count(), 0);
    const Bytes push = {
        0x00, 0x07,              // set 0, exception status
        0x03, 0x00, 0x00, 0x80,  // status code
    };
    // 03 00 00 80 reads as 0x80000003; unlike an error heartbeat, the push does set kError and
    // work state 4.
    Ack(hub, push);
    EXPECT_EQ(exceptions.count(), 1);
    EXPECT_EQ(hub.GetState(), DeviceState::kError);
    EXPECT_EQ(hub.GetWorkState(), 4);
    EXPECT_EQ(hub.GetStatusCode(), 0x80000003u);

    QSignalSpy lost(hub.GetOperationHandler(), &HubOperationHandler::MsgLidarLostHeartBeat);
    Lost(hub);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(hub.GetState(), DeviceState::kHeartbeatLost);
    const Bytes normal = {0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Once the heartbeat is lost, a normal heartbeat does not restore the state.
    Ack(hub, normal);
    EXPECT_EQ(hub.GetState(), DeviceState::kHeartbeatLost);
    updates.clear();
    QSignalSpy sensors(&hub, &DeviceHub::MsgSubLidarStateUpdate);
    // Ending an upgrade leaves the lost state too, and emits neither a hub update nor a sensor
    // update.
    hub.SetUpgrading(false);
    EXPECT_EQ(hub.GetState(), DeviceState::kHeartbeatLost);
    EXPECT_EQ(updates.count() + sensors.count(), 0);
}

TEST(HubOperationHandler, FirmwareTypeAndIpRepliesSetTheHubsFields)
{
    DeviceHub hub(QStringLiteral("hub"), QStringLiteral("hub"), 0);
    struct TypeCase {
        const char* why;
        Bytes payload;
        int state;
    };
    // The firmware type reply is a two-byte little-endian length and then text: 0x0A is the ten
    // characters of "FmType:App" and 0x0D the thirteen of "FmType:Loader". The cases share one
    // hub, so each must move the state away from the one before it.
    const TypeCase types[] = {
        {"application firmware",
         {0x00, 0xFF, 0x00, 0x0A, 0x00, 'F', 'm', 'T', 'y', 'p', 'e', ':', 'A', 'p', 'p'},
         DeviceState::kNormal},
        {"loader firmware",
         {0x00, 0xFF, 0x00, 0x0D, 0x00, 'F', 'm', 'T', 'y', 'p', 'e', ':', 'L', 'o', 'a', 'd', 'e',
          'r'},
         DeviceState::kFirmwareException},
        {"no data", {0x00, 0xFF, 0x00}, DeviceState::kFirmwareException},
        {"a length beyond the data reads what is there",
         {0x00, 0xFF, 0x00, 0x40, 0x00, 'F', 'm', 'T', 'y', 'p', 'e', ':', 'A', 'p', 'p'},
         DeviceState::kNormal},
    };
    for (const TypeCase& c : types) {
        SCOPED_TRACE(c.why);
        Ack(hub, c.payload);
        EXPECT_EQ(hub.GetState(), c.state);
    }

    // Thirteen data bytes after the return code: mode, address, mask and gateway, four bytes each;
    // mask and gateway are read big-endian, so FF FF FF 00 gives 0xFFFFFF00.
    const Bytes full = {
        0x00, 0x09,              // set 0, IP information
        0x00,                    // return code
        0x01,                    // static
        0xC0, 0xA8, 0x01, 0x32,  // address 192.168.1.50, not stored
        0xFF, 0xFF, 0xFF, 0x00,  // mask
        0xC0, 0xA8, 0x01, 0x01,  // gateway
    };
    Ack(hub, full);
    EXPECT_EQ(hub.GetIpMode(), 1);
    EXPECT_EQ(hub.GetIpMask(), 0xFFFFFF00u);
    EXPECT_EQ(hub.GetIpGateway(), 0xC0A80101u);
    // Nine data bytes after the return code: mode, address and four mask bytes, with no gateway.
    const Bytes nine = {0x00, 0x09, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x00};
    Ack(hub, nine);
    EXPECT_EQ(hub.GetIpMode(), 1) << "a reply of 9 data bytes changes nothing";
    EXPECT_EQ(hub.GetIpMask(), 0xFFFFFF00u);
    // Five data bytes, mode and address only. This is the case that sets the mode to 0 and clears
    // the mask and the gateway.
    const Bytes five = {0x00, 0x09, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x01};
    Ack(hub, five);
    EXPECT_EQ(hub.GetIpMode(), 0);
    EXPECT_EQ(hub.GetIpMask(), 0u);
    EXPECT_EQ(hub.GetIpGateway(), 0u);
}

TEST_F(HubOperationHandlerTest, AWaitIsSettledOnlyByTheReplyToItsOwnCommand)
{
    ASSERT_EQ(ConnectSdk(), 1);
    HubOperationHandler* handler = m_hub->GetOperationHandler();

    // The reply to an earlier query of the IP information refuses; the read that follows it
    // must be answered by its own reply.
    devsim::FaultRule refuse;
    refuse.kind = devsim::FaultKind::ReturnCode;
    refuse.cmdSet = 0;
    refuse.cmdId = 0x09;
    refuse.count = 1;
    // The rule answers only the next query of set 0, id 0x09 with a refusal.
    m_device->AddFault(refuse);
    // The refused reply to this query comes back while GetIpConfig below is waiting, so
    // GetIpConfig must wait on past it for the simulator's own answer.
    ASSERT_EQ(handler->QueryIpInfo(), 1);
    IpConfig config;
    EXPECT_EQ(m_hub->GetIpConfig(config), 1);
    EXPECT_EQ(config.mode, 1);
    using Octets = std::array<uint8_t, 4>;
    EXPECT_EQ(config.address, (Octets{127, 0, 0, 2}));
    EXPECT_EQ(config.mask, (Octets{255, 0, 0, 0}));
    EXPECT_EQ(config.gateway, (Octets{127, 0, 0, 1}));

    // A nine-byte reply still answers the read, its gateway 0, and leaves the hub's fields
    // alone.
    devsim::FaultRule mute;
    mute.kind = devsim::FaultKind::Silence;
    mute.cmdSet = 0;
    mute.cmdId = 0x09;
    mute.count = 1;
    // The simulator stays silent on the next query, so the only reply the read gets is the one the
    // timer injects from the event loop while GetIpConfig waits.
    m_device->AddFault(mute);
    const uint32_t maskBefore = m_hub->GetIpMask();
    QTimer::singleShot(20, [this] {
        Ack(*m_hub, {0x00, 0x09, 0x00, 0x01, 0x7F, 0x00, 0x00, 0x02, 0xFF, 0x00, 0x00, 0x00});
    });
    EXPECT_EQ(m_hub->GetIpConfig(config), 1);
    EXPECT_EQ(config.mode, 1);
    EXPECT_EQ(config.address, (Octets{127, 0, 0, 2}));
    EXPECT_EQ(config.mask, (Octets{255, 0, 0, 0}));
    EXPECT_EQ(config.gateway, (Octets{0, 0, 0, 0}));
    EXPECT_EQ(m_hub->GetIpMask(), maskBefore);
}

TEST_F(HubOperationHandlerTest, SamplingStartsOnlyWhenTheSwitchAndTheStartAreAccepted)
{
    ASSERT_EQ(ConnectSdk(), 1);
    QSignalSpy distribute(m_hub.get(), &DeviceHub::MsgDistributeStateChanged);
    struct Case {
        const char* why;
        devsim::FaultKind kind;
        int cmdSet;
        int cmdId;
    };
    // Starting takes a switch command (set 2, id 0x06) and then a start (set 0, id 0x04); a
    // refusal of either, or silence on the start, must fail the call.
    const Case cases[] = {
        {"the hub refuses the switch", devsim::FaultKind::ReturnCode, 2, 0x06},
        {"the hub refuses the start", devsim::FaultKind::ReturnCode, 0, 0x04},
        {"the hub never acknowledges the start", devsim::FaultKind::Silence, 0, 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        devsim::FaultRule rule;
        rule.kind = c.kind;
        rule.cmdSet = c.cmdSet;
        rule.cmdId = c.cmdId;
        rule.count = 1;
        m_device->AddFault(rule);
        EXPECT_EQ(m_hub->StartSampling(), -1);
        EXPECT_FALSE(m_hub->IsSampling());
        EXPECT_EQ(distribute.count(), 0);
        // Each case must leave the hub not sampling and without a distribute signal, so the next
        // case starts from the same point.
        m_device->ClearFaults();
    }

    ASSERT_EQ(m_hub->StartSampling(), 1);
    EXPECT_TRUE(m_hub->IsSampling());
    devsim::FaultRule mute;
    mute.kind = devsim::FaultKind::Silence;
    mute.cmdSet = 0;
    mute.cmdId = 0x04;
    // This rule has no count, so it mutes every reply to set 0, id 0x04 until ClearFaults.
    m_device->AddFault(mute);
    EXPECT_EQ(m_hub->StopSampling(), 1) << "a stop is done once sent";
    EXPECT_FALSE(m_hub->IsSampling());
    m_device->ClearFaults();
    EXPECT_EQ(m_hub->StartSampling(), 1) << "the unanswered stop does not decide the start";
    // The signals are true for the first start, false for the stop, and true for the restart.
    ASSERT_EQ(distribute.count(), 3);
    EXPECT_EQ(distribute.at(0).at(0).toBool(), true);
    EXPECT_EQ(distribute.at(1).at(0).toBool(), false);
    EXPECT_EQ(m_hub->StopSampling(), 1);
}

TEST_F(HubOperationHandlerTest, SensorSettingsChangeOnlyTheRecordsTheHubAccepted)
{
    ASSERT_TRUE(ConnectAndWaitForSensors());
    const QString a = QStringLiteral("QS1110000000111");
    const QString b = QStringLiteral("QS2420000000111");

    // A code the hub does not know does not fail the call, and the known sensor still takes its
    // value.
    EXPECT_EQ(m_hub->SetSubLidarReturnModes({{a, 2}, {QStringLiteral("NOSUCHSENSOR"), 1}}), 1);
    EXPECT_EQ(Infos()[a].returnMode, 2);
    EXPECT_EQ(m_hub->SetSubLidarFans({{b, 1}}), 1);
    EXPECT_EQ(Infos()[b].fan, 1);
    EXPECT_EQ(m_hub->SetSubLidarImuRates({{a, 1}}), 1);
    EXPECT_EQ(Infos()[a].imuRate, 1);
    // The status poll reports each sensor's rain/fog flag too, and a reply the hub sent before
    // a command may be handled after that command's answer. So the status replies are muted
    // (and those already sent let arrive: two more polls go out meanwhile, a poll period of
    // the event loop apart) before the flag is set: from then on only the commands' own
    // answers touch it. The simulator also carries out a refused command, so its status would
    // report the refused value as well.
    devsim::FaultRule quietStatus;
    quietStatus.kind = devsim::FaultKind::Silence;
    quietStatus.cmdSet = 2;
    quietStatus.cmdId = 0x05;
    m_device->AddFault(quietStatus);
    // The status poll count is read before the wait, so the wait lasts two more polls.
    const int polls = m_device->CommandCount(0, 2, 0x05);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m_device->CommandCount(0, 2, 0x05) >= polls + 2; }, kWaitMs));
    EXPECT_EQ(m_hub->SetSubLidarRainFog(true, {b}), 1);
    EXPECT_EQ(Infos()[b].rainFog, 1);
    EXPECT_EQ(Infos()[a].rainFog, 0);

    QMap<QString, uint8_t> results;
    // results holds one result code per sensor; 0xFF is only the default for a missing entry, so a
    // 0 shows the hub answered for a.
    EXPECT_EQ(m_hub->SetSubLidarWorkMode({{a, 1}}, results), 1);
    EXPECT_EQ(results.value(a, 0xFF), 0);

    SubLidarParams params;
    params.code = b;
    // Per the checks below, key 1 sets highSensitivity and key 2 sets scanPattern.
    params.params.push_back(KeyValueParam{1, {1}});
    params.params.push_back(KeyValueParam{2, {3}});
    EXPECT_EQ(m_hub->WriteSubLidarConfig({params}), 1);
    EXPECT_EQ(Infos()[b].highSensitivity, 1);
    EXPECT_EQ(Infos()[b].scanPattern, 3);

    QSignalSpy poses(m_hub.get(), &DeviceHub::MsgExtrinsicParamChanged);
    ExtrinsicPose pose;
    pose.yaw = 12.5f;
    pose.x = 1.2345f;
    EXPECT_EQ(m_hub->WriteSubLidarExtrinsics({{a, pose}}), 1);
    EXPECT_EQ(Infos()[a].pose, pose) << "the pose as given, not as truncated";
    QMap<QString, ExtrinsicPose> read;
    EXPECT_EQ(m_hub->ReadSubLidarExtrinsics(read), 1);
    EXPECT_EQ(read.size(), 3);
    EXPECT_EQ(read[a].x, 1.234f) << "whole millimetres";
    EXPECT_EQ(Infos()[a].pose.x, 1.234f);
    // One signal comes from the write and one from the read, which also stores the truncated pose
    // in the sensor's record.
    EXPECT_EQ(poses.count(), 2);

    devsim::FaultRule refuse;
    refuse.kind = devsim::FaultKind::ReturnCode;
    refuse.cmdSet = 2;
    refuse.cmdId = 0x07;
    refuse.count = 1;
    // Only the next rain/fog command (set 2, id 0x07) is refused, so the call fails and b keeps
    // the 1 set earlier.
    m_device->AddFault(refuse);
    EXPECT_EQ(m_hub->SetSubLidarRainFog(false, {b}), -1);
    EXPECT_EQ(Infos()[b].rainFog, 1);
}

}  // namespace
