#include "devices/device_state.h"

#include <gtest/gtest.h>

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
