#pragma once

#include <cstdint>

#include "core/ExtrinsicPose.h"

// What a hub keeps about one sensor behind it; a plain value, handed out as copies.
struct HubSubLidarInfo {
    char code[16] = {};   // broadcast code, at most 15 characters, zero-terminated
    int32_t slot = 0;     // 1..9
    int32_t lidarId = 0;  // 1..3 within the slot
    uint8_t firmware[4] = {};
    int32_t rainFog = 0;  // 0 off
    int32_t deviceType = 0;
    int32_t workState = 0;
    ExtrinsicPose pose;
    uint32_t statusCode = 0;  // bits 30-31: 0 normal, 1 warning, 2 or 3 error
    int32_t state = 0;        // DeviceState
    uint8_t fan = 0;
    uint8_t returnMode = 0;
    uint8_t imuRate = 0;
    uint8_t highSensitivity = 0;  // configuration key 1
    uint8_t scanPattern = 0;      // configuration key 2
};
