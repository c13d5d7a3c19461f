/*
 * Exercises DeviceHub against the simulated hub that the fixture provides. It covers connecting
 * over SDK, the per-sensor records built from the hub's sensor list, the follow-up reads after a
 * list change, slot power control, and the splitting of the point stream into rings read back
 * through LidarProxySubLidar. It also checks that polls run only while an SDK link is up. Most
 * tests connect through the fixture helpers, then wait on MsgChildLidarChanged or on the
 * simulator's command counts before checking state. CommandCount(0, 2, id) counts what the
 * simulator received for command set 2 and that id; FaultRule uses the same set and id.
 */
#include "devices/DeviceHub.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <QHostAddress>
#include <QSignalSpy>
#include <QTest>

#include "devices/HubOperationHandler.h"
#include "devices/HubPointDataHandler.h"
#include "devices/HubPointRing.h"
#include "devices/LidarProxySubLidar.h"
#include "protocols/sdk/SdkLidar.h"
#include "hub_fixture.h"
#include "hub_packets.h"

namespace {

TEST_F(DeviceHubTest, KeepsOneRecordPerSensorTheHubLists)
{
    // The spy is attached before connecting so that the first list announcement is counted; the
    // last check expects it to remain the only one.
    QSignalSpy changed(m_hub.get(), &DeviceHub::MsgChildLidarChanged);
    ASSERT_EQ(ConnectSdk(), 1);
    EXPECT_EQ(m_hub->GetState(), DeviceState::kNormal);
    m_hub->QueryDeviceInfo();
    ASSERT_TRUE(changed.wait(kWaitMs));

    // Records are keyed by sensor code, so a sensor listed twice would still give one record.
    const QMap<QString, HubSubLidarInfo> infos = Infos();
    ASSERT_EQ(infos.size(), 3);
    struct Want {
        const char* code;
        int type;
        int slot;
        int id;
    };
    const Want wants[] = {
        {"QS1110000000111", 1, 1, 1}, {"QS2420000000111", 2, 4, 2}, {"QS7930000000111", 7, 9, 3}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.code);
        ASSERT_TRUE(infos.contains(w.code));
        const HubSubLidarInfo& info = infos[w.code];
        EXPECT_STREQ(info.code, w.code);
        EXPECT_EQ(info.deviceType, w.type);
        EXPECT_EQ(info.slot, w.slot);
        EXPECT_EQ(info.lidarId, w.id);
        // Every simulated sensor reports the four firmware numbers 1, 10, 2, 7; the hub's own
        // version text below shows the same numbers as 01.10.0207.
        EXPECT_EQ(std::vector<uint8_t>(info.firmware, info.firmware + 4),
                  (std::vector<uint8_t>{1, 10, 2, 7}));
        EXPECT_EQ(info.state, DeviceState::kNormal);
    }
    EXPECT_EQ(m_hub->GetFirmwareVersion(), QStringLiteral("01.10.0207"));

    // The follow-up after the change reads poses, fans, return modes, IMU rates, and the
    // configuration of the Fasta; the replies land in the records.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Waiting on both a reply value and a command count ensures the follow-up reads have
            // gone out and at least one reply has landed before the other counts are checked.
            return Infos().value("QS2420000000111").pose.yaw == 120.0f &&
                   m_device->CommandCount(0, 2, 0x10) == 1;
        },
        kWaitMs));
    EXPECT_EQ(m_device->CommandCount(0, 2, 0x0A), 1);
    EXPECT_EQ(m_device->CommandCount(0, 2, 0x0C), 1);
    EXPECT_EQ(m_device->CommandCount(0, 2, 0x0E), 1);
    // List polls keep arriving during the wait above, and none of them adds a second announcement.
    EXPECT_EQ(changed.count(), 1) << "an unchanged list changes nothing";
}

TEST_F(DeviceHubTest, ASensorLeavingOrJoiningChangesOnlyItsRecordAfterTheRingsAreEmpty)
{
    QSignalSpy changed(m_hub.get(), &DeviceHub::MsgChildLidarChanged);
    ASSERT_TRUE(ConnectAndWaitForSensors());
    ASSERT_EQ(changed.count(), 1);
    const QMap<QString, HubSubLidarInfo> before = Infos();

    // Bytes left over in two rings must be gone when the change is announced.
    const auto packet = hubgolden::Packet(0, 1, 1, 0x11);
    m_hub->GetPointRing(0, 0)->Write(packet.data(), static_cast<uint32_t>(packet.size()));
    m_hub->GetPointRing(8, 2)->Write(packet.data(), static_cast<uint32_t>(packet.size()));
    bool emptyWhenAnnounced = false;
    // This handler runs when the signal is emitted, so it records the fill level of all 27 rings
    // at that moment rather than afterwards.
    QObject::connect(m_hub.get(), &DeviceHub::MsgChildLidarChanged, [&] {
        emptyWhenAnnounced = true;
        for (int s = 0; s < 9; ++s) {
            for (int i = 0; i < 3; ++i) {
                emptyWhenAnnounced = emptyWhenAnnounced && m_hub->GetPointRing(s, i)->Used() == 0;
            }
        }
    });

    // Detaching QS2420000000111 is the only change, so the two remaining records must keep their
    // slot, id and pose.
    ASSERT_TRUE(m_device->DetachSubSensor("QS2420000000111"));
    ASSERT_TRUE(changed.wait(kWaitMs));
    EXPECT_TRUE(emptyWhenAnnounced);
    QMap<QString, HubSubLidarInfo> after = Infos();
    EXPECT_EQ(after.keys(), (QStringList{"QS1110000000111", "QS7930000000111"}));
    for (const QString& code : after.keys()) {
        SCOPED_TRACE(code.toStdString());
        EXPECT_EQ(after[code].slot, before[code].slot);
        EXPECT_EQ(after[code].lidarId, before[code].lidarId);
        EXPECT_EQ(after[code].pose, before[code].pose);
    }

    emptyWhenAnnounced = false;
    m_hub->GetPointRing(0, 0)->Write(packet.data(), static_cast<uint32_t>(packet.size()));
    // Sub(3, 5, 1) gives the new record type 3 in slot 5 with id 1, the same id as QS1110000000111
    // but in another slot.
    ASSERT_TRUE(m_device->AttachSubSensor(Sub(3, 5, 1)));
    ASSERT_TRUE(changed.wait(kWaitMs));
    EXPECT_TRUE(emptyWhenAnnounced);
    after = Infos();
    EXPECT_EQ(after.keys(), (QStringList{"QS1110000000111", "QS3510000000111", "QS7930000000111"}));
    EXPECT_EQ(after["QS3510000000111"].slot, 5);
    EXPECT_EQ(after["QS3510000000111"].lidarId, 1);
    EXPECT_EQ(after["QS3510000000111"].deviceType, 3);
    EXPECT_EQ(after["QS1110000000111"].pose, before["QS1110000000111"].pose);
    // Three lists have been announced so far (the first, the detach and the attach), and the test
    // expects one 0x04 for each.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_device->CommandCount(0, 2, 0x04) == 3; }, kWaitMs));
    EXPECT_EQ(m_device->CommandCount(0, 2, 0x10), 1) << "no Fasta is attached any more";
}

// Each slot owns one bit of the mask, and a change shows in the mask only after the hub has
// replied with success.
TEST_F(DeviceHubTest, SlotPowerChangesOnlyAfterTheHubAccepts)
{
    ASSERT_EQ(ConnectSdk(), 1);
    m_hub->QueryDeviceInfo();
    // 0x1FF is nine set bits, meaning all nine slots are powered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_hub->GetSlotPowerMask() == 0x1FF; }, kWaitMs));

    // Slots 0 and 10 fall outside 1..9, and states 2 and -1 are neither 0 nor 1; the count check
    // that follows shows none of them reaches the device.
    const std::pair<int, int> refused[] = {{0, 1}, {10, 1}, {3, 2}, {3, -1}};
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message() << "slot " << r.first << " on " << r.second);
        EXPECT_EQ(m_hub->SetSlotPower(r.first, r.second), -1);
    }
    EXPECT_EQ(m_device->CommandCount(0, 2, 0x02), 0);

    // With count 1, only the next set-2, 0x02 command is answered with a failing return code.
    devsim::FaultRule refuse;
    refuse.kind = devsim::FaultKind::ReturnCode;
    refuse.cmdSet = 2;
    refuse.cmdId = 0x02;
    refuse.count = 1;
    m_device->AddFault(refuse);
    EXPECT_EQ(m_hub->SetSlotPower(3, 0), -1);
    EXPECT_EQ(m_hub->GetSlotPowerMask(), 0x1FF);

    // Slot 3 is bit 2: 0x1FF with 0x004 cleared gives 0x1FB, and switching the slot on again
    // restores 0x1FF.
    EXPECT_EQ(m_hub->SetSlotPower(3, 0), 1);
    EXPECT_EQ(m_hub->GetSlotPowerMask(), 0x1FB);
    EXPECT_EQ(m_hub->SetSlotPower(3, 1), 1);
    EXPECT_EQ(m_hub->GetSlotPowerMask(), 0x1FF);
    // Three commands went out: the one the fault refused, the switch-off and the switch-on.
    EXPECT_EQ(m_device->CommandCount(0, 2, 0x02), 3);
}

// Splits a hub stream as captured at the simulator into one stream per ring, by the packet
// lengths typed out in hub_packets.h.
std::map<int, std::vector<uint8_t>> SplitStream(const QByteArray& stream)
{
    std::map<int, std::vector<uint8_t>> rings;
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.constData());
    size_t at = 0;
    // At least 18 bytes must remain before bytes 1, 2 and 9 of a packet are read; a shorter tail
    // is dropped.
    while (at + 18 <= static_cast<size_t>(stream.size())) {
        const size_t length = hubgolden::kLength[bytes[at + 9]];
        // Ring() keys by the same (slot, id) pairs that the records carry, as in Ring(9, 3) for
        // slot 9, id 3.
        std::vector<uint8_t>& ring = rings[hubgolden::Ring(bytes[at + 1], bytes[at + 2])];
        ring.insert(ring.end(), bytes + at, bytes + at + length);
        at += length;
    }
    return rings;
}

TEST_F(DeviceHubTest, TheHubStreamLandsInItsRingsAndComesOutThroughTheProxies)
{
    QSignalSpy changed(m_hub.get(), &DeviceHub::MsgChildLidarChanged);
    ASSERT_EQ(ConnectSdk(), 1);
    m_hub->QueryDeviceInfo();
    ASSERT_TRUE(changed.wait(kWaitMs));
    // Each proxy is created from a code in the hub's records and reads that sensor's data through
    // m_hub.
    std::map<QString, std::unique_ptr<LidarProxySubLidar>> proxies;
    for (const QString& code : Infos().keys()) {
        proxies[code] = std::make_unique<LidarProxySubLidar>(code, "hub", m_hub.get());
    }
    ASSERT_EQ(proxies.size(), 3u);
    EXPECT_EQ(proxies["QS7930000000111"]->GetDeviceType(), 7);
    EXPECT_EQ(proxies["QS7930000000111"]->GetExtrinsicPose(), Infos()["QS7930000000111"].pose);

    // Every point byte the simulator sends is kept, up to 64 MiB, so the test can compare it byte
    // for byte with what the proxies deliver.
    m_device->SetPointCapture(64 * 1024 * 1024);
    ASSERT_EQ(m_hub->SetSamplingState(true), 1);
    ASSERT_EQ(m_hub->StartSampling(), 1);
    EXPECT_TRUE(m_hub->IsSampling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_device->Status().packetsSent >= 60; }, kWaitMs));
    devsim::FaultRule mute;  // stops the stream without a command
    mute.kind = devsim::FaultKind::Silence;
    m_device->AddFault(mute);
    // A send tick already under way finishes after the mute: take the captured stream only
    // once nothing more goes out.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The stream counts as stopped once no packet goes out during a 100 ms window.
            const auto before = m_device->Status().packetsSent;
            QTest::qWait(100);
            return m_device->Status().packetsSent == before;
        },
        kWaitMs));
    const QByteArray sent = m_device->TakeCapturedPoints();
    const std::map<int, std::vector<uint8_t>> want = SplitStream(sent);
    // One captured stream per attached sensor, keyed by (slot, id).
    ASSERT_EQ(want.size(), 3u);
    EXPECT_EQ(want.count(hubgolden::Ring(9, 3)), 1u);
    EXPECT_EQ(want.at(hubgolden::Ring(9, 3)).size() % 1278, 0u) << "type 7 packets";

    std::map<QString, std::vector<uint8_t>> pulled;
    // A buffer of one ring's size lets a single pull take everything a ring holds.
    std::vector<uint8_t> buffer(HubPointDataHandler::kRingSize);
    int32_t count = 0;
    // Each pass registers the buffer again, pulls whatever each proxy has and appends it; qWaitFor
    // repeats the pass until every sensor has as many bytes as was sent for it.
    const auto pullAll = [&] {
        for (auto& [code, proxy] : proxies) {
            proxy->RegisterRawDataBuffer(buffer.data(), static_cast<int32_t>(buffer.size()),
                                         &count);
            const int n = proxy->MsgUpdateRawDataHandle();
            EXPECT_EQ(n, count);
            if (n > 0) {
                pulled[code].insert(pulled[code].end(), buffer.begin(), buffer.begin() + n);
            }
        }
        return pulled["QS1110000000111"].size() == want.at(hubgolden::Ring(1, 1)).size() &&
               pulled["QS2420000000111"].size() == want.at(hubgolden::Ring(4, 2)).size() &&
               pulled["QS7930000000111"].size() == want.at(hubgolden::Ring(9, 3)).size();
    };
    EXPECT_TRUE(QTest::qWaitFor(pullAll, kWaitMs));
    // Comparing whole vectors checks order as well as length, so no packet was split, reordered or
    // lost between the capture and the proxy.
    EXPECT_EQ(pulled["QS1110000000111"], want.at(hubgolden::Ring(1, 1)));
    EXPECT_EQ(pulled["QS2420000000111"], want.at(hubgolden::Ring(4, 2)));
    EXPECT_EQ(pulled["QS7930000000111"], want.at(hubgolden::Ring(9, 3)));
    // Once everything has been pulled, no ring may hold leftover bytes.
    for (int s = 0; s < 9; ++s) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(m_hub->GetPointRing(s, i)->Used(), 0u) << s << "/" << i;
        }
    }

    // Lifting the silence lets the stop command get its reply.
    m_device->ClearFaults();
    EXPECT_EQ(m_hub->StopSampling(), 1);
    EXPECT_FALSE(m_hub->IsSampling());
}

TEST_F(DeviceHubTest, ThePollsRunOnlyOnAnSdkLink)
{
    // The spy counts every command reply the SDK link reports, before and after the connect.
    QSignalSpy acks(m_hub->GetSdkLidar(), &SdkLidar::MsgCmdAck);
    QTest::qWait(5 * kPollMs);
    EXPECT_EQ(m_device->CommandCount(0, 2, 0x00) + m_device->CommandCount(0, 2, 0x05), 0);
    EXPECT_EQ(acks.count(), 0) << "nothing was sent before the link was up";

    ASSERT_EQ(ConnectSdk(), 1);
    // 0x00 is the list poll and 0x05 the status poll, as the variable names below show; at least
    // three of each prove that polling repeats.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return m_device->CommandCount(0, 2, 0x00) >= 3 &&
                   m_device->CommandCount(0, 2, 0x05) >= 3;
        },
        kWaitMs));
    ASSERT_EQ(m_hub->Disconnect(), 1);
    const int lists = m_device->CommandCount(0, 2, 0x00);
    const int statuses = m_device->CommandCount(0, 2, 0x05);
    QTest::qWait(600);  // polls sent before the disconnect expire in this time
    // Clearing here leaves only acks that arrive after the expiry window, so a late reply to an
    // earlier poll cannot fail the check.
    acks.clear();
    QTest::qWait(5 * kPollMs);
    EXPECT_EQ(m_device->CommandCount(0, 2, 0x00), lists);
    EXPECT_EQ(m_device->CommandCount(0, 2, 0x05), statuses);
    // The first argument of an ack is its command set; set 2 would mean a poll still went out.
    for (const QList<QVariant>& ack : acks) {
        EXPECT_NE(ack.at(0).toInt(), 2) << "a poll after the disconnect";
    }
}

TEST(DeviceHubV1, AHubLinkedOverV1IsNeverPolled)
{
    // The test binds real loopback addresses, so it runs only in an isolated network.
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    devsim::DeviceConfig config = devsim::MakeHubConfig(0, 3, {Sub(1, 1, 1)});
    // The simulated hub answers only the first-generation protocol, which is why the connect below
    // asks for kV1.
    config.v1Only = true;
    devsim::SimDevice* device = sim.Add(config);
    ASSERT_NE(device, nullptr) << sim.LastError().toStdString();
    DeviceHub hub(QStringLiteral("hub"), config.code, 0, SdkLinkTiming(), kPollMs);
    QSignalSpy acks(hub.GetSdkLidar(), &SdkLidar::MsgCmdAck);
    // Passed by reference to Connect; it is 0 on entry.
    uint16_t hostPort = 0;
    ASSERT_EQ(
        hub.Connect(Ipv4("127.0.0.1"), hostPort, Ipv4("127.0.0.3"), 65000, DeviceProtocol::kV1), 1);
    // A hub linked over V1 reports kFirmwareException instead of kNormal, like a first-generation
    // sensor.
    EXPECT_EQ(hub.GetState(), DeviceState::kFirmwareException);
    QTest::qWait(10 * kPollMs);
    EXPECT_EQ(acks.count(), 0) << "a poll went to the SDK link";
    EXPECT_EQ(device->CommandCount(0, 2, 0x00) + device->CommandCount(0, 2, 0x05), 0);
    EXPECT_EQ(hub.Disconnect(), 1);
}

}  // namespace
