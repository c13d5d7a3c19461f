#pragma once

// Where a sensor sits and how it is turned in the common frame: roll, pitch, yaw in degrees
// (about x, y, z), then x, y, z in metres. 24 bytes, copied by value. Devices exchange x, y, z
// as signed 32-bit millimetres.
struct ExtrinsicPose {
    float roll = 0.0f;
    float pitch = 0.0f;
    float yaw = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
static_assert(sizeof(ExtrinsicPose) == 24, "six 32-bit floats");

inline bool operator==(const ExtrinsicPose& a, const ExtrinsicPose& b)
{
    return a.roll == b.roll && a.pitch == b.pitch && a.yaw == b.yaw && a.x == b.x && a.y == b.y &&
           a.z == b.z;
}

inline bool operator!=(const ExtrinsicPose& a, const ExtrinsicPose& b)
{
    return !(a == b);
}
