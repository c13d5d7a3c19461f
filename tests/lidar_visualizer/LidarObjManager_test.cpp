/*
 * Tests LidarObjManager, which keeps a map of model entries keyed by name, rebuilds it from the
 * live proxies when LidarProxyManager signals a change or from a recorded file's device list when
 * TuvPlayer signals one, and emits MsgObjChanged. The fixture makes the proxy manager and the
 * player first, asserts that each has become the instance, and only then makes the manager,
 * feeding it the recorded list through two callbacks. Codes of one Castra unit collapse into one
 * entry whose name ends in X in place of the last character.
 */
#include "lidar_visualizer/LidarObjManager.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "devices/LidarProxy.h"
#include "devices/LidarProxyManager.h"
#include "files/TuvPlayer.h"
#include "lidar_visualizer/LidarObjIniter.h"
#include "points/FramePacketRecorder.h"

namespace {

// Exposes QObject::receivers, the number of connections to a signal, so a test can count the proxy
// manager's listeners.
class CountingProxyManager : public LidarProxyManager {
public:
    int ChangedListeners() const { return receivers(SIGNAL(MsgLidarProxyChanged())); }
    int ExtrinsicListeners() const { return receivers(SIGNAL(MsgLidarProxyExtrinsicChanged())); }
};

// A sensor's proxy as the manager reads it: type, pose, and the two flags.
class ScriptedProxy : public LidarProxy {
public:
    // With poseKnown false the extrinsic stays unknown, and the tests expect such a proxy to get
    // no entry.
    ScriptedProxy(const QString& code, int32_t type, const ExtrinsicPose& pose, bool shown = true,
                  bool poseKnown = true)
        : LidarProxy(code)
    {
        SetDeviceType(type);
        SetExtrinsicPose(pose);
        SetDisplayEnabled(shown);
        if (poseKnown) {
            SetExtrinsicKnown();
        }
    }
    // Changes the pose after insertion; the test emits the refresh signal itself.
    void SetPose(const ExtrinsicPose& pose) { SetExtrinsicPose(pose); }
    int MsgUpdateRawDataHandle() override { return StoreRawDataCount(-1); }
};

// Only x is set; the tests use it as a tag showing whose pose an entry took.
ExtrinsicPose PoseAt(float x)
{
    ExtrinsicPose pose;
    pose.x = x;
    return pose;
}

// Copies at most 16 bytes of the code and no terminator, so FULLSIXTEENBYTES fills those 16 bytes
// with no zero after it.
VrkDeviceInfo Record(const char* code, uint8_t type, float x)
{
    VrkDeviceInfo info;
    std::memcpy(info.lidarCode, code, std::min<size_t>(std::strlen(code), 16));
    info.deviceType = type;
    info.pose = PoseAt(x);
    return info;
}

class LidarObjManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(LidarProxyManager::GetInstance(), &m_proxies);
        ASSERT_EQ(TuvPlayer::GetInstance(), &m_player);
        LidarObjManager::RecordedDevices recorded;
        // Fills the list only while a file counts as open; otherwise the vector is left as passed
        // in.
        recorded.list = [this](std::vector<VrkDeviceInfo>* devices) {
            if (m_fileOpen) {
                *devices = m_records;
            }
        };
        recorded.shown = [this](int index) {
            // An index is a position in m_records; an index out of range or a closed file answers
            // hidden.
            return m_fileOpen && index >= 0 && index < int(m_shown.size()) && m_shown[index];
        };
        m_manager = std::make_unique<LidarObjManager>(LidarObjManager::ModelSetSource(), recorded);
        ASSERT_EQ(LidarObjManager::GetInstance(), m_manager.get());
    }

    void AddProxy(const QString& code, int32_t type, float x, bool shown = true,
                  bool poseKnown = true)
    {
        m_proxies.InsertProxy(
            std::make_unique<ScriptedProxy>(code, type, PoseAt(x), shown, poseKnown));
    }

    // The stale entry goes in first, so the size and key checks prove that GetObjInfos replaces
    // the map's contents instead of adding to them.
    QMap<QString, LidarObjInfo> Infos() const
    {
        QMap<QString, LidarObjInfo> infos;
        infos.insert(QStringLiteral("stale"), LidarObjInfo{});
        m_manager->GetObjInfos(infos);
        return infos;
    }

    // Declared before m_manager, so both instances exist when the manager is made and are
    // destroyed after it.
    CountingProxyManager m_proxies;
    TuvPlayer m_player;
    bool m_fileOpen = true;
    std::vector<VrkDeviceInfo> m_records;
    std::vector<bool> m_shown;
    std::unique_ptr<LidarObjManager> m_manager;
};

// A second manager does not take over: the instance stays the first, and each signal gains exactly
// one listener for the pair.
TEST(LidarObjManagerInstanceTest, OnlyTheInstanceListensToTheProxyManager)
{
    CountingProxyManager proxies;
    ASSERT_EQ(LidarProxyManager::GetInstance(), &proxies);
    const int changedBefore = proxies.ChangedListeners();
    const int extrinsicBefore = proxies.ExtrinsicListeners();

    LidarObjManager first;
    LidarObjManager second;

    EXPECT_EQ(LidarObjManager::GetInstance(), &first);
    EXPECT_EQ(proxies.ChangedListeners(), changedBefore + 1);
    EXPECT_EQ(proxies.ExtrinsicListeners(), extrinsicBefore + 1);
}

TEST(LidarObjManagerInstanceTest, ModelSetsByModelCode)
{
    LidarObjIniter initer(QStringLiteral("/nonexistent/bin"));
    LidarObjManager manager(
        [&initer](int modelType) { return initer.GetModelRegistry(modelType); });
    EXPECT_EQ(manager.GetModelSet(0), nullptr);
    EXPECT_EQ(manager.GetModelSet(7), nullptr);
    EXPECT_EQ(manager.GetModelSet(-1), nullptr);
    // Model codes 1 to 6 map to registry types 0 to 5, so code 2 asks the source for type 1; 0, 7
    // and -1 give null.
    for (int code = 1; code <= 6; ++code) {
        EXPECT_EQ(manager.GetModelSet(code), initer.GetModelRegistry(code - 1)) << code;
    }
    // Before the program hands over the sets there are none.
    LidarObjManager without;
    // A manager made without a source has no sets.
    EXPECT_EQ(without.GetModelSet(2), nullptr);
}

TEST_F(LidarObjManagerTest, LiveSensorsGiveOneEntryPerModelName)
{
    // Three Castra codes; ...01 is hidden, so the merged entry takes ...02's pose, x 2.
    AddProxy("1LVDG1234567803", 1, 3);
    AddProxy("1LVDG1234567801", 1, 1, /*shown=*/false);
    AddProxy("1LVDG1234567802", 1, 2);
    AddProxy("1lvDG1234567809", 1, 9);
    AddProxy("0TFDFG700601881", 1, 10);
    // Pose unknown: no entry.
    AddProxy("0TFDFG700601882", 1, 11, true, /*poseKnown=*/false);
    AddProxy("3GGDJ6K00100101", 6, 12);
    // Types 0, 4 and 5 give no entry; types 6, 2, 3 and 7 map to model codes 5, 3, 4 and 6.
    AddProxy("HUB000000000001", 0, 13);
    AddProxy("IVR000000000001", 4, 14);
    AddProxy("HES000000000001", 5, 15);
    AddProxy("FAS000000000001", 2, 16);
    AddProxy("ELM000000000001", 3, 17);
    AddProxy("GOR000000000001", 7, 18);
    QSignalSpy changed(m_manager.get(), &LidarObjManager::MsgObjChanged);

    // Reading the count right after emit shows the rebuild runs within the emission.
    emit m_proxies.MsgLidarProxyChanged();

    EXPECT_EQ(changed.count(), 1);
    const QMap<QString, LidarObjInfo> infos = Infos();
    struct Row {
        const char* why;
        const char* name;
        int modelCode;
        float x;
    };
    const Row kRows[] = {
        {"Castra unit: one entry, posed by its lowest counting code", "1LVDG123456780X", 2, 2},
        {"lower-case prefix is an Arkel under its whole code", "1lvDG1234567809", 1, 9},
        {"Arkel", "0TFDFG700601881", 1, 10},
        {"Brenno", "3GGDJ6K00100101", 5, 12},
        {"Fasta", "FAS000000000001", 3, 16},
        {"Elmet", "ELM000000000001", 4, 17},
        {"type 7", "GOR000000000001", 6, 18},
    };
    // Seven entries from thirteen proxies: the hidden, pose-unknown and type 0, 4 and 5 proxies
    // drop out, and three Castra codes merge into one.
    ASSERT_EQ(infos.size(), int(std::size(kRows))) << infos.keys().join(',').toStdString();
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.why);
        ASSERT_TRUE(infos.contains(row.name));
        EXPECT_EQ(infos[row.name].modelCode, row.modelCode);
        EXPECT_EQ(infos[row.name].pose.x, row.x);
    }

    // Hiding a sensor removes it at once; showing it brings it back.
    m_proxies.GetProxy("0TFDFG700601881")->SetDisplayEnabled(false);
    // A change to the display flag takes effect on the next change signal.
    emit m_proxies.MsgLidarProxyChanged();
    EXPECT_FALSE(Infos().contains("0TFDFG700601881"));
    m_proxies.GetProxy("0TFDFG700601881")->SetDisplayEnabled(true);
    emit m_proxies.MsgLidarProxyChanged();
    EXPECT_TRUE(Infos().contains("0TFDFG700601881"));
}

TEST_F(LidarObjManagerTest, PoseRefreshRebuildsThenTakesThePoseOfTheFirstCodeOfEachName)
{
    AddProxy("1LVDG1234567801", 1, 1, /*shown=*/false);
    AddProxy("1LVDG1234567802", 1, 2);
    AddProxy("1LVDG1234567803", 1, 3);
    AddProxy("0TFDFG700601881", 1, 10);
    QSignalSpy changed(m_manager.get(), &LidarObjManager::MsgObjChanged);
    static_cast<ScriptedProxy*>(m_proxies.GetProxy("0TFDFG700601881"))->SetPose(PoseAt(20));

    // An extrinsic change rebuilds the list and then refreshes the poses, hence two emissions.
    emit m_proxies.MsgLidarProxyExtrinsicChanged();

    EXPECT_EQ(changed.count(), 2);
    const QMap<QString, LidarObjInfo> infos = Infos();
    ASSERT_EQ(infos.size(), 2);
    // The hidden lowest code does not make the entry, but its pose is the one refreshed.
    EXPECT_EQ(infos["1LVDG123456780X"].pose.x, 1.0f);
    // The pose set after insertion, 20, is read on the refresh, not the 10 given at insertion.
    EXPECT_EQ(infos["0TFDFG700601881"].pose.x, 20.0f);
}

TEST_F(LidarObjManagerTest, CalibrationPosesGoToTheirEntriesAndTheHighestCodeWins)
{
    AddProxy("1LVDG1234567801", 1, 1);
    AddProxy("1LVDG1234567802", 1, 2);
    AddProxy("0TFDFG700601881", 1, 10);
    emit m_proxies.MsgLidarProxyChanged();
    QSignalSpy changed(m_manager.get(), &LidarObjManager::MsgObjChanged);

    // ...02 comes before ...01 in the list, yet its 52 wins, so the higher code decides, not the
    // list order.
    m_manager->UpdateExtrinsics({{"1LVDG1234567802", PoseAt(52)},
                                 {"1LVDG1234567801", PoseAt(51)},
                                 {"0TFDFG700601881", PoseAt(60)},
                                 {"XXXXXXXXXXXXXX1", PoseAt(70)}});

    // One emission for the whole batch, not one per matched code.
    EXPECT_EQ(changed.count(), 1);
    const QMap<QString, LidarObjInfo> infos = Infos();
    ASSERT_EQ(infos.size(), 2) << "an unknown code adds nothing";
    EXPECT_EQ(infos["1LVDG123456780X"].pose.x, 52.0f);
    EXPECT_EQ(infos["0TFDFG700601881"].pose.x, 60.0f);

    // Nothing matches: still one emission.
    m_manager->UpdateExtrinsics({});
    // An empty batch still emits once.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(LidarObjManagerTest, RecordedDevicesReplaceTheListWhenTheFileChanges)
{
    AddProxy("0TFDFG700601881", 1, 10);
    emit m_proxies.MsgLidarProxyChanged();
    // A code field without a zero byte is read in full; the others up to their first zero.
    m_records = {Record("0TFDFG700601999", 1, 1), Record("3GGDJ6K00100101", 6, 2),
                 Record("1LVDG1234567801", 1, 3), Record("FULLSIXTEENBYTES", 2, 4),
                 Record("HUB000000000001", 0, 5)};
    // Record 0 is hidden; it and the live 0TFDFG700601881 both vanish, since the recorded list
    // replaces the live one.
    m_shown = {false, true, true, true, true};
    QSignalSpy changed(m_manager.get(), &LidarObjManager::MsgObjChanged);

    emit m_player.MsgVrkLidarChanged();

    EXPECT_EQ(changed.count(), 1);
    QMap<QString, LidarObjInfo> infos = Infos();
    // The hub record, type 0, drops out; the keys come in the map's sorted order.
    EXPECT_EQ(infos.keys(),
              (QStringList{"1LVDG123456780X", "3GGDJ6K00100101", "FULLSIXTEENBYTES"}));
    // A recorded type 6, like a live one, gives model code 5.
    EXPECT_EQ(infos["3GGDJ6K00100101"].modelCode, 5);
    EXPECT_EQ(infos["3GGDJ6K00100101"].pose.x, 2.0f);
    EXPECT_EQ(infos["1LVDG123456780X"].modelCode, 2);

    // The recorded list's prefixes take calibration poses too.
    m_manager->UpdateExtrinsics({{"3GGDJ6K00100101", PoseAt(7)}});
    // The calibration pose is applied to the entry built from the recorded list.
    EXPECT_EQ(Infos()["3GGDJ6K00100101"].pose.x, 7.0f);

    m_shown.assign(m_shown.size(), false);
    // With every record hidden the map empties.
    emit m_player.MsgVrkLidarChanged();
    EXPECT_TRUE(Infos().isEmpty()) << "every device hidden";

    m_shown.assign(m_shown.size(), true);
    m_fileOpen = false;
    // With the file closed the map empties even though every record is shown.
    emit m_player.MsgVrkLidarChanged();
    EXPECT_TRUE(Infos().isEmpty()) << "no file open";
    EXPECT_EQ(changed.count(), 4) << "three rebuilds and the calibration";
}

}  // namespace
