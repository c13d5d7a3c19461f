#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QObject>

enum class ColorCodingMode : int32_t {
    Solid = 1,
    Elevation = 2,
    Distance = 3,
    Reflectivity = 4,
    PointCode = 5,
    SensorId = 6,
};

struct ColorRgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

inline bool operator==(const ColorRgb& a, const ColorRgb& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The coder's settings read at one moment, with the band limits worked out, so that a decoder
// colours a run of points without touching the shared settings per point. ComputeColor gives
// the same colour as LidarColorCoding::ComputePointColor under the same settings.
struct ColorCodingSettings {
    int32_t mode = static_cast<int32_t>(ColorCodingMode::Solid);
    float elevationLo = 0.0f;
    float elevationWidth = 0.0f;    // half the elevation range
    float elevationLimits[2] = {};  // lo + w, lo + 2w
    float distanceLo = 0.0f;
    float distanceWidth = 0.0f;    // a fifth of the distance range
    float distanceLimits[5] = {};  // lo + k * w, k = 1..5
    ColorRgb sensorColor;
};

// The ramp of one band: the integer part of (v - lo) / w * 255 in single precision, reduced to
// its low 8 bits. Inside its band the value lies in 0..255; the guard keeps the conversion
// defined for a range that is not finite.
inline uint8_t ColorRamp(float v, float lo, float w)
{
    const float f = (v - lo) / w * 255.0f;
    if (!(f > -2147483648.0f && f < 2147483648.0f)) {
        return 0;
    }
    return static_cast<uint8_t>(static_cast<int32_t>(f));
}

// Mode 4: integer arithmetic, truncating division, each channel reduced to 8 bits.
constexpr ColorRgb ReflectivityColor(int32_t r)
{
    if (r < 30) {
        return {0, static_cast<uint8_t>(r * 255 / 30), 255};
    }
    if (r < 90) {
        return {0, 255, static_cast<uint8_t>((90 - r) * 255 / 60)};
    }
    if (r < 150) {
        return {static_cast<uint8_t>((r - 90) * 255 / 60), 255, 0};
    }
    return {255, static_cast<uint8_t>((255 - r) * 255 / 106), 0};
}

constexpr std::array<ColorRgb, 256> MakeReflectivityColors()
{
    std::array<ColorRgb, 256> table{};
    for (int32_t r = 0; r < 256; ++r) {
        table[static_cast<size_t>(r)] = ReflectivityColor(r);
    }
    return table;
}

inline constexpr std::array<ColorRgb, 256> kReflectivityColors = MakeReflectivityColors();

// Colours one point by the settings' mode. Where the mode gives no colour (a mode or point
// code it does not know) colour keeps what it held, as the coder keeps its last colour.
inline void ComputeColor(const ColorCodingSettings& s, float x, float y, float z,
                         int32_t reflectivity, int32_t code, ColorRgb& colour)
{
    switch (s.mode) {
        case static_cast<int32_t>(ColorCodingMode::Solid):
            colour = {255, 255, 255};
            return;
        case static_cast<int32_t>(ColorCodingMode::Elevation): {
            const float lo = s.elevationLo;
            const float w = s.elevationWidth;
            if (z < lo) {
                colour = {0, 0, 255};
            } else if (z < s.elevationLimits[0]) {
                colour = {0, ColorRamp(z, lo, w), 255};
            } else if (z < s.elevationLimits[1]) {
                colour = {ColorRamp(z, s.elevationLimits[0], w), 255, 255};
            } else {
                colour = {255, 255, 255};
            }
            return;
        }
        case static_cast<int32_t>(ColorCodingMode::Distance): {
            const float d = std::sqrt(x * x + y * y + z * z);
            const float lo = s.distanceLo;
            const float w = s.distanceWidth;
            const float* limit = s.distanceLimits;
            if (d < lo) {
                colour = {0, 0, 255};
            } else if (d < limit[0]) {
                colour = {0, ColorRamp(d, lo, w), 255};
            } else if (d < limit[1]) {
                colour = {0, 255, static_cast<uint8_t>(255 - ColorRamp(d, limit[0], w))};
            } else if (d < limit[2]) {
                colour = {ColorRamp(d, limit[1], w), 255, 0};
            } else if (d < limit[3]) {
                colour = {255, static_cast<uint8_t>(255 - ColorRamp(d, limit[2], w)), 0};
            } else if (d < limit[4]) {
                colour = {255, 0, ColorRamp(d, limit[3], w)};
            } else {
                colour = {255, 0, 255};
            }
            return;
        }
        case static_cast<int32_t>(ColorCodingMode::Reflectivity):
            colour = (reflectivity & ~0xFF) == 0
                         ? kReflectivityColors[static_cast<size_t>(reflectivity)]
                         : ReflectivityColor(reflectivity);
            return;
        case static_cast<int32_t>(ColorCodingMode::PointCode): {
            static constexpr ColorRgb kCodeColors[6] = {{255, 0, 0},   {255, 128, 0},
                                                        {255, 255, 0}, {0, 255, 0},
                                                        {0, 255, 255}, {255, 255, 255}};
            if (code >= 0 && code < 6) {
                colour = kCodeColors[code];
            }
            return;
        }
        case static_cast<int32_t>(ColorCodingMode::SensorId):
            colour = s.sensorColor;
            return;
        default:
            return;
    }
}

// Turns one decoded return into the colour of its display point. One per point source (a live
// worker, a recorded-file decoder, the CSV loader). ComputePointColor and GetColor run in the
// source's thread; the setters may be called from the GUI thread meanwhile: mode, ranges, sensor
// index and table rows are single atomic values, and a change may take effect part-way through
// a run of points. Ranges are metres.
class LidarColorCoding : public QObject {
    Q_OBJECT
public:
    static constexpr int32_t kSensorColorCount = 27;

    explicit LidarColorCoding(QObject* parent = nullptr);

    // Stores the point, computes red, green and blue by the mode, alpha 255 when highlighted
    // and 30 otherwise.
    void ComputePointColor(bool highlight, float x, float y, float z, int reflectivity, int code);
    // The colour of the latest ComputePointColor; returns 1.
    int GetColor(int& red, int& green, int& blue, int& alpha) const;

    void SetColorMode(ColorCodingMode mode);
    ColorCodingMode GetColorMode() const;
    // No check that minimum is below maximum.
    void SetDistanceColorRange(float minimum, float maximum);
    void SetHeightColorRange(float minimum, float maximum);
    // Rows 0 to 26; any other index selects row 0.
    void SetLidarIndex(int index);
    // Replaces the first min(27, size) rows of the sensor-id table; the others stay.
    void SetLidarIdColors(const std::vector<ColorRgb>& colors);

    ColorCodingSettings LoadSettings() const;

    // For decoders that colour a run with ComputeColor: the colour the next point starts from,
    // and the colour the run ended with, so GetColor and the modes that keep a colour carry on.
    ColorRgb GetLastRgb() const { return {m_lastColor.red, m_lastColor.green, m_lastColor.blue}; }
    void SetLastRgb(const ColorRgb& colour, bool highlight);

private:
    std::atomic<float> m_distanceMax{200.0f};
    std::atomic<float> m_distanceMin{0.0f};
    std::atomic<float> m_heightMax{15.0f};
    std::atomic<float> m_heightMin{-10.0f};
    float m_lastX = 0.0f;
    float m_lastY = 0.0f;
    float m_lastZ = 0.0f;
    float m_lastDistance = 0.0f;
    int32_t m_lastReflectivity = 0;
    int32_t m_lastCode = 0;
    ColorRgb m_lastColor;
    uint8_t m_lastAlpha = 0;
    std::atomic<int32_t> m_lidarIndex{0};
    std::atomic<int32_t> m_mode{static_cast<int32_t>(ColorCodingMode::Solid)};
    std::array<std::atomic<uint32_t>, kSensorColorCount> m_sensorColors;  // 0x00RRGGBB
};
