#pragma once

// Where the points on screen come from. A plain int wherever it travels.
namespace PclPlayMode {
constexpr int kNothing = 0;
constexpr int kLive = 1;
constexpr int kRecordedFile = 2;
constexpr int kCsvFile = 3;
constexpr int kLasFile = 4;
}  // namespace PclPlayMode
