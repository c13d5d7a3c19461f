#include "ground_grid.h"

#include <algorithm>
#include <climits>

namespace {

int WithinOr(int value, int low, int high, int fallback)
{
    return value >= low && value <= high ? value : fallback;
}

// Rings from the origin outwards: a ring every 100 / divisions metres below 100 m, every
// 100 / divisions from 100 m to 200 m, every 300 / divisions from 200 m on, up to and
// including the first ring that reaches the maximum radius.
std::vector<int> RingRadii(const GroundGridSettings& s)
{
    std::vector<int> radii;
    if (s.circleMaxRadiusM <= 0) {
        return radii;
    }
    int r = 0;
    do {
        int step;
        if (r < 100) {
            step = 100 / s.divisionsBelow100;
        } else if (r < 200) {
            step = 100 / s.divisions100To200;
        } else {
            step = 300 / s.divisionsBeyond200;
        }
        r += step;
        radii.push_back(r);
    } while (r < s.circleMaxRadiusM);
    return radii;
}

// One label per full 100 m of extent, except that the second hundred brings both "150m" and
// "200m".
int ShownLabelsFor(int extentM)
{
    const int hundreds = extentM / 100;
    if (hundreds <= 0) {
        return 0;
    }
    if (hundreds == 1) {
        return 1;
    }
    return std::min(hundreds + 1, 6);
}

}  // namespace

GroundGridSettings CheckedGridSettings(const GroundGridSettings& settings)
{
    const GroundGridSettings defaults;
    GroundGridSettings s = settings;
    // A radius or half-size below 0 only draws nothing; above the limit it is replaced.
    s.circleMaxRadiusM =
        WithinOr(s.circleMaxRadiusM, INT_MIN, kMaxGridExtentM, defaults.circleMaxRadiusM);
    s.divisionsBelow100 = WithinOr(s.divisionsBelow100, 1, 100, defaults.divisionsBelow100);
    s.divisions100To200 = WithinOr(s.divisions100To200, 1, 100, defaults.divisions100To200);
    s.divisionsBeyond200 = WithinOr(s.divisionsBeyond200, 1, 300, defaults.divisionsBeyond200);
    s.squareHalfSizeM =
        WithinOr(s.squareHalfSizeM, INT_MIN, kMaxGridExtentM, defaults.squareHalfSizeM);
    s.squareStepM = WithinOr(s.squareStepM, 1, kMaxGridExtentM, defaults.squareStepM);
    return s;
}

GroundGridLayout BuildGroundGridLayout(const GroundGridSettings& settings, GridBuild build)
{
    const GroundGridSettings s = CheckedGridSettings(settings);
    const bool rings = s.gridType == 1 || s.gridType == 3;
    const bool squares = s.gridType == 2 || s.gridType == 3;
    const int larger = std::max(s.circleMaxRadiusM, s.squareHalfSizeM);

    GroundGridLayout layout;
    if (s.gridType == 1) {
        layout.extentM = s.circleMaxRadiusM;
    } else if (s.gridType == 2) {
        layout.extentM = s.squareHalfSizeM;
    } else if (s.gridType == 3) {
        layout.extentM = larger;
    }
    if (rings) {
        layout.ringRadiiM = RingRadii(s);
    }
    if (squares) {
        layout.squareHalfSizeM = s.squareHalfSizeM;
        const int lines = s.squareHalfSizeM / s.squareStepM;
        for (int i = 1; i <= lines; ++i) {
            layout.squareOffsetsM.push_back(i * s.squareStepM);
        }
    }
    if (rings || squares) {
        layout.shownLabels = ShownLabelsFor(layout.extentM);
    } else {
        layout.shownLabels = build == GridBuild::Add ? ShownLabelsFor(larger) : 0;
    }
    return layout;
}
