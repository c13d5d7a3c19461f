#pragma once

#include <cstdint>

#include <QMap>

#include "points/area_pick.h"

// Plain values of the area analysis: what an area pick hands over (points/area_pick.h, below
// the view's feed) and what the statistics give back.
namespace analyze_pcl {

// The quantity a statistic is taken over; also the index of the spreadsheet's statistics choice.
enum class StatisticItem : int32_t {
    X = 0,  // metres, after the sensor's extrinsic transform
    Y = 1,
    Z = 2,
    OriX = 3,  // the packet's own millimetres
    OriY = 4,
    OriZ = 5,
    OriRadius = 6,  // millimetres
    OriTheta = 7,   // hundredths of a degree
    OriPhi = 8,
};
constexpr int32_t kStatisticItemCount = 9;

struct StatisticResult {
    double mean = 0.0;
    double std = 0.0;  // population standard deviation (divisor N)
    double max = 0.0;
    double min = 0.0;
};

// Always holds all nine items.
using StatisticResultMap = QMap<StatisticItem, StatisticResult>;

}  // namespace analyze_pcl
