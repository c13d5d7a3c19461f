/*
 * Starts from the nine defaults and overwrites them in order with stored colours, nine at most.
 */
#include "core/lidar_id_colors.h"

std::vector<RgbColor> CompleteLidarIdColors(const std::vector<RgbColor>& stored)
{
    std::vector<RgbColor> colors(kDefaultLidarIdColors.begin(), kDefaultLidarIdColors.end());
    for (size_t i = 0; i < stored.size() && i < colors.size(); ++i) {
        colors[i] = stored[i];
    }
    return colors;
}
