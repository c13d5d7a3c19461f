#include "devices/device_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "devices/DeviceLidar.h"

TEST(DeviceStateTest, GuardedChangesFollowThePriorityTable)
{
    struct Case {
        const char* why;
        int32_t current;
        int32_t next;
        bool allowed;
    };
    const Case kCases[] = {
        {"normal to warning: equal priority", DeviceState::kNormal, DeviceState::kWarning, true},
        {"warning back to normal: equal priority", DeviceState::kWarning, DeviceState::kNormal,
         true},
        {"normal to error", DeviceState::kNormal, DeviceState::kError, true},
        {"error is not left for normal", DeviceState::kError, DeviceState::kNormal, false},
        {"firmware exception refuses a pushed error", DeviceState::kFirmwareException,
         DeviceState::kError, false},
        {"firmware exception refuses normal after an SDK connect", DeviceState::kFirmwareException,
         DeviceState::kNormal, false},
        {"upgrade over firmware exception", DeviceState::kFirmwareException,
         DeviceState::kUpgrading, true},
        {"upgrading refuses firmware exception", DeviceState::kUpgrading,
         DeviceState::kFirmwareException, false},
        {"heartbeat loss overrides an upgrade", DeviceState::kUpgrading,
         DeviceState::kHeartbeatLost, true},
        {"heartbeat lost refuses an upgrade", DeviceState::kHeartbeatLost, DeviceState::kUpgrading,
         false},
        {"heartbeat lost again", DeviceState::kHeartbeatLost, DeviceState::kHeartbeatLost, true},
        {"same state is a change", DeviceState::kError, DeviceState::kError, true},
        {"a state beyond the table never wins", DeviceState::kNormal, 6, false},
        {"a negative state never wins", DeviceState::kNormal, -1, false},
        {"a state beyond the table protects nothing", 9, DeviceState::kNormal, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(StateChangeAllowed(kDeviceStatePriorities, c.current, c.next), c.allowed);
    }
}

// The state is written by two threads: the GUI thread applies heartbeats and their loss, the
// upgrade's worker marks the device upgrading and, at the end, ready again. Each side here runs
// in a thread of its own, as close together as the scheduler lets them.
class DeviceStateThreadsTest : public ::testing::Test {
protected:
    static constexpr int kRounds = 3000;
    // Spins until done() holds; false after the limit.
    static bool SpinUntil(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    DeviceLidar lidar{QStringLiteral("QD3002000000111"), QStringLiteral("QD3002000000111"), 3};
};

TEST_F(DeviceStateThreadsTest, HeartbeatsNeverUndoUpgrading)
{
    // A heartbeat reply's data: work state normal, one byte, status code 0 (level normal).
    const uint8_t normal[] = {1, 0, 0, 0, 0, 0};
    std::atomic<bool> stop{false};
    std::atomic<int> beats{0};
    std::thread gui([&] {
        while (!stop.load()) {
            lidar.UpdateWorkStatus(normal, sizeof normal);
            ++beats;
        }
    });
    int wrong = 0;
    for (int round = 0; round < kRounds && wrong == 0; ++round) {
        lidar.SetUpgrading(true);
        // Two whole heartbeats after the change: any that read the state before it has ended.
        const int seen = beats.load();
        if (!SpinUntil([&] { return beats.load() >= seen + 2; })) {
            ADD_FAILURE() << "heartbeats stopped";
            break;
        }
        if (lidar.GetState() != DeviceState::kUpgrading) {
            ++wrong;
            ADD_FAILURE() << "round " << round << ": state " << lidar.GetState();
        }
        lidar.SetUpgrading(false);
    }
    stop = true;
    gui.join();
}

TEST_F(DeviceStateThreadsTest, TheEndOfAnUpgradeNeverUndoesAHeartbeatLoss)
{
    std::atomic<int> go{0};
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    std::thread gui([&] {
        for (int round = 1; round <= kRounds; ++round) {
            if (!SpinUntil([&] { return go.load() >= round || stop.load(); }) || stop.load()) {
                return;
            }
            QMetaObject::invokeMethod(&lidar, "MsgLostHeartBeatHandle", Qt::DirectConnection);
            done = round;
        }
    });
    for (int round = 1; round <= kRounds; ++round) {
        lidar.SetFirmwareState(DeviceState::kNormal);
        lidar.SetUpgrading(true);
        if (lidar.GetState() != DeviceState::kUpgrading) {
            ADD_FAILURE() << "round " << round << ": not upgrading";
            break;
        }
        go = round;
        lidar.SetUpgrading(false);
        if (!SpinUntil([&] { return done.load() >= round; })) {
            ADD_FAILURE() << "the heartbeat side stopped";
            break;
        }
        // In either order the loss stands: it overrides "upgrading", and the end keeps it.
        if (lidar.GetState() != DeviceState::kHeartbeatLost) {
            ADD_FAILURE() << "round " << round << ": state " << lidar.GetState();
            break;
        }
    }
    stop = true;
    gui.join();
}
