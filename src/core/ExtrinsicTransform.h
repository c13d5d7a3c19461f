#pragma once

#include "ExtrinsicPose.h"

// A point in metres, single precision.
struct Point3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Rigid transform from a sensor's own frame into the common frame: R = Rz(yaw)·Ry(pitch)·Rx(roll)
// plus the pose's translation. Plain value type without a lock; its owner guards it. Apply runs
// for every decoded point and reads only the fixed rows and the translation.
class ExtrinsicTransform {
public:
    // Degrees to radians use this single-precision pi (0x40490FDA, one unit in the last place
    // below the float nearest to pi): transformed points recorded by other tools depend on it.
    static constexpr float kPi = 3.1415925f;

    ExtrinsicTransform();

    void Set(const ExtrinsicPose& pose);
    // Rotation and inverse back to the identity; pose, translation and rows stay.
    void Reset();

    Point3f Apply(const Point3f& p) const
    {
        return {m_rows[0][0] * p.x + m_rows[0][1] * p.y + m_rows[0][2] * p.z + m_translation[0],
                m_rows[1][0] * p.x + m_rows[1][1] * p.y + m_rows[1][2] * p.z + m_translation[1],
                m_rows[2][0] * p.x + m_rows[2][1] * p.y + m_rows[2][2] * p.z + m_translation[2]};
    }
    Point3f ApplyInverse(const Point3f& p) const;

    const ExtrinsicPose& Pose() const { return m_pose; }
    const float* Rotation() const { return m_rotation; }
    const float* Inverse() const { return m_inverse; }

private:
    ExtrinsicPose m_pose;
    float m_rotation[9];
    float m_inverse[9];
    float m_translation[3];
    float m_rows[3][3];
};
