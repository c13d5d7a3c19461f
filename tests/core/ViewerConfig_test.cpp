/*
 * Checks ViewerConfig, a store that reads and writes an INI settings file through QSettings. A
 * store built from a program folder and a user folder puts its file under data/config in the
 * program folder's parent and creates that folder, or uses the user folder when data/config cannot
 * be made. Only the first live store becomes the instance and gets a file. Getters return 1 and
 * fill the value when the key was loaded, and -1 otherwise; Save returns 1 or -1. The tests cover
 * round trips of every group, keeping keys the store does not manage, the text format of the lidar
 * colour list, and filling that list up with defaults.
 */
#include "core/ViewerConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// A program folder "bin" inside a temporary folder, so the settings go to data/config beside it.
// Cases that rewrite the file use a folder of their own: QSettings caches a file it has read and
// may not notice a rewrite of the same size within the same instant.
class ViewerConfigTest : public ::testing::Test {
protected:
    // An empty folder name means the shared temporary root; a name gives a subfolder of its own.
    QString Root(const QString& folder) const
    {
        return folder.isEmpty() ? m_root.path() : m_root.filePath(folder);
    }
    QString ProgramDir(const QString& folder = QString()) const
    {
        return Root(folder) + QStringLiteral("/bin");
    }
    QString UserDir() const { return m_root.filePath(QStringLiteral("user")); }
    QString ConfigPath(const QString& folder = QString()) const
    {
        return Root(folder) + QStringLiteral("/data/config/Config.ini");
    }

    // Each call builds a new store that reads whatever file is on disk at that moment.
    std::unique_ptr<ViewerConfig> MakeConfig(const QString& folder = QString()) const
    {
        return std::make_unique<ViewerConfig>(ProgramDir(folder), UserDir());
    }

    // An ASSERT inside a void helper returns only from the helper, so the calling test carries on
    // after a failed setup.
    void WriteConfigFile(const QByteArray& text, const QString& folder = QString()) const
    {
        ASSERT_TRUE(QDir().mkpath(Root(folder) + QStringLiteral("/data/config")));
        QFile file(ConfigPath(folder));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QByteArray ReadConfigFile() const
    {
        QFile file(ConfigPath());
        // A missing or unreadable file reads as empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_root;
};

TEST_F(ViewerConfigTest, MissingFileStartsEmptyAndTheFirstSaveCreatesIt)
{
    auto config = MakeConfig();
    EXPECT_EQ(ViewerConfig::GetInstance(), config.get());
    EXPECT_EQ(config->GetFilePath(), ConfigPath());
    EXPECT_FALSE(config->IsFileFound());
    // The constructor creates data/config even though no file exists yet.
    EXPECT_TRUE(QDir(m_root.filePath(QStringLiteral("data/config"))).exists());

    QVariant value(42);
    // All three getters report -1 for a key that was never loaded.
    EXPECT_EQ(config->GetProperty(QStringLiteral("before_use_notice_enable"), value), -1);
    EXPECT_EQ(config->GetPath(QStringLiteral("open_vrk_file_path"), value), -1);
    EXPECT_EQ(config->GetGrid(QStringLiteral("grid_type"), value), -1);
    EXPECT_EQ(value, QVariant(42)) << "a missing key leaves the caller's value alone";
    EXPECT_TRUE(config->GetDisabledNotices().isEmpty());
    EXPECT_TRUE(config->GetLidarIdColors().empty());

    // Save writes a file even when nothing has been set.
    EXPECT_EQ(config->Save(), 1);
    EXPECT_TRUE(QFile::exists(ConfigPath()));
}

TEST_F(ViewerConfigTest, EveryGroupReadsBackAfterSaveAndReload)
{
    // Notice keys are chosen by the announcement service: separators, escapes and INI syntax
    // must come back unchanged, and keys differ by case.
    const QStringList noticeKeys = {
        QStringLiteral("a/b"),
        QStringLiteral("/leading"),
        QStringLiteral("trailing/"),
        QStringLiteral("a//b"),
        QStringLiteral("x\\y"),
        QStringLiteral("50%off"),
        QStringLiteral("%2F"),
        QStringLiteral("semi;colon"),
        QStringLiteral("eq=sign"),
        QStringLiteral("[section]"),
        QStringLiteral("#hash"),
        QStringLiteral("with space"),
        QString::fromUtf8("\xE9\x80\x9A\xE7\x9F\xA5"),  // two CJK characters
        QStringLiteral("Case"),
        QStringLiteral("case"),
        QStringLiteral("notice_2020")};
    // The colours include 0 and 255 in every channel, so both extremes must survive the text
    // format.
    const std::vector<RgbColor> colors = {{1, 2, 3}, {255, 255, 255}, {0, 0, 0}};
    {
        // The inner scope destroys the first store before the second is made, so the second
        // becomes the instance, gets a file and reads what was saved.
        auto config = MakeConfig();
        config->SetProperty(QStringLiteral("before_use_notice_enable"), false);
        // The comma checks that the path comes back as one string and is not split into a list.
        config->SetPath(QStringLiteral("open_vrk_file_path"),
                        QStringLiteral("/home/op/records, 2020/day one"));
        config->SetGrid(QStringLiteral("circle_max_radius"), 450);
        for (const QString& key : noticeKeys) {
            config->AddDisabledNotice(key, 1);
        }
        config->SetLidarIdColors(colors);
        ASSERT_EQ(config->Save(), 1);
    }
    auto config = MakeConfig();
    EXPECT_TRUE(config->IsFileFound());
    QVariant value;
    ASSERT_EQ(config->GetProperty(QStringLiteral("before_use_notice_enable"), value), 1);
    EXPECT_FALSE(value.toBool());
    ASSERT_EQ(config->GetPath(QStringLiteral("open_vrk_file_path"), value), 1);
    EXPECT_EQ(value.toString(), QStringLiteral("/home/op/records, 2020/day one"));
    ASSERT_EQ(config->GetGrid(QStringLiteral("circle_max_radius"), value), 1);
    EXPECT_EQ(value.toInt(), 450);
    // GetDisabledNotices returns the keys sorted case-sensitively, so Case and case both stay and
    // the upper-case one sorts first.
    QStringList sorted = noticeKeys;
    sorted.sort(Qt::CaseSensitive);
    EXPECT_EQ(config->GetDisabledNotices(), sorted);
    EXPECT_EQ(config->GetLidarIdColors(), colors);
}

TEST_F(ViewerConfigTest, KeysTheStoreDoesNotSetSurviveASave)
{
    // Holds a Property key and a whole group that the store does not manage, plus a colour list
    // with a gap after priority 0.
    WriteConfigFile(
        "[Property]\nbefore_use_notice_enable=true\nwindow_layout=7\n"
        "[grid]\ngrid_type=2\n"
        "[lidar_id_color]\npriority_0=#ff0000\npriority_2=#00ff00\n"
        "[other_tool]\nsome_key=some value\n");
    auto config = MakeConfig();
    QVariant value;
    EXPECT_EQ(config->GetProperty(QStringLiteral("window_layout"), value), -1)
        << "only before_use_notice_enable of Property is read";
    ASSERT_EQ(config->GetGrid(QStringLiteral("grid_type"), value), 1);
    EXPECT_EQ(value.toInt(), 2);

    // Setting one new grid key makes Save rewrite the file, which must then merge with what is
    // already there rather than replace it.
    config->SetGrid(QStringLiteral("rec_size"), 5);
    ASSERT_EQ(config->Save(), 1);

    // A separate QSettings object on the same path reads back what Save wrote.
    QSettings file(ConfigPath(), QSettings::IniFormat);
    // INI values come back as strings, so each one is compared as text.
    EXPECT_EQ(file.value(QStringLiteral("Property/window_layout")).toString(), QStringLiteral("7"));
    EXPECT_EQ(file.value(QStringLiteral("other_tool/some_key")).toString(),
              QStringLiteral("some value"));
    EXPECT_EQ(file.value(QStringLiteral("grid/grid_type")).toString(), QStringLiteral("2"));
    EXPECT_EQ(file.value(QStringLiteral("grid/rec_size")).toString(), QStringLiteral("5"));
    // Only priority 0 loaded, so only priority 0 is written; priority 2 stays as it was.
    EXPECT_EQ(file.value(QStringLiteral("lidar_id_color/priority_2")).toString(),
              QStringLiteral("#00ff00"));
}

TEST_F(ViewerConfigTest, ColourListEndsAtTheFirstMissingOrMalformedPriority)
{
    struct Case {
        const char* why;
        QByteArray group;
        std::vector<RgbColor> want;
    };
    // Each body becomes the lidar_id_color group. Reading stops at the first priority index that
    // has no key, or whose value is not # followed by six characters. Each pair of characters is
    // read as hexadecimal, and a pair that fails to parse gives 0, so #zz10ff gives 0, 16 and 255.
    const Case cases[] = {
        {"a missing priority ends the list",
         "priority_0=#ff0000\npriority_1=#00ff00\npriority_3=#0000ff\n",
         {{255, 0, 0}, {0, 255, 0}}},
        {"a value without # loads nothing", "priority_0=ff0000\npriority_1=#00ff00\n", {}},
        {"a value of eight characters ends the list",
         "priority_0=#0aabff\npriority_1=#00ff001\n",
         {{10, 171, 255}}},
        {"capital hexadecimal digits are read", "priority_0=#FFA0B0\n", {{255, 160, 176}}},
        {"an unparsable pair counts as 0", "priority_0=#zz10ff\n", {{0, 16, 255}}},
        {"a list that does not start at 0 is empty", "priority_1=#ff0000\n", {}},
        {"an empty group is an empty list", "", {}},
    };
    int caseNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString folder = QString::number(++caseNumber);
        // The group header is added here, so an empty body still leaves the group present, with no
        // keys.
        WriteConfigFile("[lidar_id_color]\n" + c.group, folder);
        auto config = MakeConfig(folder);
        EXPECT_EQ(config->GetLidarIdColors(), c.want);
    }
}

TEST_F(ViewerConfigTest, ColoursAreWrittenAsLowerCaseHexWithLeadingZeros)
{
    auto config = MakeConfig();
    // The colour 10, 171, 255 must appear as 0aabff: two lower-case digits per channel, with a
    // leading zero where needed.
    config->SetLidarIdColors({{10, 171, 255}, {0, 0, 0}});
    ASSERT_EQ(config->Save(), 1);
    const QByteArray text = ReadConfigFile();
    // Matching the trailing newline makes sure nothing follows the six digits.
    EXPECT_TRUE(text.contains("priority_0=#0aabff\n")) << text.constData();
    EXPECT_TRUE(text.contains("priority_1=#000000\n")) << text.constData();
}

TEST_F(ViewerConfigTest, SaveReportsAFileThatCannotBeWritten)
{
    auto config = MakeConfig();
    config->SetGrid(QStringLiteral("grid_type"), 1);
    // A folder where the file should be: the write fails even for root.
    ASSERT_TRUE(QDir().mkpath(ConfigPath()));
    // The path was fixed when the store was made, so Save tries the blocked path and reports -1
    // instead of falling back.
    EXPECT_EQ(config->Save(), -1);
}

TEST_F(ViewerConfigTest, ProgramFolderWithoutParentHasNoFile)
{
    // The root folder has no parent to hold data/config, so the store gets no path at all and does
    // not use the user folder.
    ViewerConfig config(QStringLiteral("/"), UserDir());
    EXPECT_TRUE(config.GetFilePath().isEmpty());
    EXPECT_FALSE(config.IsFileFound());
    EXPECT_EQ(config.Save(), -1);
}

TEST_F(ViewerConfigTest, UnwritableProgramSideFallsBackToTheUserFolder)
{
    // A plain file named data makes data/config impossible to create.
    QFile blocker(m_root.filePath(QStringLiteral("data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto config = MakeConfig();
    // The fallback file sits directly in the user folder, with no data/config below it.
    EXPECT_EQ(config->GetFilePath(), QDir(UserDir()).filePath(QStringLiteral("Config.ini")));
    config->SetGrid(QStringLiteral("grid_type"), 1);
    // Save succeeds although the fixture never made the user folder, so the store creates it
    // itself.
    EXPECT_EQ(config->Save(), 1);
    EXPECT_TRUE(QFile::exists(QDir(UserDir()).filePath(QStringLiteral("Config.ini"))));
}

TEST_F(ViewerConfigTest, ASecondStoreIsNotTheInstanceAndHasNoFile)
{
    auto first = MakeConfig();
    auto second = MakeConfig();
    EXPECT_EQ(ViewerConfig::GetInstance(), first.get());
    // Only the instance gets a file path, so a second live store cannot save.
    EXPECT_TRUE(second->GetFilePath().isEmpty());
    EXPECT_EQ(second->Save(), -1);
}

TEST(LidarIdColors, StoredColoursFirstThenDefaults)
{
    // The completed list always has the length of the defaults, nine here, as the last case shows.
    const std::vector<RgbColor> defaults(kDefaultLidarIdColors.begin(),
                                         kDefaultLidarIdColors.end());
    EXPECT_EQ(CompleteLidarIdColors({}), defaults);

    // Stored colours replace the defaults from index 0 on; the remaining slots keep their default.
    std::vector<RgbColor> want = defaults;
    want[0] = {1, 1, 1};
    want[1] = {2, 2, 2};
    EXPECT_EQ(CompleteLidarIdColors({{1, 1, 1}, {2, 2, 2}}), want);

    const std::vector<RgbColor> eleven(11, RgbColor{7, 7, 7});
    // Stored colours beyond the nine slots are dropped.
    EXPECT_EQ(CompleteLidarIdColors(eleven), std::vector<RgbColor>(9, RgbColor{7, 7, 7}));
}

}  // namespace
