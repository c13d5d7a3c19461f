/*
 * Tests UpdateFirmwareModule against scripted taskers from ScriptedFactory, with no devices
 * involved. The factory's code-to-type map and its behindHub lists decide which handlers
 * RefreshHandlers builds. Each test drives an upgrade by calling Report on a tasker, then reads
 * the outcome through GetState and IsPolling. The cases cover the percent-to-state mapping,
 * handler lifetime across refreshes, how records survive a second Start, restarts, empty lists,
 * codes no handler serves, and sensors behind a hub that share one tasker. Reports are picked up
 * only on poll ticks every kPollMs, so checks after a Report wait with QTRY_ macros.
 */
#include "firmware/UpdateFirmwareModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include <QTest>

#include "scripted_taskers.h"

namespace {

// Poll period of the module. Fixed waits below are multiples of it, so a poll that wrongly acts
// has several ticks to show up.
constexpr int kPollMs = 20;

class UpdateFirmwareModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = std::make_shared<ScriptedFactory>();
        // Each code is mapped to a device type; HUB1 is type 0.
        factory->devices = {{"ARK1", 1}, {"FAS1", 2}, {"GOR1", 7},
                            {"HUB1", 0}, {"HES1", 5}, {"IVR1", 4}};
        // C1 and C2 sit behind HUB1, and the tests below see them served by the tasker keyed
        // "HUB1/sub".
        factory->behindHub["HUB1"] = QStringList{"C1", "C2"};
        module = std::make_unique<UpdateFirmwareModule>(kPollMs, factory);
        // Builds the handlers from the map before any test runs.
        module->RefreshHandlers();
    }

    ScriptedTasker* Tasker(const QString& key) { return factory->taskers.at(key); }
    // Starts and destroyed are atomics, read from the test thread while the taskers run on a
    // worker thread.
    int Starts(const QString& key) { return factory->Script(key)->starts.load(); }
    UpdateFirmwareState State(const QString& code) { return module->GetState(code).state; }
    int Percent(const QString& code) { return module->GetState(code).progress; }

    std::shared_ptr<ScriptedFactory> factory;
    std::unique_ptr<UpdateFirmwareModule> module;
};

}  // namespace

// Percents 0 to 99 mean Upgrading and 100 means Succeeded, while 101, 102 and 103 each select
// their own end state. The negative cases show where values below zero land.
TEST(UpdateFirmwareStateTest, PercentToState)
{
    struct Case {
        int percent;
        UpdateFirmwareState want;
    };
    const Case kCases[] = {
        {0, UpdateFirmwareState::Upgrading},
        {99, UpdateFirmwareState::Upgrading},
        {100, UpdateFirmwareState::Succeeded},
        {101, UpdateFirmwareState::SucceededNotReconnected},
        {102, UpdateFirmwareState::FailedRetry},
        {103, UpdateFirmwareState::FailedReconnect},
        {-1, UpdateFirmwareState::FailedReconnect},  // negative: huge when taken unsigned
        {-2, UpdateFirmwareState::FailedReconnect},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(StateForPercent(c.percent), c.want);
    }
}

TEST_F(UpdateFirmwareModuleTest, KeepsOneHandlerPerUpgradableConnectedDevice)
{
    // IVR1 (type 4) and HES1 (type 5) are left out, and the codes come back sorted.
    EXPECT_EQ(module->GetHandlerCodes(), (QStringList{"ARK1", "FAS1", "GOR1", "HUB1"}))
        << "types 4 and 5 have no handler";
    ScriptedTasker* kept = Tasker("ARK1");

    // After this refresh the list is again sorted, with BRE1 and ELM1 added and FAS1 and HUB1
    // gone.
    factory->devices.remove("FAS1");
    factory->devices.remove("HUB1");
    factory->devices.insert("ELM1", 3);
    factory->devices.insert("BRE1", 6);
    module->RefreshHandlers();
    EXPECT_EQ(module->GetHandlerCodes(), (QStringList{"ARK1", "BRE1", "ELM1", "GOR1"}));
    EXPECT_EQ(Tasker("ARK1"), kept) << "a handler stays while its device does";
    // Dropped handlers may be destroyed after RefreshHandlers returns, hence the wait. The hub's
    // sub-tasker goes together with the hub's handler.
    QTRY_VERIFY(factory->Script("FAS1")->destroyed.load() &&
                factory->Script("HUB1")->destroyed.load() &&
                factory->Script("HUB1/sub")->destroyed.load());
}

TEST_F(UpdateFirmwareModuleTest, RecordsFollowTheHandlersUntilEveryUpgradeEnded)
{
    module->SetFirmware(1, "/first.bin");
    // The second SetFirmware for type 1 replaces the first one, as the path the ARK1 run received
    // shows.
    module->SetFirmware(1, "/arkel.bin");
    module->Start({"ARK1", "GOR1"});
    QTRY_VERIFY(Starts("ARK1") == 1 && Starts("GOR1") == 1);
    EXPECT_EQ(factory->Script("ARK1")->paths.value(1), QString("/arkel.bin"));
    EXPECT_TRUE(module->IsPolling());

    Tasker("ARK1")->Report(55);
    QTRY_COMPARE(Percent("ARK1"), 55);
    EXPECT_EQ(State("ARK1"), UpdateFirmwareState::Upgrading);
    // -2 ends GOR1 as FailedReconnect, while ARK1 keeps the poll alive.
    Tasker("GOR1")->Report(-2);
    QTRY_COMPARE(State("GOR1"), UpdateFirmwareState::FailedReconnect);
    EXPECT_TRUE(module->IsPolling()) << "one device still upgrades";

    // A second start keeps the running upgrade's record and does not restart it; the ended
    // one starts anew, and an unlisted record goes.
    module->Start({"ARK1", "FAS1"});
    EXPECT_EQ(Percent("ARK1"), 55);
    QTRY_COMPARE(Starts("FAS1"), 1);
    // Three poll periods give a wrong restart of ARK1 time to be counted.
    QTest::qWait(3 * kPollMs);
    EXPECT_EQ(Starts("ARK1"), 1);
    EXPECT_EQ(Percent("FAS1"), 0);

    Tasker("ARK1")->Report(100);
    Tasker("FAS1")->Report(101);
    QTRY_VERIFY(!module->IsPolling());
    EXPECT_EQ(State("ARK1"), UpdateFirmwareState::Succeeded);
    EXPECT_EQ(State("FAS1"), UpdateFirmwareState::SucceededNotReconnected);
    // GetState on a code without a record yields progress 0 and state Upgrading.
    const UpdateFirmwareProgress fresh = module->GetState("GOR1");
    EXPECT_EQ(fresh.progress, 0) << "GOR1 was not listed again: its record is new";
    EXPECT_EQ(fresh.state, UpdateFirmwareState::Upgrading);
}

TEST_F(UpdateFirmwareModuleTest, ARestartIsNotEndedByThePercentOfTheLastRun)
{
    module->Start({"ARK1"});
    QTRY_COMPARE(Starts("ARK1"), 1);
    Tasker("ARK1")->Report(102);
    QTRY_VERIFY(!module->IsPolling());
    EXPECT_EQ(State("ARK1"), UpdateFirmwareState::FailedRetry);

    // The worker thread is held, so that the next start waits in its queue while the module
    // polls: the last run's 102 must not end the new one.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> holding{false};
    // This queued lambda blocks the tasker's thread until release is set. The new Start's work
    // therefore queues behind it.
    QMetaObject::invokeMethod(
        Tasker("ARK1"),
        [released, &holding] {
            holding = true;
            released.wait();
        },
        Qt::QueuedConnection);
    QTRY_VERIFY(holding.load());
    module->Start({"ARK1"});
    // For five poll ticks the new run cannot begin. The state must stay Upgrading, so the 102 left
    // from the last run is not read as the new run's end.
    QTest::qWait(5 * kPollMs);
    EXPECT_EQ(State("ARK1"), UpdateFirmwareState::Upgrading);
    EXPECT_TRUE(module->IsPolling());
    release.set_value();

    // Once released, the second run starts and reports normally from 37 up to 100.
    QTRY_COMPARE(Starts("ARK1"), 2);
    Tasker("ARK1")->Report(37);
    QTRY_COMPARE(Percent("ARK1"), 37);
    Tasker("ARK1")->Report(100);
    QTRY_COMPARE(State("ARK1"), UpdateFirmwareState::Succeeded);
}

TEST_F(UpdateFirmwareModuleTest, AnEmptyListStopsThePollAtItsFirstTick)
{
    // Even an empty list starts the poll; its first tick finds nothing running and stops it.
    module->Start({});
    EXPECT_TRUE(module->IsPolling());
    QTRY_VERIFY(!module->IsPolling());
}

TEST_F(UpdateFirmwareModuleTest, CodesNoHandlerServesFailAtOnce)
{
    // A sensor of a type without handler, a hub without one, a sensor behind a hub that is not
    // connected or not of type 0, and a child listed with its own hub (the hub goes first).
    module->Start({"HES1", "IVR1", "GONE", "C1", "HUB1"});
    for (const char* code : {"HES1", "IVR1", "GONE", "C1"}) {
        SCOPED_TRACE(code);
        // Codes no handler serves get 102 and FailedRetry right inside Start, before any poll
        // tick.
        EXPECT_EQ(Percent(code), 102);
        EXPECT_EQ(State(code), UpdateFirmwareState::FailedRetry);
    }
    EXPECT_EQ(State("HUB1"), UpdateFirmwareState::Upgrading);
    QTRY_COMPARE(Starts("HUB1"), 1);
    Tasker("HUB1")->Report(-1);
    QTRY_VERIFY(!module->IsPolling());
    EXPECT_EQ(State("HUB1"), UpdateFirmwareState::FailedReconnect) << "-1: the hub failed";
    // Because HUB1 itself was listed, C1 failed at once and the sub-tasker never started.
    EXPECT_EQ(Starts("HUB1/sub"), 0);
}

TEST_F(UpdateFirmwareModuleTest, SensorsBehindAHubReportOnePercentEach)
{
    // C2 and C1 are both served by the one hub sub-tasker, while the unknown X9 fails at once.
    module->Start({"C2", "C1", "X9"});
    QTRY_COMPARE(Starts("HUB1/sub"), 1);
    EXPECT_EQ(State("X9"), UpdateFirmwareState::FailedRetry);
    Tasker("HUB1/sub")->Report(60);
    // One percent reported by the sub-tasker is written to the record of every child it serves.
    QTRY_VERIFY(Percent("C1") == 60 && Percent("C2") == 60);
    Tasker("HUB1/sub")->Report(100);
    QTRY_VERIFY(!module->IsPolling());
    EXPECT_EQ(State("C1"), UpdateFirmwareState::Succeeded);
    EXPECT_EQ(State("C2"), UpdateFirmwareState::Succeeded);
    // Upgrading sensors behind the hub never starts the hub's own tasker.
    EXPECT_EQ(Starts("HUB1"), 0);
}
