// The failure paths of the four upgrade state machines, each driven through the upgrade module
// against a simulated device that plays the fault, with the waits shortened: a table per state
// machine of how the upgrade must end, how far it got, what the device was sent (nothing past
// the failure), whether it was rebooted and taken back, and that no failure ever shows as a
// success.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "TestCoreBuilder.h"
#include "device_links.h"
#include "wait_for.h"
#include "core/ViewerCore.h"
#include "devices/DeviceBase.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "devices/device_types.h"
#include "firmware/UpdateDeviceTasker.h"
#include "firmware/UpdateFirmwareModule.h"
#include "firmware/UpdateTaskerFactory.h"
#include "firmware/update_firmware_progress.h"
#include "file_size_limit.h"
#include "upgrade_devices_fixture.h"

namespace {

constexpr int kPublishMs = 200;
// Far beyond any run with the shortened waits: reaching it means the upgrade hangs.
constexpr int kRunTimeoutMs = 90000;
constexpr int kImageHeaderSize = 41;
constexpr uint8_t kSubSet = 50;  // the hub link's command set

using upgrade_test::DebugLines;
using upgrade_test::ShortTiming;
using upgrade_test::ValidImage;

const QString kArkel = ValidImage("QUEND_ARKEL_FW_03.07.0000.bin");
const QString kFasta = ValidImage("QUEND_FASTA_FW_07.01.0203.bin");
const QString kHub = ValidImage("QUEND_HUB_FW_08.03.0001.bin");
const QString kGorva = ValidImage("QUEND_GORVA_FW_11.06.0000.bin");

// Chunks of a first-generation image: the read runs to the end of the file, and a length that
// is a multiple of the chunk size still ends with one more chunk.
int ChunksOf(const QString& path, int chunkSize)
{
    return static_cast<int>((QFileInfo(path).size() - kImageHeaderSize) / chunkSize) + 1;
}

devsim::FaultRule Fault(devsim::FaultKind kind, int set, int id, int count, uint8_t code = 1)
{
    devsim::FaultRule rule;
    rule.kind = kind;
    rule.cmdSet = set;
    rule.cmdId = id;
    rule.count = count;
    rule.returnCode = code;
    return rule;
}

// A rule that affects no frame.
devsim::FaultRule NoFault()
{
    return Fault(devsim::FaultKind::Silence, -1, -1, 0);
}

devsim::FaultRule Silent(int set, int id, int count = -1)
{
    return Fault(devsim::FaultKind::Silence, set, id, count);
}

devsim::FaultRule Refused(int set, int id, int count = -1, uint8_t code = 1)
{
    return Fault(devsim::FaultKind::ReturnCode, set, id, count, code);
}

// How one upgrade ended, as the upgrade module reported it to the window.
struct Outcome {
    int final = 0;
    UpdateFirmwareState state = UpdateFirmwareState::Upgrading;
    std::vector<int> seen;  // every change of the percent the module reported, in order

    // The highest percent of the running upgrade before the finish state's 97: how far it got
    // at most (a value that lasts only an instant may not have been seen).
    int Reached() const
    {
        const std::vector<int> running = Running();
        return running.empty() ? -1 : *std::max_element(running.begin(), running.end());
    }
    // The percents of the running upgrade, up to the finish state.
    std::vector<int> Running() const
    {
        std::vector<int> running;
        for (int percent : seen) {
            if (percent >= 97 || percent < 0) {
                break;
            }
            running.push_back(percent);
        }
        return running;
    }
    // The module showed a success at some point.
    bool ShowedSuccess() const
    {
        return std::any_of(seen.begin(), seen.end(),
                           [](int percent) { return percent == 100 || percent == 101; });
    }
};

UpdateFirmwareState StateOf(int final)
{
    switch (final) {
        case 100:
            return UpdateFirmwareState::Succeeded;
        case 101:
            return UpdateFirmwareState::SucceededNotReconnected;
        case 102:
            return UpdateFirmwareState::FailedRetry;
        default:
            return UpdateFirmwareState::FailedReconnect;
    }
}

bool IsSuccess(int final)
{
    return final == 100 || final == 101;
}

class UpdateFailuresTest : public upgrade_test::UpgradeDevicesTest {
protected:
    void SetUp() override
    {
        // The reconnect after an upgrade's reboot is a handshake the loaded machine may answer
        // later than the device's one tick; on the first-generation link (a hub in its loader) a
        // handshake or command keeps two to three engine ticks, so the tick is longer too.
        SdkLinkTiming timing = quend::test::LoadedMachineLinkTiming();
        timing.v1TickMs = 300;
        SetUpDevices(kPublishMs, timing, ShortTiming());
    }

    devsim::SimDevice* Connect(devsim::DeviceConfig config, int rebootMs = 200)
    {
        return UpgradeDevicesTest::Connect(config, rebootMs);
    }

    // Starts the upgrade of codes, follows what the module reports for each until every one
    // has ended and device (the one upgraded, or the hub of the sensors) has left the
    // upgrading state; one outcome per code.
    std::vector<Outcome> Run(const QStringList& codes, const QString& device = QString())
    {
        std::vector<Outcome> outcomes(static_cast<size_t>(codes.size()));
        const auto sample = [&] {
            for (int i = 0; i < codes.size(); ++i) {
                std::vector<int>& seen = outcomes[static_cast<size_t>(i)].seen;
                const int percent = module->GetState(codes[i]).progress;
                if (seen.empty() || seen.back() != percent) {
                    seen.push_back(percent);
                }
            }
        };
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, sample);
        sampler.start(2);
        module->Start(codes);
        const bool ended = QTest::qWaitFor(
            [&] {
                return std::all_of(codes.begin(), codes.end(), [&](const QString& code) {
                    return module->GetState(code).state != UpdateFirmwareState::Upgrading;
                });
            },
            kRunTimeoutMs);
        EXPECT_TRUE(ended) << "upgrade still running";
        DeviceBase* object = devices->GetDevice(device.isEmpty() ? codes.value(0) : device);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return object == nullptr || object->GetState() != DeviceState::kUpgrading; },
            kRunTimeoutMs));
        sampler.stop();
        sample();
        // The state machine is idle right after it has left the upgrading state.
        QTest::qWait(50);
        for (int i = 0; i < codes.size(); ++i) {
            const UpdateFirmwareProgress progress = module->GetState(codes[i]);
            outcomes[static_cast<size_t>(i)].final = progress.progress;
            outcomes[static_cast<size_t>(i)].state = progress.state;
        }
        return outcomes;
    }

    // What every run promises: the final code and the state the window shows for it, a failure
    // never shown as a success on the way, and a device taken back when the code says so.
    void ExpectEnd(const Outcome& outcome, int final, int reached, const devsim::SimDevice& device,
                   const QString& code)
    {
        EXPECT_EQ(outcome.final, final);
        EXPECT_EQ(outcome.state, StateOf(final));
        if (!IsSuccess(final)) {
            EXPECT_FALSE(outcome.ShowedSuccess()) << ::testing::PrintToString(outcome.seen);
        }
        if (reached >= 0) {
            EXPECT_LE(outcome.Reached(), reached) << ::testing::PrintToString(outcome.seen);
        }
        // A running upgrade's percent only grows, also through a refusal or a retry.
        const std::vector<int> running = outcome.Running();
        EXPECT_TRUE(std::is_sorted(running.begin(), running.end()))
            << ::testing::PrintToString(outcome.seen);
        const bool back = final == 100 || final == 102 || final == -1;
        DeviceBase* object = devices->GetDevice(code);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->IsConnected(), back);
        EXPECT_EQ(device.Status().linked, back);
    }
};

// First-generation commands of a sensor's or hub's own upgrade: enter, erase, data, MD5, reboot.
using V1Counts = std::array<int, 5>;

V1Counts CountV1(const devsim::SimDevice& device)
{
    V1Counts counts{};
    for (uint8_t id = 7; id <= 11; ++id) {
        counts[id - 7] = device.CommandCount(1, 0, id);
    }
    return counts;
}

// In a count of data commands: one per chunk of the image, plus what is added to it.
constexpr int kEveryChunk = 100000;
// The poll limit of the rows that use one up.
constexpr int kFewPolls = 10;

struct V1Case {
    const char* why;
    devsim::FaultRule fault;
    std::function<void(devsim::V1FirmwareScript&)> script;
    std::function<void(UpdateTiming&)> timing;
    int final;
    int reached;    // no higher percent is shown before the finish state; -1 not checked
    V1Counts sent;  // enter, erase, data (kEveryChunk: one per chunk), MD5, reboot
};

V1Counts Sent(int enters, int erases, int data, int md5s, int reboots)
{
    return {enters, erases, data, md5s, reboots};
}

int DataCommands(int expected, int chunks)
{
    return expected >= kEveryChunk / 2 ? chunks + expected - kEveryChunk : expected;
}

const auto kPlainScript = [](devsim::V1FirmwareScript&) {};
const auto kPlainTiming = [](UpdateTiming&) {};

}  // namespace

TEST_F(UpdateFailuresTest, FirstGenerationSensor)
{
    const V1Case cases[] = {
        {"a chunk unanswered four times goes through at the fifth", Silent(0, 9, 4), kPlainScript,
         kPlainTiming, 100, -1, Sent(1, 1, kEveryChunk + 4, 1, 1)},
        // Erase progress at 33 and 66 shows 14 and 24; no chunk gets through.
        {"a chunk unanswered five times fails", Silent(0, 9, 5), kPlainScript, kPlainTiming, 102,
         24, Sent(1, 1, 5, 0, 0)},
        {"the enter request refused", Refused(0, 7), kPlainScript, kPlainTiming, 102, 1,
         Sent(1, 0, 0, 0, 0)},
        {"the erase refused", Refused(0, 8),
         [](devsim::V1FirmwareScript& s) { s.eraseProgressReplies = 0; }, kPlainTiming, 102, 5,
         Sent(1, 1, 0, 0, 0)},
        // No reboot: the sensor stays in its loader, which the start-up check does not take.
        {"the MD5 check unanswered", Silent(0, 10), kPlainScript, kPlainTiming, 102, 81,
         Sent(1, 1, kEveryChunk, 1, 0)},
        {"an error work state while starting up", NoFault(),
         [](devsim::V1FirmwareScript& s) { s.startupWorkState = 4; }, kPlainTiming, 102, 81,
         Sent(1, 1, kEveryChunk, 1, 1)},
        {"a start-up that never ends uses up its polls", NoFault(),
         [](devsim::V1FirmwareScript& s) { s.startupStep = 0; },
         [](UpdateTiming& t) { t.startupPolls = kFewPolls; }, 102, 81,
         Sent(1, 1, kEveryChunk, 1, 1)},
        // A status value with its top bit set is an error-level heartbeat, which the device
        // object does not take; the start-up then climbs as usual.
        {"a negative status value while starting up", NoFault(),
         [](devsim::V1FirmwareScript& s) {
             s.startupStatus = -10;
             s.startupStep = 10;
         },
         kPlainTiming, 100, 95, Sent(1, 1, kEveryChunk, 1, 1)},
        // Nothing in the upgrade compares versions: the device's word is taken.
        {"a reboot that brings back the old version", NoFault(),
         [](devsim::V1FirmwareScript& s) { s.newVersion = false; }, kPlainTiming, 100, 95,
         Sent(1, 1, kEveryChunk, 1, 1)},
    };
    int octet = 10;
    for (const V1Case& c : cases) {
        SCOPED_TRACE(c.why);
        UpdateTiming timing = ShortTiming();
        c.timing(timing);
        MakeModule(timing);
        devsim::SimDevice* device =
            Connect(devsim::MakeV1SensorConfig(DeviceType::kArkel, octet++));
        ASSERT_NE(device, nullptr);
        devsim::V1FirmwareScript script;
        script.startupStep = 30;
        c.script(script);
        device->SetV1FirmwareScript(script);
        device->AddFault(c.fault);
        module->SetFirmware(DeviceType::kArkel, kArkel);
        const QString code = device->Code();
        DebugLines lines;
        const std::vector<Outcome> outcome = Run({code});
        ExpectEnd(outcome[0], c.final, c.reached, *device, code);
        V1Counts sent = c.sent;
        sent[2] = DataCommands(sent[2], ChunksOf(kArkel, script.chunkSize));
        EXPECT_EQ(CountV1(*device), sent);
        if (timing.startupPolls == kFewPolls) {
            EXPECT_EQ(lines.Count("esc percent: "), kFewPolls);
        }
    }
}

TEST_F(UpdateFailuresTest, Hub)
{
    // A failed upgrade after which the hub came back ends with -1.
    const V1Case cases[] = {
        {"a chunk unanswered four times goes through at the fifth", Silent(0, 9, 4), kPlainScript,
         kPlainTiming, 100, 96, Sent(1, 1, kEveryChunk + 4, 1, 1)},
        {"a chunk unanswered five times fails", Silent(0, 9, 5), kPlainScript, kPlainTiming, -1, 24,
         Sent(1, 1, 5, 0, 0)},
        {"the enter request refused", Refused(0, 7), kPlainScript, kPlainTiming, -1, 1,
         Sent(1, 0, 0, 0, 0)},
        {"the erase refused", Refused(0, 8),
         [](devsim::V1FirmwareScript& s) { s.eraseProgressReplies = 0; }, kPlainTiming, -1, 5,
         Sent(1, 1, 0, 0, 0)},
        {"the MD5 check refused", Refused(0, 10), kPlainScript, kPlainTiming, -1, 96,
         Sent(1, 1, kEveryChunk, 1, 0)},
    };
    int octet = 60;
    for (const V1Case& c : cases) {
        SCOPED_TRACE(c.why);
        devsim::DeviceConfig config = devsim::MakeHubConfig(DeviceType::kHub, octet++, {});
        config.v1Only = true;
        devsim::SimDevice* device = Connect(config);
        ASSERT_NE(device, nullptr);
        devsim::V1FirmwareScript script;
        c.script(script);
        device->SetV1FirmwareScript(script);
        device->AddFault(c.fault);
        module->SetFirmware(DeviceType::kHub, kHub);
        const QString code = device->Code();
        const std::vector<Outcome> outcome = Run({code});
        ExpectEnd(outcome[0], c.final, c.reached, *device, code);
        V1Counts sent = c.sent;
        sent[2] = DataCommands(sent[2], ChunksOf(kHub, script.chunkSize));
        EXPECT_EQ(CountV1(*device), sent);
        // One hub at a time may be connected.
        int error = 0;
        EXPECT_EQ(devices->RemoveDevice(code, error), 1);
    }
}

TEST_F(UpdateFailuresTest, SdkSensor)
{
    struct Case {
        const char* why;
        devsim::FaultRule fault;
        std::function<void(devsim::SdkFirmwareScript&)> script;
        std::function<void(UpdateTiming&)> timing;
        int final;
        int reached;  // no higher percent before the finish state
        // Commands the sensor received: request, data, transfer complete, progress queries,
        // and reboots. Only a sensor that took the transfer complete and never reported the end
        // of its writing is left without a reboot.
        int requests, data, completes, queries, reboots;
    };
    const auto plain = [](devsim::SdkFirmwareScript&) {};
    // The package carries 2048 bytes: chunks of 1024, 1024 and 0 bytes.
    const Case cases[] = {
        {"a chunk refused four times goes through at the fifth", Refused(0, 0x21, 4), plain,
         kPlainTiming, 100, 95, 1, 7, 1, 2, 1},
        {"a chunk refused five times fails", Refused(0, 0x21, 5), plain, kPlainTiming, 102, 5, 1, 5,
         0, 0, 1},
        {"the transfer refused at its end", NoFault(),
         [](devsim::SdkFirmwareScript& s) { s.completeCode = 1; }, kPlainTiming, 102, 50, 1, 3, 1,
         0, 1},
        {"the upgrade request refused", Refused(0, 0x20), plain, kPlainTiming, 102, 1, 1, 0, 0, 0,
         1},
        {"a sensor that never reports the end uses up its polls", NoFault(),
         [](devsim::SdkFirmwareScript& s) { s.reportedPercent = 50; },
         [](UpdateTiming& t) { t.sdkProgressPolls = kFewPolls; }, 102, 75, 1, 3, 1, kFewPolls, 0},
    };
    int octet = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        UpdateTiming timing = ShortTiming();
        c.timing(timing);
        MakeModule(timing);
        devsim::SimDevice* device = Connect(devsim::MakeSensorConfig(DeviceType::kGorva, octet++));
        ASSERT_NE(device, nullptr);
        devsim::SdkFirmwareScript script;
        c.script(script);
        device->SetSdkFirmwareScript(script);
        device->AddFault(c.fault);
        module->SetFirmware(DeviceType::kGorva, kGorva);
        const QString code = device->Code();
        const std::vector<Outcome> outcome = Run({code});
        ExpectEnd(outcome[0], c.final, c.reached, *device, code);
        EXPECT_EQ(device->CommandCount(0, 0, 0x20), c.requests);
        EXPECT_EQ(device->CommandCount(0, 0, 0x21), c.data);
        EXPECT_EQ(device->CommandCount(0, 0, 0x22), c.completes);
        EXPECT_EQ(device->CommandCount(0, 0, 0x23), c.queries);
        EXPECT_EQ(device->CommandCount(0, 0, 0x0A), c.reboots);
    }
}

TEST_F(UpdateFailuresTest, SensorsBehindAHub)
{
    // One hub for every run: a good first run brings it into its loader, where the later runs
    // find it on a V1 link.
    const QStringList children = HubOfThreeSensors();
    devsim::SimDevice* hub = ConnectHubOfThree(200);
    ASSERT_NE(hub, nullptr);

    struct Case {
        const char* why;
        devsim::FaultRule fault;
        std::function<void(devsim::V1FirmwareScript&)> script;
        std::function<void(UpdateTiming&)> timing;
        int final;    // of every child
        int reached;  // no higher percent before the finish state; -1: not checked
        // Commands the hub received over V1 in this run: enter (192), erase (193), data (194),
        // MD5 (195), progress queries (196); -1: not checked.
        int enters, erases, data, md5s, queries;
    };
    const auto plain = [](devsim::V1FirmwareScript&) {};
    const Case cases[] = {
        {"a good run through the hub's loader", NoFault(), plain, kPlainTiming, 100, 96, -1, 1, -1,
         1, 1},
        {"the enter request refused", Refused(kSubSet, 192), plain, kPlainTiming, 102, 11, 1, 0, 0,
         0, 0},
        {"the erase refused", Refused(kSubSet, 193),
         [](devsim::V1FirmwareScript& s) { s.eraseProgressReplies = 0; }, kPlainTiming, 102, 15, 1,
         1, 0, 0, 0},
        // Each report keeps the erase until its final reply.
        {"erase progress reported 700 ms apart", NoFault(),
         [](devsim::V1FirmwareScript& s) {
             s.eraseProgressReplies = 3;
             s.eraseProgressIntervalMs = 700;
         },
         kPlainTiming, 100, 96, 1, 1, -1, 1, 1},
        // The link keeps an erase that reports progress; the upgrade's own wait ends it.
        {"an erase that reports progress and never ends", NoFault(),
         [](devsim::V1FirmwareScript& s) { s.eraseCompletes = false; }, kPlainTiming, 102, 15, 1, 1,
         0, 0, 0},
        {"a chunk refused four times goes through at the fifth", Refused(kSubSet, 194, 4), plain,
         kPlainTiming, 100, 96, 1, 1, -1, 1, 1},
        {"a chunk refused five times fails", Refused(kSubSet, 194, 5), plain, kPlainTiming, 102, 15,
         1, 1, 5, 0, 0},
        {"the MD5 check refused", Refused(kSubSet, 195), plain, kPlainTiming, 102, 59, 1, 1, -1, 1,
         0},
        {"two progress queries refused in a row", Refused(kSubSet, 196, 2), plain, kPlainTiming,
         102, 59, 1, 1, -1, 1, 2},
        {"two progress queries unanswered in a row", Silent(kSubSet, 196, 2), plain, kPlainTiming,
         102, 59, 1, 1, -1, 1, 2},
        {"the hub reports the whole upgrade failed", NoFault(),
         [](devsim::V1FirmwareScript& s) {
             s.overallStatus = 1;
             s.subStatus = 0;
             s.subPercent = 50;
         },
         kPlainTiming, 102, 77, 1, 1, -1, 1, 1},
        {"the hub reports an overall status of no meaning", NoFault(),
         [](devsim::V1FirmwareScript& s) {
             s.overallStatus = 7;
             s.subStatus = 0;
             s.subPercent = 50;
         },
         kPlainTiming, 102, 77, 1, 1, -1, 1, 1},
        {"a hub that never reports the end uses up its polls", NoFault(),
         [](devsim::V1FirmwareScript& s) {
             s.overallStatus = 0;
             s.subStatus = 0;
             s.subPercent = 50;
         },
         [](UpdateTiming& t) { t.subProgressPolls = kFewPolls; }, 102, 77, 1, 1, -1, 1, kFewPolls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        UpdateTiming timing = ShortTiming();
        c.timing(timing);
        MakeModule(timing);
        module->SetFirmware(DeviceType::kArkel, kArkel);
        module->SetFirmware(DeviceType::kFasta, kFasta);
        devsim::V1FirmwareScript script;
        c.script(script);
        hub->SetV1FirmwareScript(script);
        hub->AddFault(c.fault);
        int before[5];
        for (int id = 192; id <= 196; ++id) {
            before[id - 192] = hub->CommandCount(1, kSubSet, static_cast<uint8_t>(id));
        }
        const std::vector<Outcome> outcomes = Run(children, hub->Code());
        for (const Outcome& outcome : outcomes) {
            ExpectEnd(outcome, c.final, c.reached, *hub, hub->Code());
        }
        const int expected[5] = {c.enters, c.erases, c.data, c.md5s, c.queries};
        for (int id = 192; id <= 196; ++id) {
            const int sent =
                hub->CommandCount(1, kSubSet, static_cast<uint8_t>(id)) - before[id - 192];
            if (expected[id - 192] >= 0) {
                EXPECT_EQ(sent, expected[id - 192]) << id;
            }
        }
        hub->ClearFaults();
    }
}

TEST_F(UpdateFailuresTest, SensorsBehindAHubWhosePackageCannotBeWritten)
{
    const QStringList children = HubOfThreeSensors();
    devsim::SimDevice* hub = ConnectHubOfThree(200);
    ASSERT_NE(hub, nullptr);
    module->SetFirmware(DeviceType::kArkel, kArkel);
    module->SetFirmware(DeviceType::kFasta, kFasta);
    // The sub-sensor upgrade commands (enter, erase, data, MD5, progress), over either link.
    const auto upgradeCommands = [&] {
        int count = 0;
        for (int protocol = 0; protocol <= 1; ++protocol) {
            for (int id = 192; id <= 196; ++id) {
                count += hub->CommandCount(protocol, kSubSet, static_cast<uint8_t>(id));
            }
        }
        return count;
    };

    std::vector<Outcome> outcomes;
    {
        // The package's writes fail one page into the file, inside its second image.
        const FileSizeLimit limit(4096);
        outcomes = Run(children, hub->Code());
    }
    for (const Outcome& outcome : outcomes) {
        ExpectEnd(outcome, 102, 0, *hub, hub->Code());
    }
    EXPECT_EQ(upgradeCommands(), 0) << "nothing is sent of a package that was not written";
}
