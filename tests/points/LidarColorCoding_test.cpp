/*
 * Pins the colours LidarColorCoding gives a point in each mode: solid, reflectivity, distance,
 * elevation, sensor id table and point code. Each check goes through ColourOf, which runs
 * ComputePointColor on one point and reads the result back with GetColor. The tables hold exact
 * integers, so a change to the rounding or to the band edges shows up here. Further tests cover
 * the alpha used for highlighting, modes outside the enum, and ranges that are infinite, empty or
 * reversed.
 */
#include "points/LidarColorCoding.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Plain ints so that the expected colours can be written as literals and printed on failure.
struct Rgba {
    int red, green, blue, alpha;
};

bool operator==(const Rgba& a, const Rgba& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Lets gtest print a colour that does not match as (r, g, b, a).
std::ostream& operator<<(std::ostream& os, const Rgba& c)
{
    return os << "(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}

// Colours one point and reads the colour back; GetColor is expected to return 1 every time.
Rgba ColourOf(LidarColorCoding& coding, float x, float y, float z, int reflectivity, int code = 0,
              bool highlight = true)
{
    coding.ComputePointColor(highlight, x, y, z, reflectivity, code);
    Rgba c{};
    EXPECT_EQ(coding.GetColor(c.red, c.green, c.blue, c.alpha), 1);
    return c;
}

TEST(LidarColorCoding, StartsSolidWhite)
{
    LidarColorCoding coding;
    EXPECT_EQ(coding.GetColorMode(), ColorCodingMode::Solid);
    EXPECT_EQ(ColourOf(coding, 1, 2, 3, 77), (Rgba{255, 255, 255, 255}));
}

TEST(LidarColorCoding, Reflectivity)
{
    struct Case {
        int reflectivity;
        Rgba want;
    };
    // Blue rises in green up to 30, green drops blue up to 90, red rises up to 150, then green
    // falls to 255. Examples: 15 * 255 / 30 = 127, and at 150 green is (255 - 150) * 255 / 106 =
    // 252.
    const Case kCases[] = {
        {0, {0, 0, 255, 255}},
        {15, {0, 127, 255, 255}},
        {29, {0, 246, 255, 255}},
        {30, {0, 255, 255, 255}},
        {60, {0, 255, 127, 255}},
        {89, {0, 255, 4, 255}},
        {90, {0, 255, 0, 255}},
        {120, {127, 255, 0, 255}},
        {149, {250, 255, 0, 255}},
        {150, {255, 252, 0, 255}},
        {255, {255, 0, 0, 255}},
        // Outside a byte the integer rule still holds, reduced to 8 bits: -45 * 255 / 106 = -108.
        {300, {255, 148, 0, 255}},
    };
    LidarColorCoding coding;
    coding.SetColorMode(ColorCodingMode::Reflectivity);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.reflectivity);
        // Position plays no part in this mode.
        EXPECT_EQ(ColourOf(coding, 500, -3, 9, c.reflectivity), c.want);
    }
}

TEST(LidarColorCoding, Distance)
{
    struct Case {
        float d;
        Rgba want;
    };
    // Default range 0 to 200 m, bands of 40 m.
    const Case kCases[] = {
        {20, {0, 127, 255, 255}},  {60, {0, 255, 128, 255}},  {100, {127, 255, 0, 255}},
        {140, {255, 128, 0, 255}}, {180, {255, 0, 127, 255}}, {250, {255, 0, 255, 255}},
        {0, {0, 0, 255, 255}},     {40, {0, 255, 255, 255}},  {200, {255, 0, 255, 255}},
    };
    LidarColorCoding coding;
    coding.SetColorMode(ColorCodingMode::Distance);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(ColourOf(coding, c.d, 0, 0, 0), c.want);
        // The distance is from the origin, whichever axis carries it.
        EXPECT_EQ(ColourOf(coding, 0, 0, -c.d, 0), c.want);
    }
    // (12, 16, 0) lies 20 m from the origin, the same as (20, 0, 0).
    EXPECT_EQ(ColourOf(coding, 12, 16, 0, 0), ColourOf(coding, 20, 0, 0, 0));

    // A range of 10 to 60 m: bands of 10 m from 10.
    coding.SetDistanceColorRange(10, 60);
    // 5 m lies below the minimum and clamps to blue; 15 m is half the first 10 m band, giving 127.
    EXPECT_EQ(ColourOf(coding, 5, 0, 0, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(ColourOf(coding, 15, 0, 0, 0), (Rgba{0, 127, 255, 255}));
    // 45 m is 3.5 bands above 10 m, half way through the yellow to red band, so green is 128.
    EXPECT_EQ(ColourOf(coding, 45, 0, 0, 0), (Rgba{255, 128, 0, 255}));
    EXPECT_EQ(ColourOf(coding, 61, 0, 0, 0), (Rgba{255, 0, 255, 255}));
}

TEST(LidarColorCoding, Elevation)
{
    struct Case {
        float z;
        Rgba want;
    };
    // Default range -10 to 15 m, bands of 12.5 m.
    const Case kCases[] = {
        {-12, {0, 0, 255, 255}},    {0, {0, 204, 255, 255}}, {5, {51, 255, 255, 255}},
        {20, {255, 255, 255, 255}}, {-10, {0, 0, 255, 255}}, {15, {255, 255, 255, 255}},
    };
    LidarColorCoding coding;
    coding.SetColorMode(ColorCodingMode::Elevation);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.z);
        // Only z counts.
        EXPECT_EQ(ColourOf(coding, 100, -100, c.z, 200), c.want);
    }
    // Bands of 1 m: 0.5 m gives green 127, and 1.5 m gives red 127 on top of cyan.
    coding.SetHeightColorRange(0, 2);
    EXPECT_EQ(ColourOf(coding, 0, 0, 0.5f, 0), (Rgba{0, 127, 255, 255}));
    EXPECT_EQ(ColourOf(coding, 0, 0, 1.5f, 0), (Rgba{127, 255, 255, 255}));
}

TEST(LidarColorCoding, SensorIdTable)
{
    struct Case {
        int index;
        Rgba want;
    };
    // Rows of the built-in table, chosen by the lidar index; indices outside the table get row 0.
    const Case kCases[] = {
        {0, {255, 0, 0, 255}},      {5, {255, 153, 0, 255}},   {8, {74, 134, 232, 255}},
        {12, {156, 204, 255, 255}}, {16, {166, 77, 255, 255}}, {26, {255, 179, 102, 255}},
        {27, {255, 0, 0, 255}},  // beyond the table: row 0
        {-1, {255, 0, 0, 255}},  // before the table: row 0
    };
    LidarColorCoding coding;
    coding.SetColorMode(ColorCodingMode::SensorId);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.index);
        coding.SetLidarIndex(c.index);
        EXPECT_EQ(ColourOf(coding, 1, 1, 1, 1), c.want);
    }

    // A table given by the caller replaces the built-in one, so index 2 now gives its third row.
    coding.SetLidarIdColors({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    coding.SetLidarIndex(2);
    EXPECT_EQ(ColourOf(coding, 0, 0, 0, 0), (Rgba{7, 8, 9, 255}));
    coding.SetLidarIndex(3);
    EXPECT_EQ(ColourOf(coding, 0, 0, 0, 0), (Rgba{0, 255, 255, 255}));
}

TEST(LidarColorCoding, PointCodeAndUnknownModesKeepTheLastColour)
{
    struct Case {
        int code;
        Rgba want;
    };
    // Codes 0 to 5 have fixed colours; code 6 has none, so the colour from code 5 is left in
    // place.
    const Case kCases[] = {
        {0, {255, 0, 0, 255}},     {1, {255, 128, 0, 255}}, {2, {255, 255, 0, 255}},
        {3, {0, 255, 0, 255}},     {4, {0, 255, 255, 255}}, {5, {255, 255, 255, 255}},
        {6, {255, 255, 255, 255}},  // unknown code: the colour of code 5 stays
    };
    LidarColorCoding coding;
    coding.SetColorMode(ColorCodingMode::PointCode);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ColourOf(coding, 0, 0, 0, 0, c.code), c.want);
    }

    // Reflectivity 90 sets pure green, which a mode outside the enum leaves unchanged; with
    // highlight off its alpha is 30.
    coding.SetColorMode(ColorCodingMode::Reflectivity);
    ColourOf(coding, 0, 0, 0, 90);
    coding.SetColorMode(static_cast<ColorCodingMode>(7));
    EXPECT_EQ(ColourOf(coding, 0, 0, 0, 0, 0, false), (Rgba{0, 255, 0, 30}));
}

TEST(LidarColorCoding, AlphaMarksHighlightInEveryMode)
{
    LidarColorCoding coding;
    // Modes 1 to 6 in the enum's numbering; in each one, highlight off gives alpha 30 and
    // highlight on gives 255.
    for (int mode = 1; mode <= 6; ++mode) {
        SCOPED_TRACE(mode);
        coding.SetColorMode(static_cast<ColorCodingMode>(mode));
        EXPECT_EQ(ColourOf(coding, 3, 4, 5, 100, 0, false).alpha, 30);
        EXPECT_EQ(ColourOf(coding, 3, 4, 5, 100, 0, true).alpha, 255);
    }
}

TEST(LidarColorCoding, RangesThatAreNotFiniteStayDefined)
{
    LidarColorCoding coding;
    coding.SetColorMode(ColorCodingMode::Distance);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An infinite maximum makes the bands infinitely wide, so 10 m stays at the start: blue.
    coding.SetDistanceColorRange(0, inf);
    EXPECT_EQ(ColourOf(coding, 10, 0, 0, 0), (Rgba{0, 0, 255, 255}));
    // An empty range puts 10 m above the maximum: magenta.
    coding.SetDistanceColorRange(0, 0);
    EXPECT_EQ(ColourOf(coding, 10, 0, 0, 0), (Rgba{255, 0, 255, 255}));
    coding.SetDistanceColorRange(0, 200);
    // A NaN distance is expected to come out magenta, like a point beyond the range.
    EXPECT_EQ(ColourOf(coding, nan, 0, 0, 0), (Rgba{255, 0, 255, 255}));
    coding.SetColorMode(ColorCodingMode::Elevation);
    // Reversed bounds are stored as given: z = 0 comes out blue and z = 20 white.
    coding.SetHeightColorRange(15, -10);  // no check that minimum is below maximum
    EXPECT_EQ(ColourOf(coding, 0, 0, 0, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(ColourOf(coding, 0, 0, 20, 0), (Rgba{255, 255, 255, 255}));
}

}  // namespace
