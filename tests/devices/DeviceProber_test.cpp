#include "devices/DeviceProber.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QHostAddress>
#include <QSignalSpy>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "wait_for.h"
#include "devices/NetworkAdapterInfoManager.h"

namespace {

// Short windows, with several broadcasts of every device in each.
constexpr int kPublishMs = 300;
constexpr int kBroadcastMs = 100;

QStringList Codes(DeviceProber& prober)
{
    QStringList codes;
    prober.GetDeviceCodes(codes);
    return codes;
}

// Lets up to `publications` publications pass until done() holds after one of them.
bool AfterPublications(DeviceProber& prober, int publications, const std::function<bool()>& done)
{
    QSignalSpy published(&prober, &DeviceProber::MsgProbeUpdate);
    for (int i = 0; i < publications; ++i) {
        if (!published.wait(10000)) {
            return false;
        }
        if (done()) {
            return true;
        }
    }
    return false;
}

devsim::SimDevice* Start(devsim::DevSim& sim, devsim::DeviceConfig config)
{
    config.broadcastIntervalMs = kBroadcastMs;
    devsim::SimDevice* device = sim.Add(config);
    EXPECT_NE(device, nullptr) << sim.LastError().toStdString();
    return device;
}

uint32_t Ipv4(const QHostAddress& address)
{
    return address.toIPv4Address();
}

TEST(DeviceProber, PublishesDevicesOfBothGenerations)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    const devsim::DeviceConfig elmet = devsim::MakeSensorConfig(3, 2);
    devsim::DeviceConfig ivrel = devsim::MakeHubConfig(4, 3, {});
    ivrel.commandPort = 65100;
    devsim::DeviceConfig gorva = devsim::MakeV1SensorConfig(7, 4);
    gorva.commandPort = 65200;
    devsim::DeviceConfig fasta = devsim::MakeV1SensorConfig(2, 5);
    for (const devsim::DeviceConfig& c : {elmet, ivrel, gorva, fasta}) {
        ASSERT_NE(Start(sim, c), nullptr);
    }

    // The machine's adapter list: loopback only, here.
    NetworkAdapterInfoManager adapters;
    DeviceProber prober(&adapters, kPublishMs);
    QStringList expected{elmet.code, ivrel.code, gorva.code, fasta.code};
    expected.sort();
    ASSERT_TRUE(AfterPublications(prober, 20, [&] { return Codes(prober) == expected; }))
        << Codes(prober).join(QLatin1Char(' ')).toStdString();

    struct Want {
        const devsim::DeviceConfig& config;
        int kind;
        int type;
        int protocol;
    };
    const Want kWant[] = {
        {elmet, 1, 3, 0},
        {ivrel, 2, 4, 0},
        {gorva, 1, 7, 1},
        {fasta, 1, 2, 1},
    };
    for (const Want& w : kWant) {
        SCOPED_TRACE(w.config.code.toStdString());
        DiscoveredDevice d;
        ASSERT_EQ(prober.GetDevice(w.config.code, d), 1);
        EXPECT_EQ(QString::fromLatin1(d.code), w.config.code);
        EXPECT_EQ(d.ip, Ipv4(w.config.address));
        EXPECT_EQ(d.port, w.config.commandPort);
        EXPECT_EQ(d.kind, w.kind);
        EXPECT_EQ(d.type, w.type);
        EXPECT_EQ(d.protocol, w.protocol);
    }

    DiscoveredDevice untouched;
    untouched.port = 4321;
    EXPECT_EQ(prober.GetDevice(QStringLiteral("QD9999000000111"), untouched), -1);
    EXPECT_EQ(untouched.port, 4321);
}

TEST(DeviceProber, SdkRecordWinsOverV1)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    // One simulator refuses a second device of the same code, so each generation gets its own.
    devsim::DevSim v1Sim;
    devsim::DevSim sdkSim;
    const devsim::DeviceConfig sdk = devsim::MakeSensorConfig(1, 2);
    devsim::DeviceConfig v1 = devsim::MakeV1SensorConfig(1, 3);
    v1.code = sdk.code;
    v1.commandPort = 65200;
    ASSERT_NE(Start(v1Sim, v1), nullptr);

    // Without an adapter the listeners hear every interface.
    DeviceProber prober(nullptr, kPublishMs);
    DiscoveredDevice d;
    ASSERT_TRUE(AfterPublications(prober, 20, [&] { return prober.GetDevice(sdk.code, d) == 1; }));
    EXPECT_EQ(d.protocol, 1);
    EXPECT_EQ(d.port, 65200);

    ASSERT_NE(Start(sdkSim, sdk), nullptr);
    ASSERT_TRUE(AfterPublications(
        prober, 20, [&] { return prober.GetDevice(sdk.code, d) == 1 && d.protocol == 0; }));
    // Both are heard in every window from now on, and the SDK record stays.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(AfterPublications(prober, 1, [] { return true; }));
        ASSERT_EQ(prober.GetDevice(sdk.code, d), 1);
        EXPECT_EQ(d.protocol, 0);
        EXPECT_EQ(d.ip, Ipv4(sdk.address));
        EXPECT_EQ(d.port, sdk.commandPort);
    }
}

TEST(DeviceProber, SilentDeviceLeavesTheList)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    const devsim::DeviceConfig staying = devsim::MakeSensorConfig(5, 2);
    const devsim::DeviceConfig leaving = devsim::MakeV1SensorConfig(6, 3);
    ASSERT_NE(Start(sim, staying), nullptr);
    devsim::SimDevice* silent = Start(sim, leaving);
    ASSERT_NE(silent, nullptr);

    DeviceProber prober(nullptr, kPublishMs);
    const QStringList both = QStringList{staying.code, leaving.code};
    ASSERT_TRUE(AfterPublications(prober, 20, [&] {
        QStringList codes = Codes(prober);
        codes.sort();
        QStringList want = both;
        want.sort();
        return codes == want;
    }));

    devsim::FaultRule silence;
    silence.kind = devsim::FaultKind::Silence;
    silence.broadcasts = true;
    silent->AddFault(silence);
    // Gone after the window that may still hold its last broadcast; allow one more for a
    // datagram that was still on its way when that window closed, and one more for a window
    // cut short by a late publication before it.
    const QStringList rest{staying.code};
    ASSERT_TRUE(AfterPublications(prober, 4, [&] { return Codes(prober) == rest; }))
        << Codes(prober).join(QLatin1Char(' ')).toStdString();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(AfterPublications(prober, 1, [] { return true; }));
        EXPECT_EQ(Codes(prober), rest);
    }
}

// A publication late after a stall of the GUI thread is followed by one early by as much; a
// device not heard in that short window keeps its row until a whole period passed since it was
// last heard. The clock is the test's: the timer's own period is far beyond the test.
TEST(DeviceProber, AWindowCutShortByAStallKeepsTheDevicesHeardBefore)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    const devsim::DeviceConfig config = devsim::MakeSensorConfig(2, 2);
    devsim::SimDevice* device = Start(sim, config);
    ASSERT_NE(device, nullptr);
    constexpr int kPeriodMs = 600000;
    DeviceProber prober(nullptr, kPeriodMs);
    qint64 nowMs = 0;
    prober.SetClock([&] { return nowMs; });
    auto publishAfter = [&](qint64 ms) {
        nowMs += ms;
        prober.ProbeTimerTimeoutHandle();
    };
    const QStringList listed{config.code};
    ASSERT_TRUE(quend::test::WaitFor([&] {
        publishAfter(kPeriodMs);
        return Codes(prober) == listed;
    }));

    // Back to back: nothing is heard in between, bar a broadcast read in those microseconds.
    publishAfter(kPeriodMs / 4);
    EXPECT_EQ(Codes(prober), listed) << "a quarter of a period";
    publishAfter(kPeriodMs / 2);
    EXPECT_EQ(Codes(prober), listed) << "three quarters since it was last heard";

    devsim::FaultRule silence;
    silence.kind = devsim::FaultKind::Silence;
    silence.broadcasts = true;
    device->AddFault(silence);
    // Whole periods without a broadcast end the row (one still on its way may be heard first).
    EXPECT_TRUE(quend::test::WaitFor([&] {
        publishAfter(kPeriodMs);
        return Codes(prober).isEmpty();
    }));
}

TEST(DeviceProber, RefreshAndClearForgetTheDevicesHeard)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    const devsim::DeviceConfig arkel = devsim::MakeSensorConfig(1, 2);
    ASSERT_NE(Start(sim, arkel), nullptr);
    NetworkAdapterInfoManager adapters;
    DeviceProber prober(&adapters, kPublishMs);
    const QStringList heard{arkel.code};
    ASSERT_TRUE(AfterPublications(prober, 20, [&] { return Codes(prober) == heard; }));

    QSignalSpy published(&prober, &DeviceProber::MsgProbeUpdate);
    prober.Refresh();
    EXPECT_TRUE(Codes(prober).isEmpty());
    EXPECT_EQ(published.count(), 0);
    // The rebound listeners hear it again.
    ASSERT_TRUE(AfterPublications(prober, 20, [&] { return Codes(prober) == heard; }));

    prober.Clear();
    EXPECT_TRUE(Codes(prober).isEmpty());
    ASSERT_TRUE(AfterPublications(prober, 20, [&] { return Codes(prober) == heard; }));
}

TEST(DeviceProber, ClearDropsWhatTheCurrentWindowHeardBeforeIt)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    devsim::DevSim sim;
    const devsim::DeviceConfig config = devsim::MakeV1SensorConfig(1, 4);
    devsim::SimDevice* device = Start(sim, config);
    ASSERT_NE(device, nullptr);
    // A long window, so that the clear falls into the window that heard the last broadcasts.
    constexpr int kLongWindowMs = 4000;
    DeviceProber prober(nullptr, kLongWindowMs);
    const QStringList heard{config.code};
    ASSERT_TRUE(AfterPublications(prober, 5, [&] { return Codes(prober) == heard; }));

    // The device goes quiet, as a device does when it restarts, after a few broadcasts in the
    // new window; they have long reached discovery when it is cleared.
    QSignalSpy published(&prober, &DeviceProber::MsgProbeUpdate);
    const qint64 sent = device->Status().broadcastsSent;
    ASSERT_TRUE(
        quend::test::WaitFor([&] { return device->Status().broadcastsSent >= sent + 3; }, 10000));
    devsim::FaultRule silence;
    silence.kind = devsim::FaultKind::Silence;
    silence.broadcasts = true;
    device->AddFault(silence);
    quend::test::RunFor(1000);
    ASSERT_EQ(published.count(), 0) << "the window closed before the clear";
    prober.Clear();
    EXPECT_TRUE(Codes(prober).isEmpty());

    // Neither the window of the clear nor the next one publishes the quiet device.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(published.wait(3 * kLongWindowMs));
        EXPECT_TRUE(Codes(prober).isEmpty()) << Codes(prober).join(QLatin1Char(' ')).toStdString();
    }

    // Once it broadcasts again it is found again.
    device->ClearFaults();
    ASSERT_TRUE(AfterPublications(prober, 3, [&] { return Codes(prober) == heard; }));
}

}  // namespace
