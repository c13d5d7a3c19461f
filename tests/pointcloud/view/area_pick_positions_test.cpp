/*
 * Checks AreaPickPositions, which maps the single event of an area pick onto positions in a list
 * of displayed clouds. In that list, each cloud's positions start after the counts of the clouds
 * listed before it. SetUp draws two frames and a third cloud, collects every picking event and
 * turns area picking on. Each test then drags a band, takes the one event and calls
 * AreaPickPositions with different cloud lists.
 */
#include "pointcloud/view/feed/area_pick_positions.h"

#include <vector>

#include "ViewFixture.h"

namespace quend::test {
namespace {

class AreaPickPositionsTest : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // Two frames of 100 points side by side; of the second, points 3 and 7 lie apart at
        // (-20, -20) and (-21, -20), where nothing else is. A third cloud, not a frame on
        // screen, lies under the same band.
        AddCloud(Patch(1, 1, 10, 10), "0", 255, 255, 0, 3);
        // Frame "1" starts at y = -10, so its grid stays clear of frame "0" (y 1 to 10) and of the
        // pick band near (-20, -20).
        auto second = Patch(1, -10, 10, 10);
        (*second)[3] = pcl::PointXYZ(-20, -20, 0);
        (*second)[7] = pcl::PointXYZ(-21, -20, 0);
        AddCloud(second, "1", 0, 255, 255, 3);
        AddCloud(Patch(-20.5f, -20.2f, 1, 1), "other", 255, 0, 255, 3);
        PlaceCamera(0, 0, 80);
        m_view->setTopViewCamera();
        m_style->registerKytAreaPickingCallback(
            [this](const KytAreaPickingEvent& e) { m_events.push_back(e); });
        m_view->setAreaPickingMode(true);
        // Rendered once, so that ToDisplay, which needs a render, works from the top view.
        m_window->Render();
    }

    std::vector<KytAreaPickingEvent> m_events;
};

TEST_F(AreaPickPositionsTest, PositionsCountTheCloudsOnScreenOldestFirst)
{
    // The band spans x -22.5 to -19.5 and y -20.5 to -19.5. It holds points 3 and 7 of frame "1"
    // and the one point of "other", and no point of either grid.
    Drag(ToDisplay(-22.5, -19.5, 0), ToDisplay(-19.5, -20.5, 0));
    ASSERT_EQ(m_events.size(), 1u);
    ASSERT_EQ(m_events[0].pickedCount, 3) << "two points of frame 1, one of the other cloud";

    struct Case {
        const char* why;
        QList<DisplayedCloudItem> clouds;
        std::vector<int32_t> positions;
        int64_t shown;
    };
    const Case cases[] = {
        {"behind a frame of 100", {{"", "0", 100}, {"", "1", 100}}, {103, 107}, 200},
        {"the frame alone", {{"", "1", 100}}, {3, 7}, 100},
        {"a list without the picked cloud", {{"", "0", 100}}, {}, 100},
        {"indices beyond the cloud's count are not the next cloud's",
         {{"", "1", 5}, {"", "0", 100}},
         {3},
         105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // With "1" listed first at 5 points, index 3 stays 3 and index 7 is dropped, and the shown
        // count is 5 + 100 = 105. "other" never yields a position because no list holds it.
        const analyze_pcl::AreaPick pick = AreaPickPositions(m_events[0], c.clouds, *m_view);
        EXPECT_EQ(pick.positions, c.positions);
        EXPECT_EQ(pick.shownPointCount, c.shown);
        ASSERT_EQ(pick.drawn.size(), pick.positions.size());
        for (size_t i = 0; i < pick.positions.size(); ++i) {
            const bool third = pick.positions[i] % 100 == 3;
            EXPECT_EQ(pick.drawn[i].x, third ? -20.0f : -21.0f);
            EXPECT_EQ(pick.drawn[i].y, -20.0f);
            EXPECT_EQ(pick.drawn[i].z, 0.0f);
        }
    }
}

TEST_F(AreaPickPositionsTest, AnEmptyBandGivesNoPositions)
{
    // Both patches cover x 1 to 10 only, so this band picks nothing, yet the shown count is still
    // the sum of the listed counts.
    Drag(ToDisplay(30, 30, 0), ToDisplay(32, 32, 0));
    ASSERT_EQ(m_events.size(), 1u);
    const analyze_pcl::AreaPick pick =
        AreaPickPositions(m_events[0], {{"", "0", 100}, {"", "1", 100}}, *m_view);
    EXPECT_TRUE(pick.positions.empty());
    EXPECT_EQ(pick.shownPointCount, 200);
}

}  // namespace
}  // namespace quend::test
