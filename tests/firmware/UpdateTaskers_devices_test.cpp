// The four upgrade state machines end to end: through the upgrade module against simulated
// devices on loopback, with the waits shortened, one table of scripted runs per state machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "TestCoreBuilder.h"
#include "device_links.h"
#include "core/ViewerCore.h"
#include "devices/DeviceBase.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "devices/device_types.h"
#include "firmware/UpdateDeviceTasker.h"
#include "firmware/UpdateFirmwareModule.h"
#include "firmware/UpdateTaskerFactory.h"
#include "firmware_images.h"
#include "upgrade_devices_fixture.h"

namespace {

constexpr int kPublishMs = 200;
// Bound on each of the two waits in Run.
constexpr int kRunTimeoutMs = 60000;

using upgrade_test::DebugLines;
using upgrade_test::ShortTiming;
using upgrade_test::ValidImage;

// Each test expects the version part of an image's file name to become the device's firmware
// version after a good run.
const QString kArkel = ValidImage("QUEND_ARKEL_FW_03.07.0000.bin");
const QString kFasta = ValidImage("QUEND_FASTA_FW_07.01.0203.bin");
const QString kHub = ValidImage("QUEND_HUB_FW_08.03.0001.bin");
const QString kGorva = ValidImage("QUEND_GORVA_FW_11.06.0000.bin");
const QString kBrenno = ValidImage("QUEND_BRENNO_FW_10.02.0005.bin");
// These copies come from the bad image directory and carry the good images' file names. Every run
// using them expects nothing to be sent.
const QString kBadArkel =
    QStringLiteral(QUEND_FW_IMAGE_DIR "/bad/v1_header_crc/QUEND_ARKEL_FW_03.07.0000.bin");
const QString kBadGorva =
    QStringLiteral(QUEND_FW_IMAGE_DIR "/bad/pkg_header_crc/QUEND_GORVA_FW_11.06.0000.bin");

// One simulated device per run, each at an address of its own.
class UpdateTaskersTest : public upgrade_test::UpgradeDevicesTest {
protected:
    void SetUp() override
    {
        // Only the two command waits are widened from the loaded-machine timing. The third
        // argument to SetUpDevices gives the upgrades their shortened timing.
        SdkLinkTiming timing = quend::test::LoadedMachineLinkTiming();
        // A command's reply may take most of a second on a loaded machine (the loader's enter
        // request was refused once after three ticks, a V1 command after two or three): on
        // both links a command keeps at least a second for its reply. No run here waits for a
        // command to expire.
        timing.commandTicks = 10;
        timing.v1TickMs = 500;
        SetUpDevices(kPublishMs, timing, ShortTiming());
    }

    // rebootMs is passed to the fixture's Connect. HubRuns passes 0 so that the hub comes back at
    // once.
    devsim::SimDevice* Connect(devsim::DeviceConfig config, int rebootMs = 200)
    {
        return UpgradeDevicesTest::Connect(config, rebootMs);
    }

    // Starts the upgrade of codes and waits for every one of them to end and for device (the
    // device upgraded, or the hub of the sensors) to leave the upgrading state; the final
    // percents.
    QList<int> Run(const QStringList& codes, const QString& device = QString())
    {
        module->Start(codes);
        // First wait: every listed code has left Upgrading.
        const bool ended = QTest::qWaitFor(
            [&] {
                return std::all_of(codes.begin(), codes.end(), [&](const QString& code) {
                    return module->GetState(code).state != UpdateFirmwareState::Upgrading;
                });
            },
            kRunTimeoutMs);
        EXPECT_TRUE(ended) << "upgrade still running";
        // The watched device is the named one, or else the first code. A device the manager no
        // longer holds gives null, and the second wait treats that as done.
        DeviceBase* object = devices->GetDevice(device.isEmpty() ? codes.value(0) : device);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return object == nullptr || object->GetState() != DeviceState::kUpgrading; },
            kRunTimeoutMs));
        // The state machine is idle right after it has left the upgrading state.
        QTest::qWait(50);
        QList<int> percents;
        // Percents come back in the same order as codes.
        for (const QString& code : codes) {
            percents.append(module->GetState(code).progress);
        }
        return percents;
    }
};

int Count(const devsim::SimDevice& device, int protocol, uint8_t set, uint8_t id)
{
    // Counts the commands the simulated device received with this protocol, command set and id.
    return device.CommandCount(protocol, set, id);
}

// First-generation commands of a sensor's or hub's own upgrade, whatever socket they came in.
int V1Count(const devsim::SimDevice& device, uint8_t id)
{
    // Protocol 1 with command set 0, so the ids match the enter, erase, chunk, MD5 and reboot
    // counts of each case.
    return device.CommandCount(1, 0, id);
}

}  // namespace

TEST_F(UpdateTaskersTest, FirstGenerationSensorRuns)
{
    struct Case {
        const char* why;
        bool v1Link;
        QString image;
        std::function<void(devsim::V1FirmwareScript&)> script;
        int final;
        // What the sensor received: enter requests (0/7, loader port included), erases,
        // chunks, MD5 checks, reboots, and V1 disconnects (two when the start-up check ran).
        int enters, erases, chunksAtLeast, md5s, reboots;
        bool newVersion;
    };
    const auto plain = [](devsim::V1FirmwareScript&) {};
    // The 167 case counts two enter requests and nothing after them. Bad chunk sizes of 0 and 2000
    // stop the run after the erase, before any chunk. A sensor that stays silent ends at -2, one
    // that stays in its loader ends at 102, and a corrupted image is refused before the first
    // enter.
    const Case cases[] = {
        {"good run on a V1 link", true, kArkel, plain, 100, 1, 1, 1, 1, 1, true},
        {"good run on an SDK link through the loader", false, kArkel, plain, 100, 2, 1, 1, 1, 1,
         true},
        {"167 honoured once, the second fails", true, kArkel,
         [](devsim::V1FirmwareScript& s) {
             s.enterCode = 167;
             s.enterCodeRepeats = 2;
         },
         102, 2, 0, 0, 0, 0, false},
        {"granted chunk size 0: nothing sent", true, kArkel,
         [](devsim::V1FirmwareScript& s) { s.chunkSize = 0; }, 102, 1, 1, 0, 0, 0, false},
        {"granted chunk size 2000: nothing sent", true, kArkel,
         [](devsim::V1FirmwareScript& s) { s.chunkSize = 2000; }, 102, 1, 1, 0, 0, 0, false},
        {"an erase that never ends", true, kArkel,
         [](devsim::V1FirmwareScript& s) { s.eraseCompletes = false; }, 102, 1, 1, 0, 0, 0, false},
        {"silent after the reboot", true, kArkel,
         [](devsim::V1FirmwareScript& s) {
             s.afterUpgrade = devsim::V1FirmwareScript::Return::Never;
         },
         -2, 1, 1, 1, 1, 1, false},
        {"stays in its loader: the start-up check fails", true, kArkel,
         [](devsim::V1FirmwareScript& s) {
             s.afterUpgrade = devsim::V1FirmwareScript::Return::Loader;
         },
         102, 1, 1, 1, 1, 1, false},
        {"corrupted image: nothing sent", true, kBadArkel, plain, 102, 0, 0, 0, 0, 0, false},
    };
    // Each case gets a fresh sensor at a last address octet of its own, counting up from 10.
    int octet = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        devsim::DeviceConfig config = c.v1Link
                                          ? devsim::MakeV1SensorConfig(DeviceType::kArkel, octet)
                                          : devsim::MakeSensorConfig(DeviceType::kArkel, octet);
        ++octet;
        devsim::V1FirmwareScript script;
        // Set before the case's script runs, so a case may override it.
        script.startupStep = 30;
        c.script(script);
        // The script is attached after Connect, so connecting uses the device's default behaviour.
        devsim::SimDevice* device = Connect(config);
        ASSERT_NE(device, nullptr);
        device->SetV1FirmwareScript(script);
        module->SetFirmware(DeviceType::kArkel, c.image);
        const QString code = device->Code();
        EXPECT_EQ(Run({code}), QList<int>{c.final});
        EXPECT_EQ(V1Count(*device, 7), c.enters);
        EXPECT_EQ(V1Count(*device, 8), c.erases);
        EXPECT_GE(V1Count(*device, 9), c.chunksAtLeast);
        // chunksAtLeast is only a lower bound; when it is 0, the count must be exactly 0.
        if (c.chunksAtLeast == 0) {
            EXPECT_EQ(V1Count(*device, 9), 0);
        }
        EXPECT_EQ(V1Count(*device, 10), c.md5s);
        EXPECT_EQ(V1Count(*device, 11), c.reboots);
        DeviceBase* object = devices->GetDevice(code);
        ASSERT_NE(object, nullptr);
        if (c.newVersion) {
            // Waits for the version, since it may change only after Run has returned.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return object->GetFirmwareVersion() == "03.07.0000";
            })) << object->GetFirmwareVersion().toStdString();
        }
    }
}

TEST_F(UpdateTaskersTest, FirstGenerationSensorSendsFillerAndFollowsItsStartUp)
{
    // An image whose data and trailer end inside the last chunk: the rest of it is 0xFF.
    V1ImageSpec spec;
    spec.dataSize = 1000;  // 1016 bytes with the trailer: two chunks of 512
    QTemporaryDir dir;
    // The file name carries the version that a good run is expected to report.
    const QString path = dir.filePath("QUEND_ARKEL_FW_03.07.0000.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray image = MakeV1Image(spec);
    file.write(image);
    file.close();

    devsim::SimDevice* device = Connect(devsim::MakeV1SensorConfig(DeviceType::kArkel, 30));
    ASSERT_NE(device, nullptr);
    devsim::V1FirmwareScript script;
    script.startupStep = 10;  // status values 10, 20, 30 a heartbeat apart
    device->SetV1FirmwareScript(script);
    module->SetFirmware(DeviceType::kArkel, path);
    const QString code = device->Code();

    // Each start-up step is held until the test saw its percent, so that a stalled test
    // thread cannot miss one.
    std::mutex seenMutex;
    std::vector<int> seen;
    // Maps a start-up status to the percent the module should show, 81 + status × 14 / 30. For
    // example, 10 gives 85, 20 gives 90 and 30 gives 95. A positive step is released only once
    // that percent has been sampled, while status 0 or below always passes.
    device->SetStartupGate([&](int32_t status) {
        const int percent = 81 + status * 14 / 30;
        std::lock_guard<std::mutex> lock(seenMutex);
        return status <= 0 || std::find(seen.begin(), seen.end(), percent) != seen.end();
    });
    QTimer sampler;
    // Runs every 2 ms and records each change of percent. The shared vector is locked because the
    // gate reads it from the simulator's side.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const int percent = module->GetState(code).progress;
        std::lock_guard<std::mutex> lock(seenMutex);
        if (seen.empty() || seen.back() != percent) {
            seen.push_back(percent);
        }
    });
    sampler.start(2);
    EXPECT_EQ(Run({code}), QList<int>{100});
    sampler.stop();
    // The gate is cleared while the captured locals are still alive.
    device->SetStartupGate(nullptr);

    const devsim::V1FirmwareState firmware = device->V1Firmware();
    // 1016 bytes rounded up to two 512-byte chunks gives 1024.
    ASSERT_EQ(firmware.image.size(), 1024u);
    const QByteArray received(reinterpret_cast<const char*>(firmware.image.data()), 1024);
    // The sensor received everything in the file after its first 41 bytes, and none of those 41.
    EXPECT_EQ(received.left(1016), image.mid(41));
    // The last 1024 − 1016 = 8 bytes are the 0xFF filler.
    EXPECT_EQ(received.mid(1016), QByteArray(8, '\xFF'));

    // The percent only grows while running, and the start-up shows its status value.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << ::testing::PrintToString(seen);
    for (int expected : {85, 90}) {  // 81 + 10 × 14 / 30, 81 + 20 × 14 / 30
        EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end())
            << expected << " in " << ::testing::PrintToString(seen);
    }
}

TEST_F(UpdateTaskersTest, FirstGenerationMd5MismatchStillChecksTheStartUp)
{
    // Data that no longer matches the header's MD5; the header itself stays valid.
    QByteArray image;
    {
        QFile valid(kArkel);
        ASSERT_TRUE(valid.open(QIODevice::ReadOnly));
        image = valid.readAll();
    }
    // XOR with 0x5A changes byte 100 in place, keeping the file's length.
    image[100] = static_cast<char>(image[100] ^ 0x5A);
    QTemporaryDir dir;
    const QString path = dir.filePath("QUEND_ARKEL_FW_03.07.0000.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(image);
    file.close();

    devsim::SimDevice* device = Connect(devsim::MakeV1SensorConfig(DeviceType::kArkel, 31));
    ASSERT_NE(device, nullptr);
    module->SetFirmware(DeviceType::kArkel, path);
    // Collects debug output for the checks on the log lines below.
    DebugLines lines;
    EXPECT_EQ(Run({device->Code()}), QList<int>{102});
    // One MD5 check and no reboot, yet the log shows the start-up check still ran.
    EXPECT_EQ(V1Count(*device, 10), 1);
    EXPECT_EQ(V1Count(*device, 11), 0);
    EXPECT_TRUE(lines.Count("check md5 fail") > 0);
    EXPECT_TRUE(lines.Count("esc check update") > 0);
}

TEST_F(UpdateTaskersTest, SdkSensorRuns)
{
    struct Case {
        const char* why;
        int type;
        QString image;
        std::function<void(devsim::SdkFirmwareScript&)> script;
        int refusedRequests;  // answered with return code 1
        int final;
        int requests;
        std::vector<uint32_t> offsets;  // of the data commands; empty: none checked
        int reboots;
        bool newVersion;
    };
    const auto plain = [](devsim::SdkFirmwareScript&) {};
    // The first case needs ten requests, nine busy and one granted, before the chunks at 0, 1024
    // and 2048. A tenth busy reply ends the run without any transfer. Failing progress polls end
    // it without a reboot. An empty path or an invalid package sends no request but still reboots.
    const Case cases[] = {
        {"good run after nine busy replies", DeviceType::kGorva, kGorva,
         [](devsim::SdkFirmwareScript& s) { s.busyReplies = 9; }, 0, 100, 10,
         std::vector<uint32_t>{0, 1024, 2048}, 1, true},
        {"2048 bytes end with an empty chunk", DeviceType::kBrenno, kBrenno, plain, 0, 100, 1,
         std::vector<uint32_t>{0, 1024, 2048}, 1, true},
        {"ten busy replies: no transfer, rebooted",
         DeviceType::kGorva,
         kGorva,
         [](devsim::SdkFirmwareScript& s) { s.busyReplies = 10; },
         0,
         102,
         10,
         {},
         1,
         false},
        {"a refused request: no transfer, rebooted",
         DeviceType::kGorva,
         kGorva,
         plain,
         1,
         102,
         1,
         {},
         1,
         false},
        {"progress 255 fails at once", DeviceType::kGorva, kGorva,
         [](devsim::SdkFirmwareScript& s) { s.reportedPercent = 255; }, 0, 102, 1,
         std::vector<uint32_t>{0, 1024, 2048}, 1, false},
        {"five failed progress polls: no reboot while it may write", DeviceType::kGorva, kGorva,
         [](devsim::SdkFirmwareScript& s) {
             s.failProgressFrom = 1;
             s.failProgressCount = 5;
         },
         0, 102, 1, std::vector<uint32_t>{0, 1024, 2048}, 0, false},
        {"an empty path: nothing sent, rebooted",
         DeviceType::kGorva,
         QString(),
         plain,
         0,
         102,
         0,
         {},
         1,
         false},
        {"an invalid package: nothing sent, rebooted",
         DeviceType::kGorva,
         kBadGorva,
         plain,
         0,
         102,
         0,
         {},
         1,
         false},
    };
    int octet = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        devsim::SimDevice* device = Connect(devsim::MakeSensorConfig(c.type, octet++));
        ASSERT_NE(device, nullptr);
        devsim::SdkFirmwareScript script;
        c.script(script);
        device->SetSdkFirmwareScript(script);
        // Refuses the first refusedRequests commands 0x20 on set 0 with return code 1.
        if (c.refusedRequests > 0) {
            devsim::FaultRule refuse;
            refuse.kind = devsim::FaultKind::ReturnCode;
            refuse.cmdSet = 0;
            refuse.cmdId = 0x20;
            refuse.count = c.refusedRequests;
            refuse.returnCode = 1;
            device->AddFault(refuse);
        }
        module->SetFirmware(c.type, c.image);
        const QString code = device->Code();
        EXPECT_EQ(Run({code}), QList<int>{c.final});
        const devsim::SdkFirmwareState firmware = device->SdkFirmware();
        EXPECT_EQ(firmware.requests, c.requests);
        if (!c.offsets.empty()) {
            EXPECT_EQ(firmware.chunkOffsets, c.offsets);
        } else {
            // With no offsets given, not a single 0x21 data command may have arrived.
            EXPECT_EQ(Count(*device, 0, 0, 0x21), 0);
        }
        // Reboots are counted as command 0x0A on set 0.
        EXPECT_EQ(Count(*device, 0, 0, 0x0A), c.reboots);
        if (c.newVersion) {
            DeviceBase* object = devices->GetDevice(code);
            ASSERT_NE(object, nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return object->GetFirmwareVersion() == "11.06.0000";
            })) << object->GetFirmwareVersion().toStdString();
        }
    }
}

TEST_F(UpdateTaskersTest, SdkSensorInRealTime)
{
    // Rebuilds the module with UpdateTiming's defaults instead of the shortened waits.
    MakeModule(UpdateTiming());
    devsim::SimDevice* device = Connect(devsim::MakeSensorConfig(DeviceType::kGorva, 50));
    ASSERT_NE(device, nullptr);
    module->SetFirmware(DeviceType::kGorva, kGorva);
    EXPECT_EQ(Run({device->Code()}), QList<int>{100});
    // Shows that the sensor's own MD5 check of the received image matched.
    EXPECT_TRUE(device->SdkFirmware().md5Matched);
}

TEST_F(UpdateTaskersTest, HubRuns)
{
    struct Case {
        const char* why;
        QString image;
        std::function<void(devsim::V1FirmwareScript&)> script;
        int final;
        int enters, erases, md5s;
        bool newVersion;
    };
    const auto plain = [](devsim::V1FirmwareScript&) {};
    // The hub's outcomes differ from a sensor's: two 167 replies end at -1 instead of 102. A hub
    // silent after its reboot ends at 101 instead of -2. A corrupted image ends at -1.
    const Case cases[] = {
        {"good run", kHub, plain, 100, 1, 1, 1, true},
        {"167 twice: failed, came back", kHub,
         [](devsim::V1FirmwareScript& s) {
             s.enterCode = 167;
             s.enterCodeRepeats = 2;
         },
         -1, 2, 0, 0, false},
        {"silent after the reboot", kHub,
         [](devsim::V1FirmwareScript& s) {
             s.afterUpgrade = devsim::V1FirmwareScript::Return::Never;
         },
         101, 1, 1, 1, false},
        {"corrupted image: nothing sent", kBadArkel, plain, -1, 0, 0, 0, false},
    };
    int octet = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        devsim::DeviceConfig config = devsim::MakeHubConfig(DeviceType::kHub, octet++, {});
        // Restricted to the V1 link, so that every command counted by V1Count comes in on it.
        config.v1Only = true;
        // The hub awaits its loader at once after a 167, while discovery may still publish a
        // broadcast sent before the restart: a hub that restarts at once answers either way.
        devsim::SimDevice* device = Connect(config, 0);
        ASSERT_NE(device, nullptr);
        devsim::V1FirmwareScript script;
        c.script(script);
        // Applied after the case's script, so every case shares it; only the good run checks it.
        script.versionAfterUpgrade = {{8, 3, 0, 1}};
        device->SetV1FirmwareScript(script);
        module->SetFirmware(DeviceType::kHub, c.image);
        const QString code = device->Code();
        EXPECT_EQ(Run({code}), QList<int>{c.final});
        EXPECT_EQ(V1Count(*device, 7), c.enters);
        EXPECT_EQ(V1Count(*device, 8), c.erases);
        EXPECT_EQ(V1Count(*device, 10), c.md5s);
        if (c.newVersion) {
            EXPECT_EQ(device->Settings().firmware, (std::array<uint8_t, 4>{{8, 3, 0, 1}}));
            DeviceBase* object = devices->GetDevice(code);
            ASSERT_NE(object, nullptr);
            EXPECT_TRUE(QTest::qWaitFor([&] {
                return object->GetFirmwareVersion().startsWith("08.03");
            })) << object->GetFirmwareVersion().toStdString();
        }
        // One hub at a time may be connected.
        int error = 0;
        // Removing the hub lets the next case connect a new one.
        EXPECT_EQ(devices->RemoveDevice(code, error), 1);
    }
}

TEST_F(UpdateTaskersTest, SensorsBehindAHubRuns)
{
    // One hub for every run: it lists its sensors over its SDK link, and the first upgrade
    // brings it into its loader, where the later runs find it on a V1 link.
    const QStringList children = HubOfThreeSensors();
    DeviceHub* object = nullptr;
    // All cases share this one hub, so they run in order and depend on one another.
    devsim::SimDevice* hub = ConnectHubOfThree(200, &object);
    ASSERT_NE(hub, nullptr);

    struct Case {
        const char* why;
        std::function<void(devsim::V1FirmwareScript&)> script;
        int refusedQueries;
        QMap<int, QString> images;
        QList<int> finals;  // per child, in slot order
        bool sent;          // enter and erase reached the hub
        int link;           // the hub's link when the run starts
    };
    const auto plain = [](devsim::V1FirmwareScript&) {};
    const QMap<int, QString> images{{1, kArkel}, {2, kFasta}};
    // Builds a progress row with a child's code, its percent and a status value, indexed by slot.
    const auto entry = [&](int child, uint8_t percent, uint8_t status) {
        return devsim::V1SubProgressEntry{children[child].toStdString(), percent, status};
    };
    const Case cases[] = {
        {"three children of two types through the loader of a hub on an SDK link",
         plain,
         0,
         images,
         {100, 100, 100},
         true,
         DeviceProtocol::kSdk},
        {"again on the V1 link it came back on",
         plain,
         0,
         images,
         {100, 100, 100},
         true,
         DeviceProtocol::kV1},
        {"a child failing on the hub keeps -1",
         [&](devsim::V1FirmwareScript& s) {
             // Child 1 stays at 10 with a status other than its siblings', and its run ends at -1
             // while the others reach 100.
             s.progress = {{0, {entry(0, 50, 0), entry(1, 10, 1), entry(2, 50, 0)}},
                           {2, {entry(0, 100, 2), entry(1, 10, 1), entry(2, 100, 2)}}};
         },
         0,
         images,
         {100, -1, 100},
         true,
         DeviceProtocol::kV1},
        {"a refused progress query between good ones",
         [&](devsim::V1FirmwareScript& s) {
             s.progress = {{0, {entry(0, 50, 0)}},
                           {0, {entry(0, 60, 0)}},
                           {2, {entry(0, 100, 2), entry(1, 100, 2), entry(2, 100, 2)}}};
         },
         1,
         images,
         {100, 100, 100},
         true,
         DeviceProtocol::kV1},
        {"two refused progress queries in a row",
         plain,
         2,
         images,
         {102, 102, 102},
         true,
         DeviceProtocol::kV1},
        {"a corrupted image: nothing sent",
         plain,
         0,
         {{1, kBadArkel}, {2, kFasta}},
         {102, 102, 102},
         false,
         DeviceProtocol::kV1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The first case finds the hub on its SDK link. Later cases find it on the V1 link that
        // the first upgrade left it on.
        EXPECT_EQ(object->GetLinkProtocol(), c.link);
        devsim::V1FirmwareScript script;
        c.script(script);
        hub->SetV1FirmwareScript(script);
        if (c.refusedQueries > 0) {
            devsim::FaultRule refuse;
            refuse.kind = devsim::FaultKind::ReturnCode;
            // Refuses command 196, which the case names call the progress query. One refusal
            // between good queries is survived, but two in a row fail every child.
            refuse.cmdId = 196;
            refuse.count = c.refusedQueries;
            hub->AddFault(refuse);
        }
        for (auto it = c.images.begin(); it != c.images.end(); ++it) {
            module->SetFirmware(it.key(), it.value());
        }
        // Counts are taken before the run, so each case sees only the enter (192) and erase (193)
        // commands on set 50 sent during it.
        const int enters = hub->CommandCount(1, 50, 192);
        const int erases = hub->CommandCount(1, 50, 193);
        EXPECT_EQ(Run(children, hub->Code()), c.finals);
        EXPECT_EQ(hub->CommandCount(1, 50, 192) > enters, c.sent);
        EXPECT_EQ(hub->CommandCount(1, 50, 193) > erases, c.sent);
        // Clears leftover faults so that the next case starts without refusals.
        hub->ClearFaults();
    }
    // The sensors the hub reported done run the versions of their types' images.
    const devsim::DeviceState state = hub->Settings();
    ASSERT_EQ(state.subSensors.size(), 3u);
    // Slot 0 carries the type-1 image's version and slot 2 the type-2 one's; slot 1 is not
    // checked.
    EXPECT_EQ(state.subSensors[0].firmware, (std::array<uint8_t, 4>{{3, 7, 0, 0}}));
    EXPECT_EQ(state.subSensors[2].firmware, (std::array<uint8_t, 4>{{7, 1, 2, 3}}));
}
