/*
 * Tests the per-kind LidarObjOperator classes, which build a sensor's actors from a model registry
 * made by TriangleSets: a model body, one or more FOV groups, a text label, a drop line to the
 * ground and a ring on the ground. SetPose moves all of them. The tests compare the bodies with
 * ExtrinsicTransform and check where the label and markers land and how the drop line is split
 * into segments and textured as dashes. They also check that non-finite poses are ignored, which
 * actors the visibility switches touch, and that each kind loads only its own set, with its own
 * FOV scale.
 */
#include "lidar_visualizer/LidarObjOperator.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkMapper.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkTexture.h>

#include "core/ExtrinsicTransform.h"
#include "lidar_visualizer/LidarObjOperatorArkel.h"
#include "lidar_visualizer/LidarObjOperatorBrenno.h"
#include "lidar_visualizer/LidarObjOperatorCastra.h"
#include "lidar_visualizer/LidarObjOperatorDovra.h"
#include "lidar_visualizer/LidarObjOperatorElmet.h"
#include "lidar_visualizer/LidarObjOperatorFasta.h"
#include "model_set_fixture.h"

namespace {

using quend::test::TriangleSets;

// Collects the actors in traversal order; InitTraversal restarts the walk for each call.
std::vector<vtkActor*> Actors(vtkActorCollection* collection)
{
    std::vector<vtkActor*> actors;
    collection->InitTraversal();
    while (vtkActor* actor = collection->GetNextActor()) {
        actors.push_back(actor);
    }
    return actors;
}

// Every body of the operator: model, then each FOV group.
std::vector<vtkActor*> Bodies(const LidarObjOperator& op)
{
    // Model actors first, then groups 0 to fovGroupCount - 1; index 0 is the model body, and an
    // unloaded operator gives an empty list.
    std::vector<vtkActor*> bodies = Actors(op.GetModelActors());
    for (int group = 0; group < op.GetKind().fovGroupCount; ++group) {
        for (vtkActor* actor : Actors(op.GetFovActors(group))) {
            bodies.push_back(actor);
        }
    }
    return bodies;
}

// Applies the actor's whole matrix, with position, orientation and scale, to a point with w = 1 so
// that translation counts.
std::array<double, 3> Transform(vtkActor* actor, double x, double y, double z)
{
    const double in[4] = {x, y, z, 1.0};
    double out[4];
    actor->GetMatrix()->MultiplyPoint(in, out);
    return {out[0], out[1], out[2]};
}

// Null when the mapper has no input or the input is not poly data.
vtkPolyData* Geometry(vtkActor* actor)
{
    return vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
}

std::array<double, 3> PointOf(vtkPolyData* data, vtkIdType i)
{
    std::array<double, 3> p;
    data->GetPoint(i, p.data());
    return p;
}

class LidarObjOperatorTest : public ::testing::Test {
protected:
    // An Arkel loaded from triangle files.
    std::unique_ptr<LidarObjOperatorArkel> LoadedArkel(const char* name = "0TFDFG700601881")
    {
        // Each call replaces m_set, releasing the set made for any earlier operator.
        m_set = m_sets.MakeLikeShipped(0);
        auto op = std::make_unique<LidarObjOperatorArkel>(name);
        op->LoadFromModelSet(m_set.get());
        return op;
    }

    TriangleSets m_sets;
    std::unique_ptr<LidarObjModelRegistry> m_set;
};

// Angles in degrees, as the yaw 90 case shows, then position.
struct Pose {
    double roll, pitch, yaw, x, y, z;
};

TEST_F(LidarObjOperatorTest, BodiesFollowTheExtrinsicTransformAfterAnySequenceOfPoses)
{
    struct Case {
        const char* why;
        std::vector<Pose> poses;  // applied in turn; the last one counts
    };
    const Case kCases[] = {
        {"yaw 90 turns +X onto +Y", {{0, 0, 90, 0, 0, 0}}},
        {"roll 90 turns +Y onto +Z", {{90, 0, 0, 0, 0, 0}}},
        {"all three angles compose as Rz·Ry·Rx", {{30, 20, 10, 1, 2, 3}}},
        {"the same pose twice stays put", {{10, 20, 30, 1, 2, 3}, {10, 20, 30, 1, 2, 3}}},
        {"an earlier pose leaves no trace", {{45, -60, 170, -5, 4, 1}, {-10, 5, 80, 0.5, 0, -1}}},
        {"back to zero", {{30, 30, 30, 1, 1, 1}, {0, 0, 0, 0, 0, 0}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // A fresh operator per case keeps one case's poses out of the next.
        auto op = LoadedArkel();
        for (const Pose& p : c.poses) {
            op->SetPose(p.roll, p.pitch, p.yaw, p.x, p.y, p.z);
        }
        // Only the last pose should show, since each SetPose replaces the previous one rather than
        // composing with it.
        const Pose& last = c.poses.back();
        ExtrinsicTransform expected;
        expected.Set({float(last.roll), float(last.pitch), float(last.yaw), float(last.x),
                      float(last.y), float(last.z)});
        const std::vector<vtkActor*> bodies = Bodies(*op);
        ASSERT_EQ(bodies.size(), 2u);
        for (size_t b = 0; b < bodies.size(); ++b) {
            // File units are scaled before the pose: 0.001 for the model and 0.0004 for Arkel's
            // FOV, so the model point 1000,0,0 becomes 1,0,0, which yaw 90 sends to 0,1,0.
            const double scale = b == 0 ? 0.001 : 0.0004;
            for (const std::array<double, 3>& p :
                 {std::array<double, 3>{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}, {0, 0, 1000}}) {
                const Point3f want =
                    expected.Apply({float(p[0] * scale), float(p[1] * scale), float(p[2] * scale)});
                const std::array<double, 3> got = Transform(bodies[b], p[0], p[1], p[2]);
                EXPECT_NEAR(got[0], want.x, 1e-5) << b;
                EXPECT_NEAR(got[1], want.y, 1e-5) << b;
                EXPECT_NEAR(got[2], want.z, 1e-5) << b;
            }
        }
    }
    // The two named cases, read directly: yaw 90 puts the body's +X tip at (0, 1, 0).
    auto op = LoadedArkel();
    op->SetPose(0, 0, 90, 0, 0, 0);
    const std::array<double, 3> tip = Transform(Bodies(*op)[0], 1000, 0, 0);
    EXPECT_NEAR(tip[0], 0.0, 1e-9);
    EXPECT_NEAR(tip[1], 1.0, 1e-9);
    op->SetPose(90, 0, 0, 0, 0, 0);
    const std::array<double, 3> up = Transform(Bodies(*op)[0], 0, 1000, 0);
    EXPECT_NEAR(up[1], 0.0, 1e-9);
    EXPECT_NEAR(up[2], 1.0, 1e-9);
}

TEST_F(LidarObjOperatorTest, LabelMovesBesideTheSensorButNeverTurns)
{
    auto op = LoadedArkel();
    vtkActor* label = op->GetLabelActor();
    double before[3];
    label->GetOrientation(before);
    // Before any pose, the label is turned -90 degrees about Z, scaled 0.025 and coloured with red
    // 0.7.
    EXPECT_NEAR(before[2], -90.0, 1e-9);
    EXPECT_DOUBLE_EQ(label->GetScale()[0], 0.025);
    EXPECT_DOUBLE_EQ(label->GetProperty()->GetColor()[0], 0.7);

    op->SetPose(30, 30, 30, 1, 2, 3);
    const double* at = label->GetPosition();
    // The label sits 0.1 along +X from the pose position 1,2,3, whatever the angles.
    EXPECT_DOUBLE_EQ(at[0], 1.1);
    EXPECT_DOUBLE_EQ(at[1], 2.0);
    EXPECT_DOUBLE_EQ(at[2], 3.0);
    const double* after = label->GetOrientation();
    // After the 30,30,30 pose the orientation still equals the one taken before it.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(after[i], before[i], 1e-9) << i;
    }
    // The text runs along -Y with its tops toward +X: the file's +X lands on -Y.
    const std::array<double, 3> x = Transform(label, 1, 0, 0);
    EXPECT_NEAR(x[0] - at[0], 0.0, 1e-9);
    // The -90 turn sends file +X to -Y, and the 0.025 scale makes that offset -0.025.
    EXPECT_NEAR(x[1] - at[1], -0.025, 1e-9);
}

TEST_F(LidarObjOperatorTest, DropLineAndRingFollowHeightAndPosition)
{
    struct Case {
        const char* why;
        double z;
        int segments;
    };
    const Case kCases[] = {
        {"on the ground: a line of length zero, one segment", 0.0, 1},
        {"below one step", 0.01, 1},
        {"one metre up", 1.0, 40},
        {"one metre down", -1.0, 40},
        {"0.3 as a double falls just below 12 steps", 0.3, 11},
        {"0.3 as a pose float widened to double lies just above", double(0.3f), 12},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        auto op = LoadedArkel();
        op->SetPose(0, 0, 0, 1.5, -2.0, c.z);
        // Counts whole steps of 0.025 m of height, by absolute value, with at least one segment:
        // 0.01 m is under one step and gives 1, while 1 m or -1 m gives 40.
        EXPECT_EQ(LidarObjDropLineSegments(c.z), c.segments);

        vtkPolyData* line = Geometry(op->GetDropLineActor());
        ASSERT_NE(line, nullptr);
        // A line of n segments has n + 1 points.
        ASSERT_EQ(line->GetNumberOfPoints(), c.segments + 1);
        // The sources keep their points in single precision.
        const std::array<double, 3> bottom = PointOf(line, 0);
        const std::array<double, 3> top = PointOf(line, c.segments);
        for (int i = 0; i < 3; ++i) {
            // The points are stored at the pose position itself, from x,y,0 to x,y,z, so the actor
            // keeps X and Z positions of zero.
            EXPECT_NEAR(bottom[i], (std::array<double, 3>{1.5, -2.0, 0.0}[i]), 1e-7) << i;
            EXPECT_NEAR(top[i], (std::array<double, 3>{1.5, -2.0, c.z}[i]), 1e-7) << i;
        }
        const double* linePosition = op->GetDropLineActor()->GetPosition();
        EXPECT_EQ(linePosition[0], 0.0);
        EXPECT_EQ(linePosition[2], 0.0);

        vtkPolyData* ring = Geometry(op->GetGroundRingActor());
        ASSERT_NE(ring, nullptr);
        // Thirty segments of radius 0.03 closed on themselves: points 0 and 30 both sit at 0,-0.03
        // and point 15 is opposite at 0,+0.03, in local coordinates, while the actor moves to
        // x,y,0.
        ASSERT_EQ(ring->GetNumberOfPoints(), 31);
        const std::array<double, 3> first = PointOf(ring, 0);
        EXPECT_NEAR(first[0], 0.0, 1e-8);
        EXPECT_NEAR(first[1], -0.03, 1e-8);
        EXPECT_NEAR(first[2], 0.0, 1e-8);
        const std::array<double, 3> last = PointOf(ring, 30);
        EXPECT_NEAR(last[1], -0.03, 1e-8);
        const std::array<double, 3> half = PointOf(ring, 15);
        EXPECT_NEAR(half[1], 0.03, 1e-8);
        const double* ringPosition = op->GetGroundRingActor()->GetPosition();
        EXPECT_EQ(ringPosition[0], 1.5);
        EXPECT_EQ(ringPosition[1], -2.0);
        EXPECT_EQ(ringPosition[2], 0.0);

        // Half the dash strip per segment, on the points the mapper draws.
        for (vtkPolyData* data : {line, ring}) {
            vtkDataArray* coords = data->GetPointData()->GetTCoords();
            ASSERT_NE(coords, nullptr);
            ASSERT_EQ(coords->GetNumberOfTuples(), data->GetNumberOfPoints());
            ASSERT_EQ(coords->GetNumberOfComponents(), 1);
            for (vtkIdType i = 0; i < coords->GetNumberOfTuples(); ++i) {
                // Each segment spans half the 32-texel strip, so the coordinates pass 1 after two
                // segments and rely on the texture's repeat.
                EXPECT_EQ(coords->GetTuple1(i), 0.5 * double(i));
            }
        }
    }
}

TEST_F(LidarObjOperatorTest, DashTextureIsTheStipplePattern)
{
    auto op = LoadedArkel();
    op->SetPose(0, 0, 0, 0, 0, 1);
    for (vtkActor* actor : {op->GetDropLineActor(), op->GetGroundRingActor()}) {
        vtkTexture* texture = actor->GetTexture();
        ASSERT_NE(texture, nullptr);
        // No interpolation samples the nearest texel, giving hard dash edges, and repeat wraps
        // coordinates beyond 1.
        EXPECT_EQ(texture->GetInterpolate(), 0);
        EXPECT_EQ(texture->GetRepeat(), 1);
        auto* image = vtkImageData::SafeDownCast(texture->GetInput());
        ASSERT_NE(image, nullptr);
        int extent[6];
        image->GetExtent(extent);
        EXPECT_EQ(std::vector<int>(extent, extent + 6), (std::vector<int>{0, 31, 0, 0, 0, 0}));
        ASSERT_EQ(image->GetNumberOfScalarComponents(), 4);
        ASSERT_EQ(image->GetScalarType(), VTK_UNSIGNED_CHAR);
        const auto* texels = static_cast<const unsigned char*>(image->GetScalarPointer());
        // 0xCCCC, lowest bit first, two texels per bit: 4 clear, 4 set, and so on.
        for (int t = 0; t < 32; ++t) {
            SCOPED_TRACE(t);
            // Texel t is dashed when t/4 is odd: 0 to 3 clear, 4 to 7 set, 8 to 11 clear.
            const bool dash = (t / 4) % 2 == 1;
            EXPECT_EQ(texels[t * 4 + 0], 255);
            EXPECT_EQ(texels[t * 4 + 1], 255);
            EXPECT_EQ(texels[t * 4 + 2], 255);
            // Every texel is white; only alpha carries the pattern.
            EXPECT_EQ(texels[t * 4 + 3], dash ? 255 : 0);
        }
        EXPECT_DOUBLE_EQ(actor->GetProperty()->GetColor()[1], 0.7);
    }
    EXPECT_FLOAT_EQ(op->GetDropLineActor()->GetProperty()->GetLineWidth(), 0.3f);
    // The drop line is drawn thinner than the ring.
    EXPECT_FLOAT_EQ(op->GetGroundRingActor()->GetProperty()->GetLineWidth(), 1.0f);
}

TEST_F(LidarObjOperatorTest, DamagedPosesAreBoundedOrIgnored)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Heights are capped at 1000 m: 1e9 and -1e300 both give 40000 segments, while 999.99 m still
    // gives 39999.
    EXPECT_EQ(LidarObjDropLineSegments(1e9), 40000);
    EXPECT_EQ(LidarObjDropLineSegments(-1e300), 40000);
    EXPECT_EQ(LidarObjDropLineSegments(999.99), 39999);

    auto op = LoadedArkel();
    op->SetPose(0, 0, 0, 0, 0, 1e9);
    // A huge finite height is still drawn, capped at 40000 segments and so 40001 points.
    EXPECT_EQ(Geometry(op->GetDropLineActor())->GetNumberOfPoints(), 40001);

    op->SetPose(10, 20, 30, 1, 2, 3);
    vtkNew<vtkMatrix4x4> before;
    // DeepCopy takes the values, because GetMatrix hands back the actor's own matrix, which a
    // later pose would change in place.
    before->DeepCopy(Bodies(*op)[0]->GetMatrix());
    // Kept as a pointer; if the same pointer is seen later, the line was not rebuilt.
    vtkPolyData* lineBefore = Geometry(op->GetDropLineActor());
    struct Case {
        const char* why;
        Pose pose;
    };
    const Case kCases[] = {
        {"z not a number", {0, 0, 0, 0, 0, nan}},
        {"x infinite", {0, 0, 0, inf, 0, 0}},
        {"yaw not a number", {0, 0, nan, 0, 0, 0}},
        {"roll infinite", {-inf, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // A pose with any non-finite value is dropped whole: body matrix, drop line and label stay
        // as the 10,20,30,1,2,3 pose left them.
        op->SetPose(c.pose.roll, c.pose.pitch, c.pose.yaw, c.pose.x, c.pose.y, c.pose.z);
        vtkMatrix4x4* after = Bodies(*op)[0]->GetMatrix();
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(after->GetElement(i / 4, i % 4), before->GetElement(i / 4, i % 4)) << i;
        }
        EXPECT_EQ(Geometry(op->GetDropLineActor()), lineBefore);
        // 1.1 is the earlier x of 1 plus the label's 0.1 offset.
        EXPECT_DOUBLE_EQ(op->GetLabelActor()->GetPosition()[0], 1.1);
    }
}

TEST_F(LidarObjOperatorTest, MarkerSwitchLeavesTheLabelAndFovSwitchLeavesTheBody)
{
    auto op = LoadedArkel();
    op->SetPose(0, 0, 0, 0, 0, 1);
    op->SetMarkerVisible(false);
    // Hiding the markers hides the drop line and the ring but leaves the label.
    EXPECT_FALSE(op->GetDropLineActor()->GetVisibility());
    EXPECT_FALSE(op->GetGroundRingActor()->GetVisibility());
    EXPECT_TRUE(op->GetLabelActor()->GetVisibility());
    op->SetMarkerVisible(true);
    EXPECT_TRUE(op->GetDropLineActor()->GetVisibility());

    op->SetFovVisible(false);
    // Hiding the FOV leaves the model body shown.
    EXPECT_FALSE(Actors(op->GetFovActors(0)).front()->GetVisibility());
    EXPECT_TRUE(Actors(op->GetModelActors()).front()->GetVisibility());
}

TEST_F(LidarObjOperatorTest, EachKindTakesItsOwnSetWithItsFovScale)
{
    struct Case {
        std::unique_ptr<LidarObjOperator> op;
        int type;
        double fovScale;
    };
    // Kinds in set-type order, each with its FOV scale.
    Case cases[] = {
        {std::make_unique<LidarObjOperatorArkel>("a"), 0, 0.0004},
        {std::make_unique<LidarObjOperatorCastra>("c"), 1, 0.0004},
        {std::make_unique<LidarObjOperatorFasta>("f"), 2, 0.0008},
        {std::make_unique<LidarObjOperatorElmet>("e"), 3, 0.0006},
        {std::make_unique<LidarObjOperatorBrenno>("b"), 4, 0.03},
        {std::make_unique<LidarObjOperatorDovra>("d"), 5, 0.005},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A set of the next type is not this kind's: nothing loads.
        auto foreign = m_sets.MakeLikeShipped((c.type + 1) % 6);
        c.op->LoadFromModelSet(foreign.get());
        EXPECT_TRUE(Bodies(*c.op).empty());

        auto own = m_sets.MakeLikeShipped(c.type);
        c.op->LoadFromModelSet(own.get());
        const std::vector<vtkActor*> models = Actors(c.op->GetModelActors());
        ASSERT_EQ(models.size(), 1u);
        // A triangle set gives one model actor, at scale 0.001 and full opacity; FOV actors below
        // are drawn at opacity 0.2.
        EXPECT_DOUBLE_EQ(models[0]->GetScale()[0], 0.001);
        EXPECT_DOUBLE_EQ(models[0]->GetProperty()->GetOpacity(), 1.0);
        const std::vector<vtkActor*> bodies = Bodies(*c.op);
        // Castra has the model and three FOV groups, four bodies in all; every other kind has two.
        ASSERT_EQ(bodies.size(), c.type == 1 ? 4u : 2u);
        for (size_t i = 1; i < bodies.size(); ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_DOUBLE_EQ(bodies[i]->GetScale()[axis], c.fovScale);
            }
            EXPECT_DOUBLE_EQ(bodies[i]->GetProperty()->GetOpacity(), 0.2);
        }
    }
}

TEST_F(LidarObjOperatorTest, BrennoFovIs75TimesArkelsFromFilesOfOneSize)
{
    auto arkelSet = m_sets.MakeLikeShipped(0);
    auto brennoSet = m_sets.MakeLikeShipped(4);
    LidarObjOperatorArkel arkel("a");
    LidarObjOperatorBrenno brenno("b");
    arkel.LoadFromModelSet(arkelSet.get());
    brenno.LoadFromModelSet(brennoSet.get());
    const double arkelWidth = Actors(arkel.GetFovActors(0)).front()->GetLength();
    const double brennoWidth = Actors(brenno.GetFovActors(0)).front()->GetLength();
    // GetLength is the diagonal of the actor's bounds, so with files of one size the ratio equals
    // the scales' ratio, 0.03 / 0.0004 = 75.
    EXPECT_NEAR(brennoWidth / arkelWidth, 75.0, 1e-9);
}

TEST_F(LidarObjOperatorTest, CastraActsOnItsThreeFovGroupsTogether)
{
    auto set = m_sets.MakeLikeShipped(1);
    LidarObjOperatorCastra castra("1LVDG123456780X");
    castra.LoadFromModelSet(set.get());
    ASSERT_EQ(castra.GetKind().fovGroupCount, 3);
    // Shown, hidden, shown again: all three groups follow each call together.
    for (bool visible : {true, false, true}) {
        castra.SetFovVisible(visible);
        for (int group = 0; group < 3; ++group) {
            ASSERT_EQ(Actors(castra.GetFovActors(group)).size(), 1u);
            EXPECT_EQ(Actors(castra.GetFovActors(group)).front()->GetVisibility(), visible)
                << group;
        }
    }
    castra.SetPose(10, 20, 30, 1, 2, 3);
    const std::vector<vtkActor*> bodies = Bodies(castra);
    for (vtkActor* body : bodies) {
        // After one pose every body shares the position 1,2,3 and the first body's orientation.
        const double* at = body->GetPosition();
        EXPECT_EQ(std::vector<double>(at, at + 3), (std::vector<double>{1, 2, 3}));
        const double* angles = body->GetOrientation();
        const double* first = bodies.front()->GetOrientation();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(angles[i], first[i], 1e-9);
        }
    }

    // A set lacking one of the three keys leaves just that group empty.
    auto partial = m_sets.Make(1, {"model", "fov_left", "fov_right"});
    LidarObjOperatorCastra lacking("1LVDG999999990X");
    lacking.LoadFromModelSet(partial.get());
    EXPECT_EQ(Actors(lacking.GetFovActors(0)).size(), 1u);
    // The missing fov_middle empties group 1 alone, so the groups run left, middle, right.
    EXPECT_EQ(Actors(lacking.GetFovActors(1)).size(), 0u);
    EXPECT_EQ(Actors(lacking.GetFovActors(2)).size(), 1u);
}

}  // namespace
