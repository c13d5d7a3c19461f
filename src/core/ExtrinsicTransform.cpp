/*
 * Turns a pose in degrees and metres into a rotation matrix, its inverse and a translation, each
 * 3×3 matrix stored row-major. Set builds the rotation from three axis rotations, inverts it by
 * cofactors and copies it into the rows that Apply reads. ApplyInverse undoes Apply using the
 * stored pose's position.
 */
#include "ExtrinsicTransform.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Row-major product out = a·b. out must be a different array from a and b, since it is written
// while they are still read.
void Multiply(const float a[9], const float b[9], float out[9])
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i * 3 + j] = a[i * 3 + 0] * b[0 * 3 + j] + a[i * 3 + 1] * b[1 * 3 + j] +
                             a[i * 3 + 2] * b[2 * 3 + j];
        }
    }
}

// Adjugate over determinant, the determinant expanded along the first column.
void Invert(const float m[9], float out[9])
{
    const float c00 = m[4] * m[8] - m[5] * m[7];
    const float c10 = -(m[1] * m[8] - m[2] * m[7]);
    const float c20 = m[1] * m[5] - m[2] * m[4];
    // For a rotation the determinant is 1 up to rounding, so the result is close to the transpose.
    const float det = m[0] * c00 + m[3] * c10 + m[6] * c20;
    const float c01 = -(m[3] * m[8] - m[5] * m[6]);
    const float c11 = m[0] * m[8] - m[2] * m[6];
    const float c21 = -(m[0] * m[5] - m[2] * m[3]);
    const float c02 = m[3] * m[7] - m[4] * m[6];
    const float c12 = -(m[0] * m[7] - m[1] * m[6]);
    const float c22 = m[0] * m[4] - m[1] * m[3];
    // Inverse = transpose of the cofactor matrix / det.
    const float adj[9] = {c00, c10, c20, c01, c11, c21, c02, c12, c22};
    for (int i = 0; i < 9; ++i) {
        out[i] = adj[i] / det;
    }
}

}  // namespace

ExtrinsicTransform::ExtrinsicTransform()
{
    std::memcpy(m_rotation, kIdentity, sizeof m_rotation);
    std::memcpy(m_inverse, kIdentity, sizeof m_inverse);
    std::memcpy(m_rows, kIdentity, sizeof m_rows);
    m_translation[0] = m_translation[1] = m_translation[2] = 0.0f;
}

void ExtrinsicTransform::Set(const ExtrinsicPose& pose)
{
    m_pose = pose;
    const float roll = (pose.roll / 180.0f) * kPi;
    const float pitch = (pose.pitch / 180.0f) * kPi;
    const float yaw = (pose.yaw / 180.0f) * kPi;
    const float cr = std::cos(roll), sr = std::sin(roll);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    const float rx[9] = {1, 0, 0, 0, cr, -sr, 0, sr, cr};
    const float ry[9] = {cp, 0, sp, 0, 1, 0, -sp, 0, cp};
    const float rz[9] = {cy, -sy, 0, sy, cy, 0, 0, 0, 1};
    float zy[9];
    Multiply(rz, ry, zy);
    // Rz·Ry·Rx applies roll first, then pitch, then yaw to a point. Example: yaw 90 with roll and
    // pitch 0 sends (1, 0, 0) to about (0, 1, 0).
    Multiply(zy, rx, m_rotation);
    Invert(m_rotation, m_inverse);
    std::memcpy(m_rows, m_rotation, sizeof m_rows);
    m_translation[0] = pose.x;
    m_translation[1] = pose.y;
    m_translation[2] = pose.z;
}

void ExtrinsicTransform::Reset()
{
    std::memcpy(m_rotation, kIdentity, sizeof m_rotation);
    std::memcpy(m_inverse, kIdentity, sizeof m_inverse);
}

Point3f ExtrinsicTransform::ApplyInverse(const Point3f& p) const
{
    // After Reset the inverse is the identity while m_pose stays, so only the position is
    // subtracted.
    const float dx = p.x - m_pose.x;
    const float dy = p.y - m_pose.y;
    const float dz = p.z - m_pose.z;
    return {m_inverse[0] * dx + m_inverse[1] * dy + m_inverse[2] * dz,
            m_inverse[3] * dx + m_inverse[4] * dy + m_inverse[5] * dz,
            m_inverse[6] * dx + m_inverse[7] * dy + m_inverse[8] * dz};
}
