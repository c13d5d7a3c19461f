/*
 * Checks that ExtrinsicTransform turns a pose of three angles in degrees and three offsets into a
 * rotation followed by a translation, applied to points in that order, and that ApplyInverse
 * undoes Apply. The table test fixes the axis conventions and the order in which the angles
 * combine. Reset is shown to clear the rotation while keeping the pose.
 */
#include "core/ExtrinsicTransform.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ExtrinsicTransform, PiIsTheStoredSinglePrecisionConstant)
{
    uint32_t bits;
    const float pi = ExtrinsicTransform::kPi;
    // Comparing raw bits rather than floats pins the exact constant, since a nearby value would
    // pass any tolerance check.
    std::memcpy(&bits, &pi, sizeof bits);
    EXPECT_EQ(bits, 0x40490FDAu);
}

TEST(ExtrinsicTransform, MapsPointsAsThePoseSays)
{
    struct Case {
        const char* why;
        ExtrinsicPose pose;
        Point3f in;
        Point3f want;
        float tolerance;
    };
    // Pose fields are roll, pitch and yaw in degrees, then the x, y and z offsets. In the yaw case
    // x comes out tiny but not zero, because the cosine of a quarter turn built from a rounded pi
    // is not exactly zero, and the 1e-9 tolerance holds that residue. With roll 90 then yaw 90, y
    // is first turned to z and yaw leaves it there, while x is turned only by yaw, to y.
    const Case kCases[] = {
        {"zero pose is the identity", {}, {1.5f, -2.f, 3.f}, {1.5f, -2.f, 3.f}, 0.f},
        {"yaw 90 uses the stored pi", {0, 0, 90, 0, 0, 0}, {1, 0, 0}, {7.55e-8f, 1, 0}, 1e-9f},
        {"roll 90 turns y into z", {90, 0, 0, 0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1e-6f},
        {"pitch 90 turns z into x", {0, 90, 0, 0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1e-6f},
        {"roll before yaw: y", {90, 0, 90, 0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1e-6f},
        {"roll before yaw: x", {90, 0, 90, 0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1e-6f},
        {"translation only", {0, 0, 0, 1, 2, 3}, {1, 1, 1}, {2, 3, 4}, 0.f},
        {"rotation then translation", {0, 0, 90, 10, 0, 0}, {1, 0, 0}, {10, 1, 0}, 1e-6f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        ExtrinsicTransform t;
        t.Set(c.pose);
        const Point3f out = t.Apply(c.in);
        EXPECT_NEAR(out.x, c.want.x, c.tolerance);
        EXPECT_NEAR(out.y, c.want.y, c.tolerance);
        EXPECT_NEAR(out.z, c.want.z, c.tolerance);
    }
}

TEST(ExtrinsicTransform, InverseUndoesApply)
{
    ExtrinsicTransform t;
    // Angles on all three axes with nonzero offsets, so a wrong order of undoing rotation and
    // translation would show.
    t.Set({12.5f, -33.f, 171.f, 1.25f, -4.f, 0.75f});
    const Point3f points[] = {{0, 0, 0}, {1, 2, 3}, {-50.f, 12.f, 0.5f}};
    for (const Point3f& p : points) {
        const Point3f back = t.ApplyInverse(t.Apply(p));
        // 1e-4 allows for float rounding over a round trip with coordinates up to 50.
        EXPECT_NEAR(back.x, p.x, 1e-4f);
        EXPECT_NEAR(back.y, p.y, 1e-4f);
        EXPECT_NEAR(back.z, p.z, 1e-4f);
    }
    // Reset puts the rotation back to identity, checked on its first two stored entries, and
    // leaves the stored pose untouched.
    t.Reset();
    const float* r = t.Rotation();
    EXPECT_EQ(r[0], 1.f);
    EXPECT_EQ(r[1], 0.f);
    EXPECT_EQ(t.Pose().yaw, 171.f) << "reset keeps the pose";
}

}  // namespace
