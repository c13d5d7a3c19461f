#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The state of a connected device, a plain int wherever it travels, and the priority rule
// that decides which state change may override which.
namespace DeviceState {
constexpr int32_t kNormal = 0;
constexpr int32_t kWarning = 1;  // the status code reports a warning
constexpr int32_t kError = 2;    // the device pushed an exception status
// No application firmware runs, or the device is linked over the first generation only.
constexpr int32_t kFirmwareException = 3;
constexpr int32_t kUpgrading = 4;
constexpr int32_t kHeartbeatLost = 5;
constexpr int32_t kCount = 6;
}  // namespace DeviceState

// Indexed by state.
using DeviceStatePriorities = std::array<int32_t, DeviceState::kCount>;
constexpr DeviceStatePriorities kDeviceStatePriorities{{0, 0, 1, 2, 3, 4}};

// A guarded change from current to next takes place only when next's priority is at least
// current's. A state outside the table never wins and is never protected by it.
constexpr bool StateChangeAllowed(const DeviceStatePriorities& priorities, int32_t current,
                                  int32_t next)
{
    if (next < 0 || next >= DeviceState::kCount) {
        return false;
    }
    if (current < 0 || current >= DeviceState::kCount) {
        return true;
    }
    return priorities[static_cast<size_t>(next)] >= priorities[static_cast<size_t>(current)];
}
