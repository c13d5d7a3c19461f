/*
 * Holds the coder's settings as atomics and turns them into colours. ComputePointColor snapshots
 * the settings with LoadSettings, passes them to ComputeColor, and keeps the point and its colour
 * for GetColor. Run decoders call LoadSettings once per run and SetLastRgb at its end. Each sensor
 * colour is packed into one 32-bit word, so a row changes as a whole.
 */
#include "LidarColorCoding.h"

#include <algorithm>

namespace {

constexpr ColorRgb kDefaultSensorColors[LidarColorCoding::kSensorColorCount] = {
    {255, 0, 0},     {255, 255, 0},   {0, 255, 0},     {0, 255, 255},   {255, 0, 255},
    {255, 153, 0},   {255, 255, 255}, {208, 224, 227}, {74, 134, 232},  {255, 204, 204},
    {153, 255, 255}, {255, 230, 204}, {156, 204, 255}, {255, 255, 153}, {204, 204, 255},
    {204, 255, 153}, {166, 77, 255},  {153, 255, 204}, {255, 153, 255}, {153, 255, 153},
    {255, 204, 230}, {255, 102, 102}, {0, 204, 204},   {204, 102, 0},   {0, 128, 255},
    {204, 0, 102},   {255, 179, 102}};

// Packs a colour as 0x00RRGGBB: {255, 153, 0} becomes 0xFF9900. Unpack reverses this, and each of
// its casts keeps only the low 8 bits.
constexpr uint32_t Pack(const ColorRgb& c)
{
    return (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
}

constexpr ColorRgb Unpack(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

constexpr uint8_t AlphaOf(bool highlight)
{
    return highlight ? 255 : 30;
}

}  // namespace

LidarColorCoding::LidarColorCoding(QObject* parent) : QObject(parent)
{
    // Every row starts from the built-in table, so a later SetLidarIdColors with fewer than 27
    // colours leaves the remaining rows at these defaults.
    for (int32_t i = 0; i < kSensorColorCount; ++i) {
        m_sensorColors[static_cast<size_t>(i)].store(Pack(kDefaultSensorColors[i]),
                                                     std::memory_order_relaxed);
    }
}

void LidarColorCoding::ComputePointColor(bool highlight, float x, float y, float z,
                                         int reflectivity, int code)
{
    m_lastX = x;
    m_lastY = y;
    m_lastZ = z;
    // The distance is only kept here; Distance mode works out its own distance inside
    // ComputeColor.
    m_lastDistance = std::sqrt(x * x + y * y + z * z);
    m_lastReflectivity = reflectivity;
    m_lastCode = code;
    // The settings are reloaded for each point, so a setter called meanwhile takes effect from the
    // next point. A mode that gives no colour leaves m_lastColor as it was.
    ComputeColor(LoadSettings(), x, y, z, reflectivity, code, m_lastColor);
    m_lastAlpha = AlphaOf(highlight);
}

int LidarColorCoding::GetColor(int& red, int& green, int& blue, int& alpha) const
{
    red = m_lastColor.red;
    green = m_lastColor.green;
    blue = m_lastColor.blue;
    alpha = m_lastAlpha;
    return 1;
}

void LidarColorCoding::SetColorMode(ColorCodingMode mode)
{
    m_mode.store(static_cast<int32_t>(mode), std::memory_order_relaxed);
}

ColorCodingMode LidarColorCoding::GetColorMode() const
{
    return static_cast<ColorCodingMode>(m_mode.load(std::memory_order_relaxed));
}

void LidarColorCoding::SetDistanceColorRange(float minimum, float maximum)
{
    m_distanceMin.store(minimum, std::memory_order_relaxed);
    m_distanceMax.store(maximum, std::memory_order_relaxed);
}

void LidarColorCoding::SetHeightColorRange(float minimum, float maximum)
{
    m_heightMin.store(minimum, std::memory_order_relaxed);
    m_heightMax.store(maximum, std::memory_order_relaxed);
}

void LidarColorCoding::SetLidarIndex(int index)
{
    // A negative index would select a row before the table.
    m_lidarIndex.store(index >= 0 && index < kSensorColorCount ? index : 0,
                       std::memory_order_relaxed);
}

void LidarColorCoding::SetLidarIdColors(const std::vector<ColorRgb>& colors)
{
    // Colours past row 26 are ignored, and an empty list changes nothing.
    const size_t n = std::min(colors.size(), static_cast<size_t>(kSensorColorCount));
    for (size_t i = 0; i < n; ++i) {
        m_sensorColors[i].store(Pack(colors[i]), std::memory_order_relaxed);
    }
}

ColorCodingSettings LidarColorCoding::LoadSettings() const
{
    ColorCodingSettings s;
    s.mode = m_mode.load(std::memory_order_relaxed);
    const float heightMin = m_heightMin.load(std::memory_order_relaxed);
    const float heightMax = m_heightMax.load(std::memory_order_relaxed);
    s.elevationLo = heightMin;
    // With the default range of -10 to 15 m, the width is 12.5, which gives band limits of 2.5 and
    // 15.
    s.elevationWidth = (heightMax - heightMin) * 0.5f;
    s.elevationLimits[0] = s.elevationLo + s.elevationWidth;
    s.elevationLimits[1] = s.elevationLo + 2.0f * s.elevationWidth;
    const float distanceMin = m_distanceMin.load(std::memory_order_relaxed);
    const float distanceMax = m_distanceMax.load(std::memory_order_relaxed);
    s.distanceLo = distanceMin;
    // With the default range of 0 to 200 m, each of the five bands is 40 m wide, so the limits are
    // 40, 80, 120, 160 and 200.
    s.distanceWidth = (distanceMax - distanceMin) / 5.0f;
    for (int k = 0; k < 5; ++k) {
        s.distanceLimits[k] = s.distanceLo + static_cast<float>(k + 1) * s.distanceWidth;
    }
    // SetLidarIndex keeps the index within 0..26, so this read stays inside the table.
    const int32_t index = m_lidarIndex.load(std::memory_order_relaxed);
    s.sensorColor =
        Unpack(m_sensorColors[static_cast<size_t>(index)].load(std::memory_order_relaxed));
    return s;
}

void LidarColorCoding::SetLastRgb(const ColorRgb& colour, bool highlight)
{
    m_lastColor = colour;
    m_lastAlpha = AlphaOf(highlight);
}
