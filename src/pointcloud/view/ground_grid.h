#pragma once

#include <vector>

// The ground grid's settings as the grid dialog hands them to the view, in metres.
// They come from the settings file, where any integer can stand; CheckedGridSettings puts the
// default in place of a value that would divide by zero, never end or build an unbounded
// amount of geometry.
struct GroundGridSettings {
    int gridType = 1;  // 1 rings, 2 squares, 3 both; anything else draws neither
    int circleMaxRadiusM = 500;
    int divisionsBelow100 = 10;  // rings per 100 m below 100 m
    int divisions100To200 = 2;   // rings per 100 m from 100 m to 200 m
    int divisionsBeyond200 = 3;  // rings per 300 m from 200 m on
    int squareHalfSizeM = 300;
    int squareStepM = 10;
};

// Beyond this a grid is no longer a ground grid but a memory sink: 10 km of rings at one
// metre are 10 000 rings.
constexpr int kMaxGridExtentM = 10000;

// Division counts outside 1..100 (1..300 beyond 200 m), a radius or half-size beyond
// kMaxGridExtentM and a square step outside 1..kMaxGridExtentM fall back to the defaults.
GroundGridSettings CheckedGridSettings(const GroundGridSettings& settings);

// Where the geometry of one grid lies; built from checked settings.
struct GroundGridLayout {
    int extentM = 0;              // the axis lines run from -extent to +extent on x and y
    std::vector<int> ringRadiiM;  // full circles about the origin, in increasing order
    int squareHalfSizeM = 0;
    std::vector<int> squareOffsetsM;  // lines at ±offset on both axes, each ±half-size long
    // How many of the six range labels "100m", "150m", "200m", "300m", "400m", "500m" show,
    // counted from the first.
    int shownLabels = 0;
};

// Which build asks: a grid type outside 1..3 gives labels when the grid is added but none
// when it is rebuilt in place.
enum class GridBuild { Add, Update };

GroundGridLayout BuildGroundGridLayout(const GroundGridSettings& settings, GridBuild build);
