/*
 * Checks BuildGroundGridLayout, which turns GroundGridSettings into ring radii, square offsets, an
 * extent and a count of shown labels, and CheckedGridSettings, which keeps settings within limits.
 * Rings and Squares fill the settings for grid types 1 and 2. The expected rings step by 100 m /
 * divisionsBelow100 up to 100 m, by 100 m / divisions100To200 up to 200 m, and by 300 m /
 * divisionsBeyond200 after that. They end on the first ring at or beyond the radius.
 */
#include "pointcloud/view/ground_grid.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// The rings of the default settings: 10 divisions below 100 m, 2 from 100 to 200 m and 3 per 300 m
// beyond, out to 500 m.
const std::vector<int> kDefaultRings = {10, 20,  30,  40,  50,  60,  70, 80,
                                        90, 100, 150, 200, 300, 400, 500};

GroundGridSettings Rings(int radius, int below100 = 10, int from100To200 = 2, int beyond200 = 3)
{
    GroundGridSettings s;
    s.gridType = 1;
    s.circleMaxRadiusM = radius;
    s.divisionsBelow100 = below100;
    s.divisions100To200 = from100To200;
    s.divisionsBeyond200 = beyond200;
    return s;
}

GroundGridSettings Squares(int halfSize, int step)
{
    GroundGridSettings s;
    s.gridType = 2;
    s.squareHalfSizeM = halfSize;
    s.squareStepM = step;
    return s;
}

TEST(GroundGrid, RingsFollowTheThreeBandsUpToTheFirstRingAtOrBeyondTheRadius)
{
    struct Case {
        const char* why;
        GroundGridSettings settings;
        std::vector<int> rings;
        int extent;
        int labels;
    };
    // The expected label counts match how many of 100, 150, 200, 300, 400 and 500 m lie within the
    // extent: 250 m gives 3 and 350 m gives 4.
    const Case kCases[] = {
        {"defaults: every 10 m, then 50 m, then 100 m", Rings(500), kDefaultRings, 500, 6},
        {"a radius between rings ends on the ring past it",
         Rings(250),
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 150, 200, 300},
         250,
         3},
        {"a radius on a ring ends there",
         Rings(100),
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 100},
         100,
         1},
        {"radius 0 draws no ring and no label", Rings(0), {}, 0, 0},
        {"a negative radius draws no ring", Rings(-50), {}, -50, 0},
        {"a step that does not divide 100 crosses into the next band",
         Rings(200, 3, 1, 3),
         {33, 66, 99, 132, 232},
         200,
         3},
        {"the dialog's finest rings (100 below 200 m, 300 beyond)", Rings(203, 100, 100, 300),
         [] {
             // The finest settings give a 1 m step in every band, so each whole metre from 1 to
             // 203 is a ring.
             std::vector<int> r;
             for (int i = 1; i <= 203; ++i) {
                 r.push_back(i);
             }
             return r;
         }(),
         203, 3},
        {"a radius of 350 from the settings file",
         Rings(350),
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 150, 200, 300, 400},
         350,
         4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // With 3, 1 and 3 divisions, the step is 33 m while the last ring is below 100 m. So 99 is
        // followed by 132, which is past 100 m and takes the 100 m step to 232, the first ring at
        // or beyond 200.
        const GroundGridLayout layout = BuildGroundGridLayout(c.settings, GridBuild::Add);
        EXPECT_EQ(layout.ringRadiiM, c.rings);
        EXPECT_EQ(layout.extentM, c.extent);
        EXPECT_EQ(layout.shownLabels, c.labels);
        EXPECT_TRUE(layout.squareOffsetsM.empty());
    }
}

TEST(GroundGrid, SquaresAndBothAndNeither)
{
    const GroundGridLayout squares = BuildGroundGridLayout(Squares(300, 10), GridBuild::Add);
    // A 300 m half-size over a 10 m step gives offsets 10, 20, ..., 300, thirty in all.
    ASSERT_EQ(squares.squareOffsetsM.size(), 30u);
    EXPECT_EQ(squares.squareOffsetsM.front(), 10);
    EXPECT_EQ(squares.squareOffsetsM.back(), 300);
    EXPECT_EQ(squares.squareHalfSizeM, 300);
    EXPECT_EQ(squares.extentM, 300);
    EXPECT_EQ(squares.shownLabels, 4) << "100m, 150m, 200m, 300m";
    EXPECT_TRUE(squares.ringRadiiM.empty());

    const GroundGridLayout uneven = BuildGroundGridLayout(Squares(95, 20), GridBuild::Add);
    // Offsets stop at the last multiple of the step within the half-size, since 100 would pass 95.
    EXPECT_EQ(uneven.squareOffsetsM, (std::vector<int>{20, 40, 60, 80}));
    EXPECT_EQ(uneven.shownLabels, 0);

    GroundGridSettings both = Rings(200);
    // Type 3 draws both rings and squares. The square step stays at its default, giving 400 / 10 =
    // 40 offsets.
    both.gridType = 3;
    both.squareHalfSizeM = 400;
    const GroundGridLayout bothLayout = BuildGroundGridLayout(both, GridBuild::Update);
    EXPECT_EQ(bothLayout.extentM, 400) << "the larger of radius and half-size";
    EXPECT_EQ(bothLayout.ringRadiiM.back(), 200);
    EXPECT_EQ(bothLayout.squareOffsetsM.size(), 40u);
    EXPECT_EQ(bothLayout.shownLabels, 5);

    // A type outside 1..3 draws only degenerate axis lines; its labels depend on the build.
    GroundGridSettings neither = both;
    neither.gridType = 0;
    const GroundGridLayout added = BuildGroundGridLayout(neither, GridBuild::Add);
    const GroundGridLayout updated = BuildGroundGridLayout(neither, GridBuild::Update);
    EXPECT_EQ(added.extentM, 0);
    EXPECT_TRUE(added.ringRadiiM.empty());
    EXPECT_TRUE(added.squareOffsetsM.empty());
    // Add and Update differ here only in the label count, 5 against 0.
    EXPECT_EQ(added.shownLabels, 5);
    EXPECT_EQ(updated.shownLabels, 0);
}

// Values the settings file can hold but the dialog never offers: each falls back to its
// default instead of dividing by zero, looping for ever or building a huge grid.
TEST(GroundGrid, ValuesOutOfRangeFallBackToTheirDefaults)
{
    struct Case {
        const char* why;
        GroundGridSettings settings;
        std::vector<int> rings;
    };
    // In integer division, 101 divisions give 100 / 101 = 0 and 301 give 300 / 301 = 0, so, like
    // zero and negative counts, they fall back. An oversized radius falls back to the default 500
    // m.
    const Case kCases[] = {
        {"0 rings below 100 m would divide by zero", Rings(500, 0, 2, 3), kDefaultRings},
        {"0 rings from 100 to 200 m", Rings(500, 10, 0, 3), kDefaultRings},
        {"0 rings beyond 200 m", Rings(500, 10, 2, 0), kDefaultRings},
        {"a negative count would step backwards for ever", Rings(500, -5, -1, -3), kDefaultRings},
        {"101 rings per 100 m give a step of 0", Rings(500, 101, 2, 3), kDefaultRings},
        {"301 rings beyond 200 m give a step of 0", Rings(500, 10, 2, 301), kDefaultRings},
        {"a radius far beyond any sensor", Rings(2000000000), kDefaultRings},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(BuildGroundGridLayout(c.settings, GridBuild::Add).ringRadiiM, c.rings);
    }

    const GroundGridLayout zeroStep = BuildGroundGridLayout(Squares(300, 0), GridBuild::Add);
    EXPECT_EQ(zeroStep.squareOffsetsM.size(), 30u) << "step 0 falls back to 10 m";
    const GroundGridLayout negativeStep = BuildGroundGridLayout(Squares(300, -10), GridBuild::Add);
    EXPECT_EQ(negativeStep.squareOffsetsM.size(), 30u);
    // A half-size of 2 000 000 000 m falls back to 300 m, which with a 1 m step is 300 offsets.
    const GroundGridLayout huge = BuildGroundGridLayout(Squares(2000000000, 1), GridBuild::Add);
    EXPECT_EQ(huge.squareHalfSizeM, 300);
    EXPECT_EQ(huge.squareOffsetsM.size(), 300u);

    // Values exactly at the limits pass CheckedGridSettings unchanged, while one past 100 or 300
    // divisions falls back, as the cases above show.
    const GroundGridSettings edge = CheckedGridSettings(Rings(kMaxGridExtentM, 100, 100, 300));
    EXPECT_EQ(edge.circleMaxRadiusM, kMaxGridExtentM) << "the limits themselves are kept";
    EXPECT_EQ(edge.divisionsBelow100, 100);
    EXPECT_EQ(edge.divisionsBeyond200, 300);
}

}  // namespace
