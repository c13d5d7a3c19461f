// The CSV point loader: the row reader's edge table, loads through the worker thread with their
// reports and error codes, chunking, recolouring and a save-then-load round trip.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include <gtest/gtest.h>

#include "core/byte_io.h"
#include "files/CsvSaverImpl.h"
#include "files/PointLoader.h"
#include "files/PointLoaderTaskCsv.h"
#include "files/csv_loading.h"
#include "files/csv_reading.h"
#include "process_memory.h"

namespace {

// A valid row of 19 fields ending in CR LF. It has error code 0x1F in column 4, timestamp type 1
// in column 5, X, Y and Z in columns 8 to 10, and reflectivity 77 in column 11.
const char kRow[] = "5,1,2,0,0x1F,1,2,1234567890123,1.5,-2.25,0.125,77,3,1500,-2250,125,0,0,0\r\n";

// Hands the parser the line's bytes and its length rather than a terminated string.
bool Parse(const std::string& line, PclPointDetail& out)
{
    return ParseCsvRow(line.data(), line.size(), out);
}

TEST(CsvReading, ColumnCountIsTheOnlyValidation)
{
    struct Case {
        const char* why;
        std::string line;
        bool ok;
    };
    const Case cases[] = {
        {"exactly 19 fields with its line end", kRow, true},
        {"19 fields without a line end", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0", true},
        {"18 fields", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n", false},
        {"a trailing comma gives 20", "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,\r\n", false},
        {"blank line", "\r\n", false},
        {"empty fields still count", ",,,,,,,,,,,,,,,,,,\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PclPointDetail p;
        // 99 differs from every value the cases' lines hold, so any write to reflectivity by a
        // refused line would show.
        p.reflectivity = 99;
        EXPECT_EQ(Parse(c.line, p), c.ok);
        if (!c.ok) {
            EXPECT_EQ(p.reflectivity, 99) << "a refused line leaves the record alone";
        }
    }
}

TEST(CsvReading, EachColumnConvertsOnItsOwn)
{
    // Replaces column `col` of a zero row with `text`.
    auto row = [](int col, const std::string& text, int tsType = 1) {
        std::string out;
        for (int i = 0; i < 19; ++i) {
            out += i == col ? text : (i == 5 ? std::to_string(tsType) : "0");
            out += i == 18 ? "\r\n" : ",";
        }
        return out;
    };
    struct Case {
        const char* why;
        std::string line;
        std::function<bool(const PclPointDetail&)> check;
    };
    const uint8_t ts3[8] = {20, 5, 17, 8, 0x10, 0x0E, 0, 0};  // 3600 little-endian
    // Text that does not convert, or a value out of its column's range, reads as 0 rather than
    // being clamped. One-byte columns keep the low 8 bits of a value that fits in signed 32 bits:
    // 300 & 0xFF = 44.
    const Case cases[] = {
        {"hex with 0x", row(4, "0x1F"), [](auto& p) { return p.error_code == 31u; }},
        {"hex without 0x", row(4, "1F"), [](auto& p) { return p.error_code == 31u; }},
        {"hex top bit", row(4, "0x80000001"), [](auto& p) { return p.error_code == 2147483649u; }},
        {"hex beyond 32 bits", row(4, "0x100000000"), [](auto& p) { return p.error_code == 0u; }},
        {"one-byte column keeps the low 8 bits", row(11, "300"),
         [](auto& p) { return p.reflectivity == 44; }},
        {"one-byte column beyond signed 32 bits", row(0, "4294967296"),
         [](auto& p) { return p.version == 0; }},
        {"non-numeric X", row(8, "abc"), [](auto& p) { return p.x == 0.0f; }},
        {"blanks around a number", row(9, "  -2.5 "), [](auto& p) { return p.y == -2.5f; }},
        {"float beyond single precision", row(10, "1e39"), [](auto& p) { return p.z == 0.0f; }},
        {"signed column beyond 32 bits", row(13, "3000000000"),
         [](auto& p) { return p.ori_x == 0; }},
        {"negative signed column", row(14, "-2250"), [](auto& p) { return p.ori_y == -2250; }},
        {"unsigned column refuses a sign", row(16, "-1"),
         [](auto& p) { return p.ori_radius == 0u; }},
        {"unsigned column at its top", row(17, "4294967295"),
         [](auto& p) { return p.ori_theta == 4294967295u; }},
        {"timestamp type 3 in five parts", row(7, "20-5-17-8-3600", 3),
         [&](auto& p) { return std::memcmp(p.timestamp, ts3, 8) == 0; }},
        {"timestamp type 3 with two parts: the rest reads 0", row(7, "20-5", 3),
         [](auto& p) {
             const uint8_t want[8] = {20, 5, 0, 0, 0, 0, 0, 0};
             return std::memcmp(p.timestamp, want, 8) == 0;
         }},
        {"timestamp type 4 signed", row(7, "-5", 4),
         [](auto& p) { return ReadLe64(p.timestamp) == static_cast<uint64_t>(-5); }},
        {"timestamp of another type unsigned 64-bit", row(7, "18446744073709551615", 1),
         [](auto& p) { return ReadLe64(p.timestamp) == UINT64_MAX; }},
        {"negative timestamp of an unsigned type", row(7, "-5", 1),
         [](auto& p) { return ReadLe64(p.timestamp) == 0u; }},
    };
    // Every case has 19 fields and must parse; check then looks at the one converted field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PclPointDetail p;
        ASSERT_TRUE(Parse(c.line, p));
        EXPECT_TRUE(c.check(p));
    }
}

// The reader takes a quicker way for plain fields (a few digits, a simple decimal number);
// whatever the field, the value is the one the standard conversion of the same text gives.
TEST(CsvReading, PlainFieldsReadAsTheStandardConversion)
{
    // A fixed seed keeps the 200000 random lines the same on every run.
    std::mt19937 random(20261214);
    // Draws count characters from the first size characters of alphabet.
    const auto digits = [&](int count, const char* alphabet, int size) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            out += alphabet[random() % static_cast<unsigned>(size)];
        }
        return out;
    };
    // A number from lo to hi, both included.
    const auto pick = [&](int lo, int hi) {
        return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1));
    };
    // The standard conversion of the whole text, 0 when it does not convert whole.
    const auto standard = [](const std::string& text, auto value, int base = 10) {
        const char* end = text.data() + text.size();
        const std::from_chars_result r = std::from_chars(text.data(), end, value, base);
        // from_chars must consume the whole text without error; otherwise the expected value is 0,
        // which the parser gives a field that does not convert.
        return r.ec == std::errc() && r.ptr == end ? value : decltype(value){};
    };
    const auto standardFloat = [](const std::string& text) {
        float value = 0.0f;
        const char* end = text.data() + text.size();
        const std::from_chars_result r = std::from_chars(text.data(), end, value);
        return r.ec == std::errc() && r.ptr == end ? value : 0.0f;
    };
    for (int i = 0; i < 200000; ++i) {
        // Columns: 4 error code (hex), 7 timestamp (type 1: unsigned 64-bit), 8 X, 11
        // reflectivity (one byte), 13 Ori_x (signed 32-bit), 16 Ori_radius (unsigned 32-bit).
        std::string hex = digits(pick(1, 10), "0123456789abcdefABCDEF", 22);
        // from_chars takes no 0x prefix, so the expected value comes from the digits alone, while
        // the line may carry 0x or 0X.
        const std::string hexDigits = hex;
        if (random() % 2 != 0) {
            hex = (random() % 2 != 0 ? "0x" : "0X") + hex;
        }
        // Up to 21 digits, more than a 64-bit unsigned value holds, so some timestamps must read
        // 0.
        const std::string timestamp = digits(pick(1, 21), "0123456789", 10);
        // Up to 9 digits; three times in four a point is put anywhere, first and last place
        // included, and half of the results are negative.
        std::string x = digits(pick(1, 9), "0123456789", 10);
        if (random() % 4 != 0) {
            x.insert(static_cast<size_t>(pick(0, static_cast<int>(x.size()))), ".");
        }
        if (random() % 2 != 0) {
            x = "-" + x;
        }
        // Up to 11 digits: values beyond signed 32 bits read 0, and the others keep only their low
        // byte.
        const std::string reflectivity = digits(pick(1, 11), "0123456789", 10);
        const std::string oriX =
            (random() % 2 != 0 ? "-" : "") + digits(pick(1, 11), "0123456789", 10);
        const std::string radius = digits(pick(1, 11), "0123456789", 10);
        // Columns 4, 7, 8, 11, 13 and 16 hold the random text and the rest hold 0, with column 5
        // giving timestamp type 1. Half the lines end in CR LF and half have no line end.
        const std::string line = "0,0,0,0," + hex + ",1,0," + timestamp + "," + x + ",0,0," +
                                 reflectivity + ",0," + oriX + ",0,0," + radius +
                                 (random() % 2 != 0 ? ",0,0\r\n" : ",0,0");
        SCOPED_TRACE(line);
        PclPointDetail p;
        ASSERT_TRUE(Parse(line, p));
        ASSERT_EQ(p.error_code, standard(hexDigits, uint32_t{}, 16));
        ASSERT_EQ(ReadLe64(p.timestamp), standard(timestamp, uint64_t{}));
        const float wantX = standardFloat(x);
        // Compares the bits, because == counts -0.0 and 0.0 as equal, and "-0" is one of the texts
        // drawn.
        ASSERT_EQ(std::memcmp(&p.x, &wantX, sizeof wantX), 0) << p.x << " vs " << wantX;
        ASSERT_EQ(
            p.reflectivity,
            static_cast<uint8_t>(static_cast<uint32_t>(standard(reflectivity, int32_t{})) & 0xFF));
        ASSERT_EQ(p.ori_x, standard(oriX, int32_t{}));
        ASSERT_EQ(p.ori_radius, standard(radius, uint32_t{}));
    }
}

class PointLoaderTest : public ::testing::Test {
protected:
    // Writes text to name in the temporary directory, replacing any earlier content, and returns
    // the path.
    QString Write(const std::string& text, const QString& name = "p.csv")
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
        return path;
    }

    // Loads and waits for the final report; the reports in order.
    std::vector<int> Load(const QString& path)
    {
        QSignalSpy spy(&m_loader, &PointLoader::MsgLoadPercent);
        EXPECT_EQ(m_loader.LoadFile(path, PointLoader::kTypeCsv), 1);
        // Waits up to a minute for a final report: 100 for success, or any negative value for
        // failure.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !spy.isEmpty() &&
                       (spy.last().at(0).toInt() == 100 || spy.last().at(0).toInt() < 0);
            },
            60000));
        std::vector<int> reports;
        for (const QList<QVariant>& args : spy) {
            reports.push_back(args.at(0).toInt());
        }
        return reports;
    }

    // Reads both the records and the display cloud; a mismatch in their counts fails the calling
    // test.
    size_t Points()
    {
        std::vector<PclPointDetail> records;
        m_loader.GetPoints(records);
        const FrameCloud cloud = MakeFrameCloud();
        m_loader.GetCloud(cloud);
        EXPECT_EQ(records.size(), cloud->size()) << "records and cloud always agree";
        return records.size();
    }

    QTemporaryDir m_dir;
    PointLoader m_loader;
};

TEST_F(PointLoaderTest, OutcomesOfALoad)
{
    const std::string header = "Version,whatever\r\n";
    // Zero-filled sparse files of kMaxFileSize + 1 and kMaxFileSize bytes, made by resizing rather
    // than writing.
    const QString sparseTooBig = m_dir.filePath("big.csv");
    const QString sparseAtLimit = m_dir.filePath("limit.csv");
    {
        QFile f(sparseTooBig);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(PointLoaderTaskCsv::kMaxFileSize + 1));
        QFile g(sparseAtLimit);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        ASSERT_TRUE(g.resize(PointLoaderTaskCsv::kMaxFileSize));
    }
    struct Case {
        const char* why;
        QString path;
        int finalReport;
        int error;
        size_t points;
    };
    // The cases give these error codes: 0 on success, 1 for a line that is no row, 2 for a file
    // too large, and 3 for a missing file.
    const Case cases[] = {
        {"header and three rows", Write(header + kRow + kRow + kRow, "1.csv"), 100, 0, 3},
        {"the first line is skipped even when it is a row",
         Write(std::string(kRow) + kRow, "2.csv"), 100, 0, 1},
        {"empty file", Write("", "3.csv"), 100, 0, 0},
        {"a bad line after good ones leaves nothing",
         Write(header + kRow + kRow + "1,2,3\r\n" + kRow, "4.csv"), -1, 1, 0},
        {"a blank line at the end", Write(header + kRow + "\r\n", "5.csv"), -1, 1, 0},
        {"missing file", m_dir.filePath("none.csv"), -1, 3, 0},
        {"one byte above 500 MiB is refused unread", sparseTooBig, -1, 2, 0},
        {"exactly 500 MiB is read (its one endless line is no row)", sparseAtLimit, -1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A loaded file first, so a failure shows what it leaves of earlier content.
        ASSERT_EQ(Load(Write(header + kRow + kRow, "before.csv")).back(), 100);
        const std::vector<int> reports = Load(c.path);
        EXPECT_EQ(reports.back(), c.finalReport);
        EXPECT_EQ(m_loader.GetErrorCode(), c.error);
        // The path is reported even when the load fails.
        EXPECT_EQ(m_loader.GetFilePath(), c.path);
        // Refused before reading: the earlier points stay.
        const size_t want = c.error == 2 || c.error == 3 ? 2 : c.points;
        EXPECT_EQ(Points(), want);
    }
}

TEST_F(PointLoaderTest, LasFilesAndUnknownTypesAreRefused)
{
    EXPECT_EQ(m_loader.LoadFile(Write("x", "a.las"), PointLoader::kTypeLas), -1);
    EXPECT_EQ(m_loader.GetErrorCode(), static_cast<int>(PointLoaderError::LasNotSupported));
    EXPECT_EQ(m_loader.LoadFile(Write("x", "a.txt"), 7), -1);
    EXPECT_EQ(m_loader.GetErrorCode(), static_cast<int>(PointLoaderError::Undefined));
    EXPECT_EQ(m_loader.RecomputePoints(), -1) << "nothing loaded yet";
    EXPECT_EQ(m_loader.GetErrorCode(), static_cast<int>(PointLoaderError::Undefined));
}

TEST_F(PointLoaderTest, ChunksOfAMillionRecordsAndOneMore)
{
    // A header and then kChunkSize + 1 rows, so the records run one past a full chunk.
    std::string text = "h\n";
    const std::string line = "0,0,0,0,0,0,0,0,1,2,3,40,0,0,0,0,0,0,0\n";
    // Reserving once avoids regrowing a string of over a million lines.
    text.reserve(text.size() + line.size() * (PointLoaderTaskCsv::kChunkSize + 1));
    for (size_t i = 0; i <= PointLoaderTaskCsv::kChunkSize; ++i) {
        text += line;
    }
    const std::vector<int> reports = Load(Write(text));
    ASSERT_EQ(reports.back(), 100);
    // Reports rise strictly and there are at most 100 of them, the last being 100.
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GT(reports[i], reports[i - 1]) << "each report grows";
    }
    EXPECT_LE(reports.size(), 100u);
    // Every row is loaded, including the one past the chunk.
    EXPECT_EQ(Points(), PointLoaderTaskCsv::kChunkSize + 1);
}

// Compares every field a CSV row fills. It also requires device_index, index and
// extrinsic_enabled, which no column fills, to be 0 in a, the loaded record.
bool SameRecord(const PclPointDetail& a, const PclPointDetail& b)
{
    return a.version == b.version && a.slot == b.slot && a.lidar_id == b.lidar_id &&
           a.reserved == b.reserved && a.error_code == b.error_code &&
           a.timestamp_type == b.timestamp_type && a.data_type == b.data_type &&
           std::memcmp(a.timestamp, b.timestamp, 8) == 0 && a.x == b.x && a.y == b.y &&
           a.z == b.z && a.reflectivity == b.reflectivity && a.tag == b.tag && a.ori_x == b.ori_x &&
           a.ori_y == b.ori_y && a.ori_z == b.ori_z && a.ori_radius == b.ori_radius &&
           a.ori_theta == b.ori_theta && a.ori_phi == b.ori_phi && a.device_index == 0 &&
           a.index == 0 && a.extrinsic_enabled == 0;
}

// A file large enough to be read in several blocks on several threads gives the records,
// colours and reports of reading it line by line, wherever its lines meet the blocks; so does
// one that fails part-way.
TEST(PointLoaderTaskCsvLarge, ManyBlocksLoadAsOneLineAtATime)
{
    QTemporaryDir dir;
    // A header that the loader skips whatever it holds, followed by 300000 rows.
    std::string text = "Version,Slot ID,whatever the header holds\r\n";
    const size_t rows = 300000;
    for (size_t i = 0; i < rows; ++i) {
        char line[200];
        // Timestamp types cycle from 0 to 4: type 3 takes the five-part form, type 4 is negative
        // on odd rows, and the rest are unsigned.
        const unsigned type = static_cast<unsigned>(i % 5);
        char ts[64];
        if (type == 3) {
            std::snprintf(ts, sizeof ts, "%u-%u-%u-%u-%zu", 20u, 5u, 17u, 8u, i * 3);
        } else {
            std::snprintf(ts, sizeof ts, "%s%zu", type == 4 && i % 2 ? "-" : "", i * 1000003);
        }
        // Lines of different lengths, some with LF only, padded fields, hex with and without 0x.
        std::snprintf(line, sizeof line,
                      "%zu,%zu,2,0,%s%zX,%u,2,%s,%.*f,-%.3f, %g ,%zu,%zu,%d,-7,9,%zu,0,1%s",
                      i % 300, i % 9, i % 2 ? "0x" : "", i * 2654435761u, type, ts,
                      static_cast<int>(i % 7), static_cast<double>(i % 100000) * 0.00123,
                      static_cast<double>(i % 777) * 0.5, static_cast<double>(i) * 1e-3, i % 256,
                      i % 16, static_cast<int>(i) - 150000, i, i % 3 == 0 ? "\n" : "\r\n");
        text += line;
    }
    // A last row without a line end, which must still load.
    text += "1,2,3,4,5,6,7,8,9.5,10,11,12,13,14,15,16,17,18,19";  // no line end

    // What one line at a time gives: a line that is no row, or one longer than the longest
    // line allowed, ends the load there.
    struct Want {
        std::vector<PclPointDetail> records;
        std::vector<int> reports;
    };
    // The reference reader skips the first line. Each later line, its line feed included, must be
    // at most kMaxLineLength bytes and parse as a row; otherwise -1 is added to the reports so far
    // and no records are kept.
    const auto lineByLine = [](const std::string& file) {
        Want want;
        int last = 0;
        size_t at = file.find('\n') + 1;
        while (at < file.size()) {
            size_t end = file.find('\n', at);
            end = end == std::string::npos ? file.size() : end + 1;
            PclPointDetail p;
            if (end - at > static_cast<size_t>(PointLoaderTaskCsv::kMaxLineLength) ||
                !ParseCsvRow(file.data() + at, end - at, p)) {
                want.reports.push_back(-1);
                want.records.clear();
                return want;
            }
            want.records.push_back(p);
            // The share of the file up to this line's end, in whole percent: a line ending at byte
            // 305 of 1000 gives 30. It is reported only when it rises and stays below 100, and 100
            // comes once at the end.
            const int percent = static_cast<int>(static_cast<int64_t>(end) * 100 /
                                                 static_cast<int64_t>(file.size()));
            if (percent > last && percent < 100) {
                want.reports.push_back(last = percent);
            }
            at = end;
        }
        want.reports.push_back(100);
        return want;
    };

    // Pads the line that ends last before pos so that its line feed lands on pos; the spaces go
    // to its last field, which ignores them.
    const auto feedAt = [](std::string file, size_t pos) {
        size_t feed = file.rfind('\n', pos);
        const size_t padAt = file[feed - 1] == '\r' ? feed - 1 : feed;
        file.insert(padAt, pos - feed, ' ');
        return file;
    };
    // A row of exactly length bytes with its line feed, put in where a line starts near pos.
    const auto rowOfLength = [](std::string file, size_t pos, size_t length) {
        std::string row = "1,2,3,4,5,6,7,8,9.5,10,11,12,13,14,15,16,17,18,19";
        row.append(length - row.size() - 1, ' ');
        row += '\n';
        file.insert(file.find('\n', pos) + 1, row);
        return file;
    };
    // The line put in after the line feed at or after pos.
    const auto rowAt = [](std::string file, size_t pos, const std::string& line) {
        file.insert(file.find('\n', pos) + 1, line);
        return file;
    };
    // A row of length bytes without line end.
    const auto lastLine = [](size_t length) {
        std::string row = "1,2,3,4,5,6,7,8,9.5,10,11,12,13,14,15,16,17,18,";
        row.append(length - row.size() - 1, ' ');
        return row + "7";
    };
    const size_t block = static_cast<size_t>(kCsvBlockSize);
    const size_t longest = static_cast<size_t>(PointLoaderTaskCsv::kMaxLineLength);
    std::string broken = text;
    // "1,2,3\r\n" goes in after the first line feed past four fifths of the file, so the reference
    // stops there with -1 and no records.
    broken.insert(broken.find('\n', broken.size() * 4 / 5) + 1, "1,2,3\r\n");
    struct Case {
        const char* why;
        std::string file;
    };
    // Positions are given in units of kCsvBlockSize, so line feeds and the longest lines land just
    // before, on and just after block starts.
    const Case cases[] = {
        {"whole", text},
        {"a bad line four fifths in", broken},
        {"a line feed is the last byte of a block", feedAt(text, 2 * block - 1)},
        {"a line feed is the first byte of a block", feedAt(text, 2 * block)},
        {"a line feed is the second byte of a block", feedAt(text, 2 * block + 1)},
        {"the longest row allowed runs over a block's start",
         rowOfLength(text, 3 * block - longest / 2, longest)},
        {"the longest row allowed inside a block",
         rowOfLength(text, 2 * block + block / 2, longest)},
        {"a line one byte longer inside a block",
         rowOfLength(text, 2 * block + block / 2, longest + 1)},
        {"a line one byte longer over a block's start",
         rowOfLength(text, 3 * block - longest / 2, longest + 1)},
        {"a last line without line end as long as allowed", text + "\n" + lastLine(longest)},
        {"a last line without line end one byte too long", text + "\n" + lastLine(longest + 1)},
        {"a row of 18 commas, its 19 fields empty",
         rowAt(text, 2 * block + 5000, ",,,,,,,,,,,,,,,,,,\n")},
        {"a line too short for a row over a block's start",
         rowAt(feedAt(text, 2 * block - 3), 2 * block - 3, "1,2\n")},
        {"a blank line first in a block", rowAt(feedAt(text, 2 * block - 1), 2 * block - 1, "\n")},
        {"a last line without line end too short for a row", text + "\n1,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string* file = &c.file;
        const QString path = dir.filePath("large.csv");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(file->data(), static_cast<qint64>(file->size())),
                      static_cast<qint64>(file->size()));
        }
        const Want want = lineByLine(*file);
        // The load has ended when MsgLoadFileHandle returns, with its reports gathered in order by
        // the connected lambda.
        PointLoaderTaskCsv task;
        std::vector<int> reports;
        QObject::connect(&task, &PointLoaderTask::MsgLoadPercent,
                         [&](int percent) { reports.push_back(percent); });
        task.MsgLoadFileHandle(path);
        EXPECT_EQ(reports, want.reports);
        std::vector<PclPointDetail> records;
        task.GetPoints(records);
        const FrameCloud cloud = MakeFrameCloud();
        task.GetCloud(cloud);
        ASSERT_EQ(records.size(), want.records.size());
        ASSERT_EQ(cloud->size(), want.records.size());
        // The cloud's width equals its point count, as for an unorganized PCL cloud.
        EXPECT_EQ(cloud->width, want.records.size());
        // Each record matches the reference's. Each cloud point takes its X, Y and Z and the
        // reflectivity's colour from kReflectivityColors, and is fully opaque.
        for (size_t i = 0; i < records.size(); ++i) {
            ASSERT_TRUE(SameRecord(records[i], want.records[i])) << "record " << i;
            const pcl::PointXYZRGBA& point = cloud->at(i);
            const ColorRgb colour = kReflectivityColors[want.records[i].reflectivity];
            ASSERT_TRUE(point.x == want.records[i].x && point.y == want.records[i].y &&
                        point.z == want.records[i].z && point.r == colour.red &&
                        point.g == colour.green && point.b == colour.blue && point.a == 255)
                << "point " << i;
        }
    }
}

// A file that changes between counting its lines and parsing them, its size kept, while every
// line stays a row: a block that holds other lines than were counted in it must fail the parse,
// rather than write a row that another block writes as well, leave another row unwritten, or
// drop a row.
TEST(CsvLoading, BlocksWhoseLinesChangedBetweenThePassesFailTheParse)
{
    // Lines of these lengths (line feed included), each a row padded with blanks; the first is
    // the header.
    const auto fileOf = [](const std::vector<size_t>& lengths) {
        std::string file;
        for (size_t length : lengths) {
            std::string row = "1,2,3,4,5,6,7,8,9.5,10,11,12,13,14,15,16,17,18,19";
            row.append(length - row.size() - 1, ' ');
            file += row + '\n';
        }
        return file;
    };
    // Lines of 120 bytes, but for one line of 200 from 100 bytes before each block's start to
    // 100 after it, and a line before it that fills the gap.
    const size_t block = static_cast<size_t>(kCsvBlockSize);
    const size_t blocks = 5;
    std::vector<size_t> lengths;
    std::vector<size_t> spanning;  // the index of the line over the start of block k, k >= 1
    size_t pos = 0;
    for (size_t k = 1; k < blocks; ++k) {
        // 120-byte lines run until less than 180 bytes remain before k·block − 100. A filler line
        // of 60 to 179 bytes ends there, and then a 200-byte line runs from 100 bytes before block
        // k's start to 100 bytes after it.
        for (; k * block - 100 - pos >= 180; pos += 120) {
            lengths.push_back(120);
        }
        lengths.push_back(k * block - 100 - pos);
        spanning.push_back(lengths.size());
        lengths.push_back(200);
        pos = k * block + 100;
    }
    // 120-byte lines fill most of the fifth block without reaching its end, so the file spans five
    // blocks.
    lengths.insert(lengths.end(), (block - 200) / 120, 120);

    // Each change keeps the file's size; all but the last keep its number of lines too.
    struct Case {
        const char* why;
        std::function<void(std::vector<size_t>&)> change;
        size_t linesGained;
    };
    const Case cases[] = {
        {"a line feed moves back over a block's start",
         [&](std::vector<size_t>& l) {
             const size_t i = spanning[1];  // ends 100 bytes after the start of block 2
             // Its line feed moves from 100 bytes after block 2's start to 40 bytes before it. The
             // next line grows by the same 140 bytes, so nothing after it moves.
             l[i] -= 140;
             l[i + 1] += 140;
         },
         0},
        {"a line feed moves on over a block's start",
         [&](std::vector<size_t>& l) {
             const size_t i = spanning[1] - 1;  // ends 100 bytes before the start of block 2
             // The filler's line feed moves from 100 bytes before block 2's start to 40 bytes
             // after it, and the 200-byte line shrinks to 60.
             l[i] += 140;
             l[i + 1] -= 140;
         },
         0},
        {"one block loses a line and a later one gains one",
         [&](std::vector<size_t>& l) {
             // Block 1 loses a line by merging two, and block 3 gains one by splitting a 120-byte
             // line into two of 60, so the total number of lines stays the same.
             const size_t lost = spanning[0] + 10;
             l[lost] += l[lost + 1];
             l.erase(l.begin() + static_cast<std::ptrdiff_t>(lost + 1));
             const size_t gained = spanning[2] + 10;
             l[gained] = 60;
             l.insert(l.begin() + static_cast<std::ptrdiff_t>(gained + 1), 60);
         },
         0},
        {"one block gains a line and none loses one: a row rewritten as two",
         [&](std::vector<size_t>& l) {
             // A 120-byte line in block 2 becomes two lines of 60, one line more in all.
             const size_t split = spanning[1] + 10;
             l[split] = 60;
             l.insert(l.begin() + static_cast<std::ptrdiff_t>(split + 1), 60);
         },
         1},
    };

    QTemporaryDir dir;
    const QString path = dir.filePath("changing.csv");
    const auto write = [&](const std::string& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(text.data(), static_cast<qint64>(text.size())),
                  static_cast<qint64>(text.size()));
    };
    const unsigned threads = 4;
    // Counts the lines in each block of the file now on disk, using four threads.
    const auto scanOf = [&](const std::string& text) {
        return ScanCsvLines(path, static_cast<int64_t>(text.size()),
                            PointLoaderTaskCsv::kMaxLineLength, threads);
    };
    // Sizes one chunk and one cloud for the rows the scan counted, leaving out the header. It then
    // parses the file now on disk against that scan, ignoring reports, and returns true when the
    // parse succeeds.
    const auto parse = [&](const CsvLineScan& scan, const std::string& text) {
        const size_t rows = static_cast<size_t>(scan.lines - 1);
        std::vector<CsvRecords> chunks(1, CsvRecords(rows));
        CsvPoints cloud(rows);
        CsvRowSink sink;
        sink.chunks = chunks.data();
        sink.chunkSize = rows;
        sink.cloud = cloud.data();
        sink.rows = rows;
        sink.fileSize = static_cast<int64_t>(text.size());
        return ParseCsvLines(path, scan, PointLoaderTaskCsv::kMaxLineLength, threads, sink,
                             [](int) {});
    };

    const std::string before = fileOf(lengths);
    // The unchanged file takes exactly five blocks.
    ASSERT_EQ((before.size() + block - 1) / block, blocks);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<size_t> changed = lengths;
        c.change(changed);
        const std::string after = fileOf(changed);
        ASSERT_EQ(after.size(), before.size());
        ASSERT_EQ(changed.size(), lengths.size() + c.linesGained);
        // Either file on its own loads.
        write(after);
        ASSERT_TRUE(parse(scanOf(after), after));
        write(before);
        const CsvLineScan scan = scanOf(before);
        ASSERT_TRUE(parse(scan, before));
        // The size matches the scan, and in the first three cases so does the line count, so the
        // parse must notice the change block by block.
        write(after);
        EXPECT_FALSE(parse(scan, after)) << "the blocks' lines changed since the scan";
    }
}

// The count of lines ends at the first line after the header that cannot be a row: fewer bytes
// before its line end than a row's 18 separators, its line feed not counted and a carriage
// return counted (it belongs to the last field). Nothing is sized for the lines after it.
TEST(CsvLoading, TheCountEndsAtTheFirstLineTooShortForARow)
{
    const size_t block = static_cast<size_t>(kCsvBlockSize);
    // Rows of 40 bytes but the last, which takes the rest: bytes in all, 0 or at least 19.
    const auto rows = [](size_t bytes) {
        std::string out;
        while (bytes > 0) {
            const size_t length = bytes >= 80 ? 40 : bytes;
            out += std::string(18, ',') + std::string(length - 19, ' ') + '\n';
            bytes -= length;
        }
        return out;
    };
    const std::string commas17(17, ',');
    const std::string commas18(18, ',');
    const size_t none = std::string::npos;
    struct Case {
        const char* why;
        std::string file;
        size_t badAt;  // where the line that cannot be a row starts, or none
    };
    // "h\n" is 2 bytes and rows(40) adds 40 more, so a bad line after them starts at byte 42.
    const Case cases[] = {
        {"17 bytes before the line feed", "h\n" + rows(40) + commas17 + "\n" + rows(40), 42},
        {"18 commas are a row", "h\n" + commas18 + "\n" + rows(40), none},
        {"a carriage return is a byte of the last field", "h\n" + commas17 + "\r\n" + rows(40),
         none},
        {"a blank line", "h\n" + rows(40) + "\n" + rows(40), 42},
        {"a blank line at the end", "h\n" + rows(40) + "\n", 42},
        {"a last line without line feed of 3 bytes", "h\n" + rows(40) + "1,2", 42},
        {"a last line without line feed of 18 bytes", "h\n" + rows(40) + commas18, none},
        {"a blank header", "\n" + rows(40), none},
        {"a short line after a blank header", "\n1,2\n" + rows(40), 1},
        {"a header alone without line feed", "h", none},
        {"a short line over a block's start", "h\n" + rows(block - 4) + "1,2\n" + rows(40),
         block - 2},
        {"a blank line first in a block", "h\n" + rows(block - 2) + "\n" + rows(80), block},
        {"a short line last in a block", "h\n" + rows(block - 6) + "1,2\n" + rows(80), block - 4},
        {"a short line blocks in, the blocks before it counted whole",
         "h\n" + rows(3 * block + 998) + "1,2\n" + rows(block), 3 * block + 1000},
        {"rows over several blocks", "h\n" + rows(3 * block), none},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("short.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(c.file.data(), static_cast<qint64>(c.file.size())),
                      static_cast<qint64>(c.file.size()));
        }
        const CsvLineScan scan = ScanCsvLines(path, static_cast<int64_t>(c.file.size()),
                                              PointLoaderTaskCsv::kMaxLineLength, 4);
        ASSERT_TRUE(scan.readable);
        // The scan stops where the bad line starts, or at the file's end; lines, line feeds and
        // blocks are counted only up to that point.
        const size_t end = c.badAt == none ? c.file.size() : c.badAt;
        EXPECT_EQ(scan.badLine, c.badAt != none);
        EXPECT_EQ(scan.end, static_cast<int64_t>(end));
        const auto feeds = static_cast<uint64_t>(
            std::count(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
        // A last line without a line feed still counts, so "h" alone is one line.
        const bool unended = end > 0 && c.file[end - 1] != '\n';
        EXPECT_EQ(scan.lines, feeds + (unended ? 1 : 0));
        // There is one count per block the counted bytes touch, so 3 * block + 1000 bytes give
        // four counts, and the counts add up to all the lines.
        EXPECT_EQ(scan.blockLines.size(), (end + block - 1) / block);
        EXPECT_EQ(std::accumulate(scan.blockLines.begin(), scan.blockLines.end(), uint64_t{0}),
                  scan.lines);
    }
}

// A file of lines that cannot be rows fails at its second line, as a line-by-line read does, and
// without room made for its lines: the load's peak memory stays below a bound set by the read
// buffers (a few of 4 MiB on each of up to 8 threads), whatever the number of lines.
TEST(PointLoaderTaskCsvMemory, LinesTooShortForRowsFailWithoutRoomForThem)
{
    // This first reset only checks that resetting works here; the reset just before each load sets
    // the baseline.
    ASSERT_TRUE(ResetPeakResident()) << "the peak resident size cannot be reset";
    const int64_t boundKiB = 128 * 1024;
    struct Case {
        const char* why;
        std::string line;
    };
    const Case cases[] = {
        {"20 MiB of blank lines", "\n"},
        {"20 MiB of lines of two fields", "1,2\n"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("short.csv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        {
            std::string text = "Version,Slot ID,LiDAR Index\r\n";
            // 20 << 20 bytes of lines follow the header.
            const size_t size = size_t{20} << 20;
            text.reserve(size + c.line.size());
            while (text.size() < size) {
                text += c.line;
            }
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(text.data(), static_cast<qint64>(text.size())),
                      static_cast<qint64>(text.size()));
        }
        PointLoaderTaskCsv task;
        std::vector<int> reports;
        // Reserved up front, so storing reports allocates nothing during the measured load.
        reports.reserve(128);
        QObject::connect(&task, &PointLoaderTask::MsgLoadPercent,
                         [&](int percent) { reports.push_back(percent); });
        ASSERT_TRUE(ResetPeakResident());
        const int64_t beforeKiB = ProcessStatusKiB("VmRSS");
        task.MsgLoadFileHandle(path);
        // Growth is the peak resident size after the load minus the resident size just before it.
        const int64_t growthKiB = ProcessStatusKiB("VmHWM") - beforeKiB;
        // A single report, -1, with no progress reported before it.
        EXPECT_EQ(reports, std::vector<int>{-1});
        EXPECT_EQ(task.GetResultCode(), PointLoaderTask::kResultBadFormat);
        EXPECT_EQ(task.RecordCount(), 0u);
        EXPECT_GT(beforeKiB, 0);
        EXPECT_LT(growthKiB, boundKiB) << "peak growth of the load in KiB";
    }
}

// A load whose storage cannot be had fails with a result of its own and leaves the task empty,
// idle and its files closed; the process goes on, and the next load works.
TEST(PointLoaderTaskCsvMemory, ALoadWhoseStorageCannotBeHadFailsAndTheNextOneWorks)
{
    if (kSanitizedBuild) {
        GTEST_SKIP() << "the sanitizers' allocators reserve more address space than the limit "
                        "leaves, and end the process when an allocation fails";
    }
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const std::string& text) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(f.write(text.data(), static_cast<qint64>(text.size())),
                  static_cast<qint64>(text.size()));
        return path;
    };
    const QString small = write("small.csv", std::string("h\r\n") + kRow + kRow);
    // Rows of 19 empty fields: about 40 MB of records and display points, read on one thread.
    const size_t rows = 400000;
    std::string text = "h\n";
    for (size_t i = 0; i < rows; ++i) {
        text += ",,,,,,,,,,,,,,,,,,\n";
    }
    // The file is small enough that the load runs on one thread.
    ASSERT_EQ(CsvLoadThreads(static_cast<int64_t>(text.size())), 1u);
    const QString large = write("large.csv", text);
    // Frees the text's storage before the address-space limit is set.
    text = std::string();
    const auto openFiles = [] {
        // Counts the entries of /proc/self/fd, which are the process's open file descriptors on
        // Linux.
        return QDir(QStringLiteral("/proc/self/fd"))
            .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
            .size();
    };

    PointLoaderTaskCsv task;
    std::vector<int> reports;
    reports.reserve(256);
    QObject::connect(&task, &PointLoaderTask::MsgLoadPercent,
                     [&](int percent) { reports.push_back(percent); });
    // Points held before, given without a load so that they hold no more room than they take:
    // the limit below leaves room beside them.
    FrameCloudPoints held;
    held.push_back(pcl::PointXYZRGBA());
    ASSERT_TRUE(task.SetPoints(std::vector<PclPointDetail>(1), held));
    const int filesBefore = openFiles();
    {
        // Room for the read buffers, not for the points.
        const AddressSpaceLimit limit(int64_t{24} << 20);
        // The load must really run under the limit, or the test would prove nothing.
        ASSERT_TRUE(limit.IsSet());
        task.MsgLoadFileHandle(large);
    }
    EXPECT_EQ(reports, std::vector<int>{-1});
    EXPECT_EQ(task.GetResultCode(), PointLoaderTask::kResultNoMemory);
    EXPECT_FALSE(task.IsBusy());
    EXPECT_EQ(task.ChunkCount(), 0u);
    // The failure leaves no records at all, not even the one given through SetPoints before it.
    EXPECT_EQ(task.RecordCount(), 0u);
    const FrameCloud cloud = MakeFrameCloud();
    task.GetCloud(cloud);
    EXPECT_EQ(cloud->size(), 0u);
    EXPECT_EQ(openFiles(), filesBefore) << "the file and its readers' handles are closed";

    // The lock is free and nothing is left over: both files load.
    reports.clear();
    // After the limit's block has ended, both the small file and the large one that failed load in
    // full.
    task.MsgLoadFileHandle(small);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 100);
    EXPECT_EQ(task.RecordCount(), 2u);
    reports.clear();
    task.MsgLoadFileHandle(large);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 100);
    EXPECT_EQ(task.RecordCount(), rows);
}

TEST_F(PointLoaderTest, ColoursByReflectivityAndRecolours)
{
    // A header and one kRow, whose reflectivity is 77.
    ASSERT_EQ(Load(Write(std::string("h\r\n") + kRow)).back(), 100);
    const FrameCloud cloud = MakeFrameCloud();
    m_loader.GetCloud(cloud);
    ASSERT_EQ(cloud->size(), 1u);
    // Reflectivity 77: (0, 255, (90 - 77) * 255 / 60), fully opaque.
    EXPECT_EQ(int{cloud->at(0).r}, 0);
    EXPECT_EQ(int{cloud->at(0).g}, 255);
    EXPECT_EQ(int{cloud->at(0).b}, 55);
    EXPECT_EQ(int{cloud->at(0).a}, 255);

    // Each finished recompute emits MsgUpdateVtkWidget once, and the waits below count those
    // signals.
    QSignalSpy updates(&m_loader, &PointLoader::MsgUpdateVtkWidget);
    m_loader.SetColorMode(6);  // sensor id: ignored
    ASSERT_EQ(m_loader.RecomputePoints(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates.size() == 1; }, 30000));
    m_loader.GetCloud(cloud);
    EXPECT_EQ(int{cloud->at(0).b}, 55) << "mode 6 leaves the reflectivity colours";

    m_loader.SetColorMode(1);  // solid white
    ASSERT_EQ(m_loader.RecomputePoints(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates.size() == 2; }, 30000));
    m_loader.GetCloud(cloud);
    EXPECT_EQ(int{cloud->at(0).r}, 255);
    EXPECT_EQ(int{cloud->at(0).b}, 255);
}

TEST_F(PointLoaderTest, SavedPointsLoadBackAsTheyWere)
{
    // Three records, one for each of timestamp types 2, 3 and 4, with values near the ends of
    // their ranges.
    std::vector<PclPointDetail> saved(3);
    for (size_t i = 0; i < saved.size(); ++i) {
        PclPointDetail& p = saved[i];
        p.version = 5;
        p.slot = static_cast<uint8_t>(i);
        p.lidar_id = 2;
        p.reserved = 1;
        // The top bit is set, so the hex column must carry all 32 bits.
        p.error_code = 0x80A1B2C3u + static_cast<uint32_t>(i);
        p.timestamp_type = static_cast<uint8_t>(i + 2);  // 2, 3 and 4: each timestamp form
        p.data_type = static_cast<uint8_t>(i);
        // The same eight timestamp bytes appear under each type, so each of the three text forms
        // must bring them back unchanged.
        const uint8_t ts[8] = {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF};
        std::memcpy(p.timestamp, ts, 8);
        p.x = 1.5f + i;
        // This float has no short exact decimal, so the saved text needs enough digits to load
        // back as the same float.
        p.y = -0.0004f;
        p.z = 123.25f;
        p.reflectivity = static_cast<uint8_t>(200 + i);
        p.tag = 3;
        p.ori_x = -1500;
        p.ori_y = 7;
        // ori_z and ori_radius sit at the top of their signed and unsigned 32-bit ranges.
        p.ori_z = 2147483647;
        p.ori_radius = 4294967295u;
        p.ori_theta = 9000;
        p.ori_phi = 18000;
    }
    CsvSaverImpl saver;
    saver.SetFileName(m_dir.filePath("saved.csv"));
    // Save returns 1 when the file is written.
    ASSERT_EQ(saver.Save(saved), 1);
    ASSERT_EQ(Load(m_dir.filePath("saved.csv")).back(), 100);
    std::vector<PclPointDetail> loaded;
    m_loader.GetPoints(loaded);
    ASSERT_EQ(loaded.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        SCOPED_TRACE(i);
        const PclPointDetail& a = loaded[i];
        const PclPointDetail& b = saved[i];
        EXPECT_EQ(a.version, b.version);
        EXPECT_EQ(a.slot, b.slot);
        EXPECT_EQ(a.lidar_id, b.lidar_id);
        EXPECT_EQ(a.reserved, b.reserved);
        EXPECT_EQ(a.error_code, b.error_code);
        EXPECT_EQ(a.timestamp_type, b.timestamp_type);
        EXPECT_EQ(a.data_type, b.data_type);
        EXPECT_EQ(std::memcmp(a.timestamp, b.timestamp, 8), 0);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.z, b.z);
        EXPECT_EQ(a.reflectivity, b.reflectivity);
        EXPECT_EQ(a.tag, b.tag);
        EXPECT_EQ(a.ori_x, b.ori_x);
        EXPECT_EQ(a.ori_y, b.ori_y);
        EXPECT_EQ(a.ori_z, b.ori_z);
        EXPECT_EQ(a.ori_radius, b.ori_radius);
        EXPECT_EQ(a.ori_theta, b.ori_theta);
        EXPECT_EQ(a.ori_phi, b.ori_phi);
    }
}

}  // namespace
