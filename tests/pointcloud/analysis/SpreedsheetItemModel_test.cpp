/*
 * Tests the spreadsheet item model that shows picked point records as rows and a chosen list of
 * field numbers as columns. Each test fills the fixture's analysis module with a real pick through
 * PickAll, then calls SetColumns and SetData on the model, which sets rows to match the pick. sort
 * reorders rows by one column, and ClearData empties both rows and columns. The per-field test
 * gives each field number its header, for example 9 for X, 14 for OriX, 17 for OriR and 20 for
 * Idx.
 */
#include "pointcloud/analysis/ui/SpreedsheetItemModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QVariant>

#include "analysis_fixtures.h"

namespace quend::test {
namespace {

// Field numbers for Idx, Reflectivity, Tag, X, Y and Z in that column order, as the header test
// checks.
const QVector<int> kDefaultColumns = {20, 13, 12, 9, 10, 11};

// Three records with distinct fields; the pick puts their positions 0, 1, 2 into the index.
std::vector<PclPointDetail> ThreeRecords()
{
    std::vector<PclPointDetail> records(3);
    const float xs[] = {2.5f, -1.0f, 7.0f};
    const int32_t oriXs[] = {-5, 3, -20};
    // 0x80000000u would be negative if read as a signed 32-bit value, so ascending by radius gives
    // positions 1, 0, 2 only under an unsigned compare.
    const uint32_t radii[] = {0x80000000u, 7u, 0xFFFFFFF0u};
    const uint8_t tags[] = {3, 1, 2};
    const uint32_t errors[] = {9, 2, 5};
    for (int i = 0; i < 3; ++i) {
        // x, y and z share one value, so X, Y and Z all sort the rows the same way.
        records[i].x = records[i].y = records[i].z = xs[i];
        records[i].ori_x = oriXs[i];
        records[i].ori_radius = radii[i];
        records[i].tag = tags[i];
        records[i].error_code = errors[i];
    }
    return records;
}

// The model has m_owner as its parent; members are destroyed in reverse order, so the model goes
// before its owner.
class SpreedsheetItemModelTest : public PickFixture {
protected:
    // Index field of each row, top to bottom.
    std::vector<uint32_t> RowOrder() const
    {
        std::vector<uint32_t> order;
        for (int row = 0; row < m_model.rowCount(); ++row) {
            // Reads column 0 as the record's index, so callers must put field 20 (Idx) first; the
            // sort test does this in every SetColumns call.
            order.push_back(m_model.data(m_model.index(row, 0)).toUInt());
        }
        return order;
    }

    QObject m_owner;
    SpreedsheetItemModel m_model{&m_owner};
};

TEST_F(SpreedsheetItemModelTest, PassesTheModelTesterThroughEveryChange)
{
    // Fatal mode stops the test at the first consistency breach the tester finds in any signal the
    // calls below emit.
    QAbstractItemModelTester tester(&m_model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(m_model.rowCount(), 0);
    EXPECT_EQ(m_model.columnCount(), 0);
    m_model.SetColumns(kDefaultColumns);
    PickAll(ThreeRecords());
    m_model.SetData();
    EXPECT_EQ(m_model.rowCount(), 3);
    EXPECT_EQ(m_model.columnCount(), 6);
    // Column 3 holds field 9 (X) in the default list.
    m_model.sort(3, Qt::DescendingOrder);
    // Changing columns while rows are present makes the tester check column removal and insertion
    // with data in place.
    m_model.SetColumns({17, 14});
    m_model.ClearData();
    EXPECT_EQ(m_model.rowCount(), 0);
    EXPECT_EQ(m_model.columnCount(), 0);
}

TEST_F(SpreedsheetItemModelTest, HeadersNameTheFieldsAndNumberTheRows)
{
    PickAll(ThreeRecords());
    m_model.SetColumns(kDefaultColumns);
    m_model.SetData();
    const char* const headers[] = {"Idx", "Reflectivity", "Tag", "X", "Y", "Z"};
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(m_model.headerData(column, Qt::Horizontal).toString(), headers[column]);
    }
    // A section past the six columns reads "NAN", not an invalid variant.
    EXPECT_EQ(m_model.headerData(6, Qt::Horizontal).toString(), "NAN");
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(m_model.headerData(row, Qt::Vertical).toInt(), row);
    }
    // Only the display role carries data; the edit role, an invalid index and row 3 (one past the
    // last) all give nothing.
    EXPECT_FALSE(m_model.data(m_model.index(0, 0), Qt::EditRole).isValid());
    EXPECT_FALSE(m_model.data(QModelIndex()).isValid());
    EXPECT_FALSE(m_model.index(3, 0).isValid());
    // Cells can be selected but not edited.
    EXPECT_EQ(m_model.flags(m_model.index(1, 1)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

TEST_F(SpreedsheetItemModelTest, EveryFieldShowsItsOwnRecordField)
{
    PclPointDetail r;
    r.device_index = 1;
    r.version = 2;
    r.slot = 3;
    r.lidar_id = 4;
    r.reserved = 5;
    r.error_code = 0xFFFFFFFEu;
    r.timestamp_type = 7;
    r.data_type = 8;
    // 0x0102030405060708 little-endian
    const uint8_t stamp[8] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    std::copy(stamp, stamp + 8, r.timestamp);
    r.x = 9.5f;
    r.y = 10.5f;
    r.z = 11.5f;
    r.tag = 12;
    r.reflectivity = 13;
    r.ori_x = -14;
    r.ori_y = -15;
    r.ori_z = -16;
    r.ori_radius = 0xFFFFFFF0u;
    r.ori_theta = 18;
    r.ori_phi = 19;
    PickAll({r});
    m_model.SetData();
    // Idx reads 0u because the only record sits at position 0 of the pick.
    const QVariant want[SpreedsheetItemModel::kFieldCount] = {
        1,   2,    3,    4,  5,  4294967294u, 7,   8,   qulonglong(0x0102030405060708ull),
        9.5, 10.5, 11.5, 12, 13, -14,         -15, -16, 4294967280u,
        18,  19,   0u};
    const char* const headers[SpreedsheetItemModel::kFieldCount] = {
        "DeviceIdx", "Ver",       "SlotID", "LidarIdx", "Rsvd",     "ErrCode", "TimestampType",
        "kDataType", "Timestamp", "X",      "Y",        "Z",        "Tag",     "Reflectivity",
        "OriX",      "OriY",      "OriZ",   "OriR",     "OriTheta", "OriPhi",  "Idx"};
    for (int field = 0; field < SpreedsheetItemModel::kFieldCount; ++field) {
        SCOPED_TRACE(field);
        // One column at a time, so column 0 always shows the field under test.
        m_model.SetColumns({field});
        EXPECT_EQ(m_model.headerData(0, Qt::Horizontal).toString(), headers[field]);
        // Compared as display strings, so 9.5 from a float and the unsigned and signed integers
        // match without the variant types having to agree.
        EXPECT_EQ(m_model.data(m_model.index(0, 0)).toString(), want[field].toString());
    }
}

TEST_F(SpreedsheetItemModelTest, SortsByTheColumnsThatHaveAnOrder)
{
    PickAll(ThreeRecords());
    m_model.SetData();
    struct Case {
        const char* why;
        int field;
        Qt::SortOrder order;
        std::vector<uint32_t> want;
    };
    // With x 2.5, -1, 7 ascending gives 1, 0, 2; ori_x -5, 3, -20 signed gives 2, 0, 1; radii as
    // unsigned give 1, 0, 2. Unsortable or all-equal columns leave pick order 0, 1, 2.
    const Case cases[] = {
        {"X ascending", 9, Qt::AscendingOrder, {1, 0, 2}},
        {"X descending", 9, Qt::DescendingOrder, {2, 0, 1}},
        {"raw X compares signed", 14, Qt::AscendingOrder, {2, 0, 1}},
        {"raw radius compares unsigned", 17, Qt::AscendingOrder, {1, 0, 2}},
        {"tag is not sortable", 12, Qt::AscendingOrder, {0, 1, 2}},
        {"error codes all compare equal", 5, Qt::DescendingOrder, {0, 1, 2}},
        {"the point index itself", 20, Qt::DescendingOrder, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // SetData before each case restores pick order, so every case starts from 0, 1, 2.
        m_model.SetData();
        m_model.SetColumns({20, c.field});
        m_model.sort(1, c.order);
        EXPECT_EQ(RowOrder(), c.want);
    }
    // SetData restores pick order; the last columns were {20, 20}, so columns 2 and -1 both lie
    // outside the list and neither sort moves a row.
    m_model.SetData();
    m_model.sort(2, Qt::DescendingOrder);
    m_model.sort(-1, Qt::DescendingOrder);
    EXPECT_EQ(RowOrder(), (std::vector<uint32_t>{0, 1, 2})) << "columns beyond the list";
}

}  // namespace
}  // namespace quend::test
