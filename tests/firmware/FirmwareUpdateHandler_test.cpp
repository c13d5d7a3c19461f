/*
 * Drives the sensor, SDK sensor and hub firmware update handlers against scripted taskers from a
 * ScriptedFactory, which record each state machine's firmware paths, starts, sleeps and
 * destruction. Start is handled on the handler's worker thread, so checks wait with QTRY macros or
 * Settle. The tests cover which codes start a handler, that a busy handler ignores new starts and
 * firmware, how progress is reported per code, and that deleting a handler aborts and destroys its
 * state machines.
 */
#include "firmware/FirmwareUpdateHandler.h"

#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>
#include <QTest>

#include "firmware/FirmwareUpdateHandlerHub.h"
#include "firmware/FirmwareUpdateHandlerLidar.h"
#include "firmware/FirmwareUpdateHandlerSdkLidar.h"
#include "scripted_taskers.h"

namespace {

using Progress = QMap<QString, int>;

// Lets the handler's queued start reach its worker thread and the state machine react.
void Settle()
{
    QTest::qWait(50);
}

}  // namespace

TEST(FirmwareUpdateHandlerTest, SensorHandlersStartOnceForTheirOwnCode)
{
    ScriptedFactory factory;
    auto v1 = std::make_unique<FirmwareUpdateHandlerLidar>("ARK1", factory);
    auto sdk = std::make_unique<FirmwareUpdateHandlerSdkLidar>("GOR1", factory);
    v1->SetFirmware({{1, "/a.bin"}, {7, "/g.bin"}});
    EXPECT_EQ(factory.Script("ARK1")->paths.value(1), QString("/a.bin"));

    // The duplicate and the lower-case spelling add no start, because codes are matched exactly
    // against the handler's own.
    v1->Start({"ARK1", "ARK1", "ark1", "GOR2"});
    sdk->Start({"ARK1", "GOR2"});
    QTRY_COMPARE(factory.Script("ARK1")->starts.load(), 1);
    Settle();
    EXPECT_EQ(factory.Script("ARK1")->starts.load(), 1) << "listed twice, started once";
    EXPECT_EQ(factory.Script("GOR1")->starts.load(), 0) << "codes match exactly";

    // At progress 42 the handler is busy, so the Start and SetFirmware below are ignored.
    factory.taskers["ARK1"]->Report(42);
    v1->Start({"ARK1"});
    v1->SetFirmware({{1, "/other.bin"}});
    Settle();
    EXPECT_EQ(factory.Script("ARK1")->starts.load(), 1) << "no restart while busy";
    EXPECT_EQ(factory.Script("ARK1")->paths.value(1), QString("/a.bin")) << "inputs kept";
    Progress progress{{"stale", 1}};
    // GetProgress replaces the whole map, dropping the stale entry, and reports under the
    // handler's code.
    v1->GetProgress(progress);
    EXPECT_EQ(progress, (Progress{{"ARK1", 42}}));

    factory.taskers["ARK1"]->Report(100);
    v1->GetProgress(progress);
    EXPECT_EQ(progress, (Progress{{"ARK1", 100}})) << "the final code stays until a new start";
    // Once the tasker has reported 100, a new Start is accepted and runs the state machine a
    // second time.
    v1->Start({"ARK1"});
    QTRY_COMPARE(factory.Script("ARK1")->starts.load(), 2);
}

TEST(FirmwareUpdateHandlerTest, HubHandlerUpgradesTheHubOrItsChildren)
{
    ScriptedFactory factory;
    // The hub handler holds two scripted taskers, HUB1 for the hub itself and HUB1/sub for the
    // children listed here. SetFirmware hands both of them the same two paths.
    factory.behindHub["HUB1"] = QStringList{"C1", "C2", "C3"};
    auto hub = std::make_unique<FirmwareUpdateHandlerHub>("HUB1", factory);
    const auto hubScript = factory.Script("HUB1");
    const auto subScript = factory.Script("HUB1/sub");
    hub->SetFirmware({{0, "/h.bin"}, {1, "/a.bin"}});
    EXPECT_EQ(hubScript->paths.size(), 2);
    EXPECT_EQ(subScript->paths.size(), 2);

    Progress progress;
    hub->Start({"OTHER", "GOR1"});
    Settle();
    hub->GetProgress(progress);
    EXPECT_TRUE(progress.isEmpty()) << "child mode with no child of this hub";
    EXPECT_EQ(hubScript->starts.load() + subScript->starts.load(), 0);

    // Listed children of this hub start the children's tasker once, and every listed child shares
    // its progress; codes not behind the hub are ignored.
    hub->Start({"C3", "OTHER", "C1"});
    QTRY_COMPARE(subScript->starts.load(), 1);
    hub->GetProgress(progress);
    EXPECT_EQ(progress, (Progress{{"C1", 0}, {"C3", 0}})) << "one entry per listed child";
    factory.taskers["HUB1/sub"]->Report(37);
    hub->GetProgress(progress);
    EXPECT_EQ(progress, (Progress{{"C1", 37}, {"C3", 37}}));
    EXPECT_EQ(hubScript->starts.load(), 0);

    // With the hub's own code listed, the hub tasker runs rather than the children's, even with a
    // child listed beside it. The children's tasker is not started again.
    hub->Start({"C2", "HUB1"});
    QTRY_COMPARE(hubScript->starts.load(), 1);
    hub->GetProgress(progress);
    EXPECT_EQ(progress, (Progress{{"HUB1", 0}})) << "its own code upgrades the hub itself";
    EXPECT_EQ(subScript->starts.load(), 1);
}

TEST(FirmwareUpdateHandlerTest, DeletionEndsTheThreadAndItsStateMachines)
{
    ScriptedFactory factory;
    auto idle = std::make_unique<FirmwareUpdateHandlerHub>("HUB1", factory);
    // Destroying an idle handler ends both taskers, possibly after the handler itself is gone,
    // hence the polling check.
    idle.reset();
    QTRY_VERIFY(factory.Script("HUB1")->destroyed.load() &&
                factory.Script("HUB1/sub")->destroyed.load());

    // A state machine deep in a wait far longer than any test: the handler's abort ends it.
    auto busy = std::make_unique<FirmwareUpdateHandlerLidar>("ARK1", factory);
    const auto script = factory.Script("ARK1");
    script->sleepMs = 10 * 60 * 1000;
    busy->Start({"ARK1"});
    QTRY_VERIFY(script->sleeping.load());
    // The abort flag is already set when reset returns, so deleting the handler ends the wait
    // before deletion finishes.
    busy.reset();
    EXPECT_TRUE(script->sleepAborted.load()) << "the wait ended by the abort, not by its time";
    QTRY_VERIFY(script->destroyed.load());
    // Delivers pending deferred deletions so objects scheduled with deleteLater are destroyed
    // before the test ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
