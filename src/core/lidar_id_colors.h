#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One colour, 8 bits per channel.
struct RgbColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

inline bool operator==(const RgbColor& a, const RgbColor& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

inline bool operator!=(const RgbColor& a, const RgbColor& b)
{
    return !(a == b);
}

// Points coloured by sensor id take the colour of the sensor's priority; there are nine
// priorities.
constexpr int kLidarIdColorCount = 9;

// The colour of each priority, 0 to 8, when the settings hold none for it.
constexpr std::array<RgbColor, kLidarIdColorCount> kDefaultLidarIdColors = {{
    {255, 0, 0},
    {255, 255, 0},
    {0, 255, 0},
    {0, 255, 255},
    {255, 0, 255},
    {255, 153, 0},
    {255, 255, 255},
    {208, 224, 227},
    {74, 134, 232},
}};

// The nine colours in use: the stored colour for each priority the settings have, the default
// for the others. Stored colours beyond the ninth are not used.
std::vector<RgbColor> CompleteLidarIdColors(const std::vector<RgbColor>& stored);
