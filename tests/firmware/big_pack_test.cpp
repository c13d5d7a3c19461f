/*
 * Builds combined hub packages with BuildBigPack and parses them back byte by byte with ReadBack,
 * checking the header, one entry per device type, and each entry's image and name version. Other
 * tests check where the package lives: a private folder that goes away when its BigPackFile is
 * replaced, and a separate file for each build. The rest check refusals: bad inputs, a file-size
 * limit from FileSizeLimit that cuts writes short, and a TMPDIR from TempFolder that names no
 * usable folder. Each failing case must also leave no path, no folder and no files behind.
 */
#include "firmware/big_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/crc.h"
#include "file_size_limit.h"

namespace {

const QString kImages = QStringLiteral(QUEND_FW_IMAGE_DIR);
const QString kArkel = kImages + "/valid/QUEND_ARKEL_FW_03.07.0000.bin";
const QString kElmet = kImages + "/valid/QUEND_ELMET_FW_06.02.0100.bin";

// Reports a failed open as a test failure but still returns what readAll gives, so a missing file
// shows up as a mismatch rather than a crash.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Copies at most sizeof code minus one bytes, so a longer code is cut short; the last byte stays
// as the default-constructed info left it.
HubSubLidarInfo Sub(const char* code, int type)
{
    HubSubLidarInfo info;
    std::strncpy(info.code, code, sizeof info.code - 1);
    info.deviceType = type;
    return info;
}

// Little-endian: starts from the highest byte and shifts each lower one in, so bytes 01 02 00 00
// give 0x0201, that is 513. The caller must make sure four bytes exist at at.
uint32_t Le32(const QByteArray& bytes, int at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    }
    return v;
}

// The combined package as its byte layout describes it.
struct ReadEntry {
    int type = -1;
    uint32_t size = 0;
    int one = 0;
    int version[4] = {};
    QByteArray image;
};
struct ReadPack {
    QByteArray magic;
    uint32_t total = 0;
    int one = 0;
    int count = 0;
    int crc = 0;
    std::vector<ReadEntry> entries;
    bool wellFormed = false;
};

// Parses an eleven-byte header followed by entries laid end to end, each advancing by its own
// size. wellFormed becomes true only when the entries exactly fill the bytes. It stays false if
// the input is shorter than the header, an entry is too small or runs past the end, or fewer than
// ten bytes are left over.
ReadPack ReadBack(const QByteArray& bytes)
{
    ReadPack pack;
    if (bytes.size() < 11) {
        return pack;
    }
    pack.magic = bytes.left(4);                   // "UFSJ"
    pack.total = Le32(bytes, 4);                  // total size
    pack.one = static_cast<uint8_t>(bytes[8]);    // 1
    pack.count = static_cast<uint8_t>(bytes[9]);  // entries
    pack.crc = static_cast<uint8_t>(bytes[10]);   // CRC-8 of bytes 0..9
    int at = 11;
    while (at + 10 <= bytes.size()) {
        ReadEntry entry;
        entry.type = static_cast<uint8_t>(bytes[at]);     // DeviceType
        entry.size = Le32(bytes, at + 1);                 // image size + 10
        entry.one = static_cast<uint8_t>(bytes[at + 5]);  // 1
        for (int i = 0; i < 4; ++i) {                     // version numbers
            entry.version[i] = static_cast<uint8_t>(bytes[at + 6 + i]);
        }
        // A size below 10 would give a negative image length, and a size of 0 would never advance
        // at and so would loop forever; both stop the parse as malformed.
        if (entry.size < 10 || at + static_cast<int>(entry.size) > bytes.size()) {
            return pack;
        }
        entry.image = bytes.mid(at + 10, entry.size - 10);
        pack.entries.push_back(entry);
        at += entry.size;
    }
    pack.wellFormed = at == bytes.size();
    return pack;
}

// Points the process's temporary folder (TMPDIR) at folder while it lives.
class TempFolder {
public:
    // Records whether TMPDIR was set at all, not only its value, so the destructor can unset it
    // rather than leave it set to an empty value.
    explicit TempFolder(const QString& folder)
        : m_wasSet(qEnvironmentVariableIsSet("TMPDIR")), m_previous(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TempFolder()
    {
        if (m_wasSet) {
            qputenv("TMPDIR", m_previous);
        } else {
            qunsetenv("TMPDIR");
        }
    }

private:
    bool m_wasSet;
    QByteArray m_previous;
};

// The names in folder that match filter, joined by spaces.
std::string Entries(const QString& folder, const QString& filter = QStringLiteral("*"))
{
    return QDir(folder)
        .entryList({filter}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .join(QLatin1Char(' '))
        .toStdString();
}

}  // namespace

TEST(BigPackTest, OneEntryPerImageWithTheNamesVersion)
{
    const QMap<QString, HubSubLidarInfo> subs{
        {"ARK1", Sub("ARK1", 1)}, {"ELM1", Sub("ELM1", 3)}, {"ARK2", Sub("ARK2", 1)}};
    BigPackFile pack;
    // Three children but only two types in the path map, keyed by device type; 1 means success.
    ASSERT_EQ(BuildBigPack(subs, {"ARK1", "ELM1", "ARK2"}, {{1, kArkel}, {3, kElmet}}, pack), 1);
    EXPECT_EQ(QFileInfo(pack.path).fileName(), QString("big-pack-temp.bin"));

    const QByteArray bytes = ReadAll(pack.path);
    const ReadPack read = ReadBack(bytes);
    ASSERT_TRUE(read.wellFormed);
    EXPECT_EQ(read.magic, QByteArray("UFSJ"));
    EXPECT_EQ(read.total, static_cast<uint32_t>(bytes.size()));
    EXPECT_EQ(read.one, 1);
    EXPECT_EQ(read.count, 2) << "two Arkels share one entry";
    // The CRC covers bytes 0 to 9, everything in the header before the CRC byte itself.
    EXPECT_EQ(read.crc, CalcCrc8(reinterpret_cast<const uint8_t*>(bytes.constData()), 10, 0x77));
    ASSERT_EQ(read.entries.size(), 2u);

    const QByteArray arkel = ReadAll(kArkel);
    EXPECT_EQ(read.entries[0].type, 1);
    EXPECT_EQ(read.entries[0].size, static_cast<uint32_t>(arkel.size() + 10));
    EXPECT_EQ(read.entries[0].one, 1);
    EXPECT_EQ((std::vector<int>(read.entries[0].version, read.entries[0].version + 4)),
              (std::vector<int>{3, 7, 0, 0}));
    EXPECT_EQ(read.entries[0].image, arkel) << "the whole file, header and trailer included";
    EXPECT_EQ(read.entries[1].type, 3);
    EXPECT_EQ((std::vector<int>(read.entries[1].version, read.entries[1].version + 4)),
              (std::vector<int>{6, 2, 1, 0}))
        << "06.02.0100: the third part splits into 01 and 00";
    EXPECT_EQ(read.entries[1].image, ReadAll(kElmet));
}

TEST(BigPackTest, LivesInAPrivateFolderOutsideTheProgramsAndGoesWithIt)
{
    const QMap<QString, HubSubLidarInfo> subs{{"ARK1", Sub("ARK1", 1)}};
    BigPackFile pack;
    ASSERT_EQ(BuildBigPack(subs, {"ARK1"}, {{1, kArkel}}, pack), 1);
    const QString folder = QFileInfo(pack.path).absolutePath();
    // Compared against the program's own folder, so a package written beside the executable fails
    // here.
    EXPECT_FALSE(pack.path.startsWith(QCoreApplication::applicationDirPath()));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(folder).permissions() & others, QFile::Permissions())
        << "only the owner may enter the folder";

    BigPackFile second;
    ASSERT_EQ(BuildBigPack(subs, {"ARK1"}, {{1, kArkel}}, second), 1);
    EXPECT_NE(second.path, pack.path) << "two hubs' packages never share a file";

    // Replacing the first BigPackFile must remove its folder, while the second package's file must
    // remain, so each build has a folder of its own.
    pack = BigPackFile();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(second.path));
}

TEST(BigPackTest, RefusesUncheckedInputs)
{
    QTemporaryDir copies;
    ASSERT_TRUE(copies.isValid());
    const auto copyAs = [&](const QString& from, const QString& name) {
        const QString to = copies.filePath(name);
        EXPECT_TRUE(QFile::copy(from, to));
        return to;
    };
    const QString otherWord = copyAs(kArkel, "QUEND_FASTA_FW_03.07.0000.bin");
    const QString otherVersion = copyAs(kArkel, "QUEND_ARKEL_FW_03.07.0001.bin");
    const QString shortVersion = copyAs(kArkel, "QUEND_ARKEL_FW_3.7.0.bin");
    const QString threeParts = copyAs(kArkel, "QUEND_ARKEL_03.07.0000.bin");
    const QString noSuffix = copyAs(kArkel, "QUEND_ARKEL_FW_03.07.0000");
    const QString corrupted = kImages + "/bad/v1_header_crc/QUEND_ARKEL_FW_03.07.0000.bin";
    const QString gorva = kImages + "/valid/QUEND_GORVA_FW_11.06.0000.bin";

    const QMap<QString, HubSubLidarInfo> subs{
        {"ARK1", Sub("ARK1", 1)}, {"GOR1", Sub("GOR1", 7)}, {"HUB1", Sub("HUB1", 0)}};
    struct Case {
        const char* why;
        QStringList children;
        QMap<int, QString> paths;
    };
    // Every row must fail with -1; besides the bad name forms, this covers a child missing from
    // subs, a type with no image and an empty child list.
    const Case kCases[] = {
        {"a child not behind the hub", {"ARK1", "NOPE"}, {{1, kArkel}, {0, kArkel}}},
        {"an SDK sensor child", {"GOR1"}, {{7, gorva}}},
        {"a child of the hub's own type",
         {"HUB1"},
         {{0, kImages + "/valid/QUEND_HUB_FW_08.03.0001.bin"}}},
        {"no image for the child's type", {"ARK1"}, {{3, kElmet}}},
        {"another model's word", {"ARK1"}, {{1, otherWord}}},
        {"a name version unlike the header's", {"ARK1"}, {{1, otherVersion}}},
        {"a version not NN.NN.NNNN", {"ARK1"}, {{1, shortVersion}}},
        {"three name parts", {"ARK1"}, {{1, threeParts}}},
        {"no .bin", {"ARK1"}, {{1, noSuffix}}},
        {"a corrupted image", {"ARK1"}, {{1, corrupted}}},
        {"an image that is not there", {"ARK1"}, {{1, copies.filePath("gone.bin")}}},
        {"no child", {}, {{1, kArkel}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        BigPackFile pack;
        EXPECT_EQ(BuildBigPack(subs, c.children, c.paths, pack), -1);
        EXPECT_TRUE(pack.path.isEmpty());
        EXPECT_EQ(pack.folder, nullptr) << "nothing is left behind";
    }
}

TEST(BigPackTest, WritesThatFailPartwayFailTheBuildAndLeaveNothing)
{
    // Arkel's entry then Elmet's: header at 0, Arkel's entry head at 11 and image at 21, Elmet's
    // entry head at 3078 and image at 3088, 4645 bytes in all.
    const QMap<QString, HubSubLidarInfo> subs{{"ARK1", Sub("ARK1", 1)}, {"ELM1", Sub("ELM1", 3)}};
    // Header 11, then a ten-byte head before each image. With a 3057-byte Arkel image and a
    // 1557-byte Elmet image: 11 + 10 + 3057 + 10 + 1557 = 4645.
    const qint64 whole = 11 + 10 + QFileInfo(kArkel).size() + 10 + QFileInfo(kElmet).size();
    ASSERT_EQ(whole, 4645);
    struct Case {
        const char* why;
        rlim_t limit;
        int want;
    };
    // The header written back last rewrites bytes the file already holds, so no limit on the
    // file's size can fail that write alone.
    const Case kCases[] = {
        {"inside the placeholder header", 5, -1},
        {"inside the first image", 2048, -1},
        {"inside the second entry's head", 3080, -1},
        {"inside the second image, one page into the file", 4096, -1},
        {"at the package's last byte", 4644, -1},
        {"room for exactly the package", 4645, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        const TempFolder tempFolder(temp.path());
        BigPackFile pack;
        int result = 0;
        {
            // The limit is scoped to the build alone, so reading the result back and removing the
            // temporary folder run without it.
            const FileSizeLimit limit(c.limit);
            result = BuildBigPack(subs, {"ARK1", "ELM1"}, {{1, kArkel}, {3, kElmet}}, pack);
        }
        EXPECT_EQ(result, c.want);
        if (c.want == 1) {
            const QByteArray bytes = ReadAll(pack.path);
            const ReadPack read = ReadBack(bytes);
            EXPECT_EQ(bytes.size(), whole);
            EXPECT_TRUE(read.wellFormed);
            EXPECT_EQ(read.total, static_cast<uint32_t>(whole));
        } else {
            EXPECT_TRUE(pack.path.isEmpty());
            EXPECT_EQ(pack.folder, nullptr);
            // The private folder was made inside temp, so an empty temp shows that both the folder
            // and any partly written file were removed.
            EXPECT_EQ(Entries(temp.path()), "") << "nothing is left behind";
        }
    }
}

TEST(BigPackTest, ATemporaryFolderThatIsNotThereFailsTheBuild)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QFile plainFile(scratch.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    const QMap<QString, HubSubLidarInfo> subs{{"ARK1", Sub("ARK1", 1)}};
    const QString packFolders = QStringLiteral("quend-big-pack-*");
    // Taken before any run, so the check below shows that a failed build creates no pack folder at
    // the root instead.
    const std::string atRootBefore = Entries(QStringLiteral("/"), packFolders);
    struct Case {
        const char* why;
        QString folder;
    };
    const Case kCases[] = {
        {"a folder that does not exist", scratch.filePath(QStringLiteral("gone"))},
        {"a file", plainFile.fileName()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // TMPDIR now names either a path that does not exist or a regular file; neither can hold
        // the private folder.
        const TempFolder tempFolder(c.folder);
        BigPackFile pack;
        EXPECT_EQ(BuildBigPack(subs, {"ARK1"}, {{1, kArkel}}, pack), -1);
        EXPECT_TRUE(pack.path.isEmpty()) << pack.path.toStdString();
        EXPECT_EQ(Entries(QStringLiteral("/"), packFolders), atRootBefore) << "no folder under /";
        // The scratch folder must still hold only the plain file, so nothing was created beside
        // it.
        EXPECT_EQ(Entries(scratch.path()), "a-file");
    }
}
