#pragma once

#include <cstdint>

// What an upgrade row shows of its device.
enum class UpdateFirmwareState : int32_t {
    Upgrading = 0,
    FailedReconnect = 1,
    FailedRetry = 2,
    SucceededNotReconnected = 3,
    Succeeded = 4,
};

// The upgrade module's record of one device in the current upgrade.
struct UpdateFirmwareProgress {
    int progress = 0;  // 0 to 99 while running, then the state machine's final code
    UpdateFirmwareState state = UpdateFirmwareState::Upgrading;
};

// 0 to 99 (the percent taken unsigned, so every negative one fails) is still running; 100, 101
// and 102 are the final codes of their own; any other value failed without a reconnect.
inline UpdateFirmwareState StateForPercent(int percent)
{
    if (static_cast<uint32_t>(percent) <= 99) {
        return UpdateFirmwareState::Upgrading;
    }
    switch (percent) {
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
