/*
 * Presents the points of the analysis module's current data set as a flat Qt table and reorders
 * its rows on sort. The columns hold field ids from 0 to 20, and one set of helpers maps each id
 * to its value. OrderOf picks how a field compares, the typed getters read it, and FieldValue
 * turns it into the displayed QVariant. The model keeps no point copies: m_rowOrder maps each view
 * row to a record index, and only sort permutes it. SetData refills the rows and SetColumns sets
 * the columns; ClearData empties both, so columns must be set again after it.
 */
#include "pointcloud/analysis/ui/SpreedsheetItemModel.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "core/byte_io.h"
#include "pointcloud/analysis/AnalyzePclModule.h"

namespace {

// Returned for any cell or header whose row, column, record or field id is out of range, and for
// field ids no case handles.
const QString kNan = QStringLiteral("NAN");

// How a field's values compare when the table is sorted by it.
enum class FieldOrder : int32_t { None, Unsigned, Signed, Float, AllEqual };

// Fields 0, 1, 4 and 12 map to None, so sorting by them is ignored. Fields 5 and 8 map to
// AllEqual: they still display, but sorting by them keeps the current row order.
FieldOrder OrderOf(int field)
{
    switch (field) {
        case 2:
        case 3:
        case 6:
        case 7:
        case 13:
        case 17:
        case 18:
        case 19:
        case 20:
            return FieldOrder::Unsigned;
        case 14:
        case 15:
        case 16:
            return FieldOrder::Signed;
        case 9:
        case 10:
        case 11:
            return FieldOrder::Float;
        case 5:
        case 8:
            return FieldOrder::AllEqual;
        default:
            return FieldOrder::None;
    }
}

// Each getter returns 0 for an id outside its own kind, so callers must first check the id with
// OrderOf.
uint64_t UnsignedField(const PclPointDetail& p, int field)
{
    switch (field) {
        case 2:
            return p.slot;
        case 3:
            return p.lidar_id;
        case 6:
            return p.timestamp_type;
        case 7:
            return p.data_type;
        case 13:
            return p.reflectivity;
        case 17:
            return p.ori_radius;
        case 18:
            return p.ori_theta;
        case 19:
            return p.ori_phi;
        case 20:
            return p.index;
        default:
            return 0;
    }
}

int64_t SignedField(const PclPointDetail& p, int field)
{
    switch (field) {
        case 14:
            return p.ori_x;
        case 15:
            return p.ori_y;
        case 16:
            return p.ori_z;
        default:
            return 0;
    }
}

float FloatField(const PclPointDetail& p, int field)
{
    switch (field) {
        case 9:
            return p.x;
        case 10:
            return p.y;
        case 11:
            return p.z;
        default:
            return 0.0f;
    }
}

// NaN sorts after every number, so the order stays strict.
std::pair<bool, float> FloatKey(const PclPointDetail& p, int field)
{
    const float v = FloatField(p, field);
    return std::isnan(v) ? std::make_pair(true, 0.0f) : std::make_pair(false, v);
}

// The first switch covers the ids that have no typed getter; every other id goes through OrderOf.
// For example, id 14 is Signed and shows ori_x as an int, while id 21 matches nothing and shows
// "NAN".
QVariant FieldValue(const PclPointDetail& p, int field)
{
    switch (field) {
        case 0:
            return static_cast<int>(p.device_index);
        case 1:
            return static_cast<int>(p.version);
        case 4:
            return static_cast<int>(p.reserved);
        case 5:
            return static_cast<uint>(p.error_code);
        case 8:
            // The 8 bytes as the packet carries them, read as one little-endian count.
            return static_cast<qulonglong>(ReadLe64(p.timestamp));
        case 12:
            return static_cast<int>(p.tag);
        default:
            break;
    }
    switch (OrderOf(field)) {
        case FieldOrder::Unsigned:
            return static_cast<uint>(UnsignedField(p, field));
        case FieldOrder::Signed:
            return static_cast<int>(SignedField(p, field));
        case FieldOrder::Float:
            return FloatField(p, field);
        default:
            return kNan;
    }
}

}  // namespace

const char* const SpreedsheetItemModel::kFieldHeaders[kFieldCount] = {
    "DeviceIdx", "Ver",       "SlotID", "LidarIdx", "Rsvd",     "ErrCode", "TimestampType",
    "kDataType", "Timestamp", "X",      "Y",        "Z",        "Tag",     "Reflectivity",
    "OriX",      "OriY",      "OriZ",   "OriR",     "OriTheta", "OriPhi",  "Idx"};

SpreedsheetItemModel::SpreedsheetItemModel(QObject* parent) : QAbstractItemModel(parent) {}

SpreedsheetItemModel::~SpreedsheetItemModel() = default;

int SpreedsheetItemModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || m_points == nullptr) {
        return 0;
    }
    // Rows count only top-level items; any valid parent has no children, which keeps the model a
    // flat table.
    return m_points->size();
}

int SpreedsheetItemModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QVariant SpreedsheetItemModel::data(const QModelIndex& index, int role) const
{
    // Only display text is served; other roles such as alignment or tooltip get an empty QVariant,
    // which the view treats as its default.
    if (role != Qt::DisplayRole || !index.isValid()) {
        return QVariant();
    }
    const int row = index.row();
    const int column = index.column();
    if (m_points == nullptr || row < 0 || row >= m_rowOrder.size() || column < 0 ||
        column >= m_columns.size()) {
        return kNan;
    }
    // This is the row-to-record step. After a descending sort, row 0 can show record 7, while the
    // vertical header still reads 0 because it shows the section number.
    const int record = m_rowOrder[row];
    if (record < 0 || record >= m_points->size()) {
        return kNan;
    }
    return FieldValue((*m_points)[record], m_columns[column]);
}

QVariant SpreedsheetItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) {
        return QAbstractItemModel::headerData(section, orientation, role);
    }
    if (orientation == Qt::Vertical) {
        // Vertical headers number the rows from 0 in display order, not by record.
        return section;
    }
    if (section < 0 || section >= m_columns.size()) {
        return kNan;
    }
    const int field = m_columns[section];
    if (field < 0 || field >= kFieldCount) {
        return kNan;
    }
    return QString::fromLatin1(kFieldHeaders[field]);
}

Qt::ItemFlags SpreedsheetItemModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QModelIndex SpreedsheetItemModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks the row and column against rowCount and columnCount, so an index outside the
    // table is invalid.
    if (!hasIndex(row, column, parent)) {
        return QModelIndex();
    }
    return createIndex(row, column);
}

QModelIndex SpreedsheetItemModel::parent(const QModelIndex& child) const
{
    return QModelIndex();
}

void SpreedsheetItemModel::sort(int column, Qt::SortOrder order)
{
    // Returns before beginResetModel, so ignored columns and None fields leave the view untouched.
    if (column < 0 || column >= m_columns.size()) {
        return;
    }
    const int field = m_columns[column];
    const FieldOrder kind = OrderOf(field);
    if (kind == FieldOrder::None) {
        return;
    }
    // Attached views are reset because every row changes which record it shows.
    beginResetModel();
    if (m_points != nullptr && kind != FieldOrder::AllEqual) {
        const QVector<PclPointDetail>& points = *m_points;
        const bool ascending = order == Qt::AscendingOrder;
        // The comparator works on record indices and reads keys from the shared points. FloatKey
        // compares (isNaN, value) pairs: (false, 3.5) < (false, 4.0) < (true, 0). Ascending puts
        // NaN last; descending puts it first.
        auto before = [&](int a, int b) {
            const PclPointDetail& pa = points[a];
            const PclPointDetail& pb = points[b];
            switch (kind) {
                case FieldOrder::Unsigned:
                    return ascending ? UnsignedField(pa, field) < UnsignedField(pb, field)
                                     : UnsignedField(pa, field) > UnsignedField(pb, field);
                case FieldOrder::Signed:
                    return ascending ? SignedField(pa, field) < SignedField(pb, field)
                                     : SignedField(pa, field) > SignedField(pb, field);
                default:
                    return ascending ? FloatKey(pa, field) < FloatKey(pb, field)
                                     : FloatKey(pa, field) > FloatKey(pb, field);
            }
        };
        // stable_sort keeps records with equal keys in their previous order. Sorting by Tag after
        // Reflectivity therefore keeps the reflectivity order within each tag.
        std::stable_sort(m_rowOrder.begin(), m_rowOrder.end(), before);
    }
    endResetModel();
}

void SpreedsheetItemModel::SetData()
{
    beginResetModel();
    AnalyzePclModule* module = AnalyzePclModule::GetInstance();
    // A missing module or data set leaves both pointers null, so the table shows zero rows.
    // Holding both shared pointers keeps the shown records alive.
    m_dataSet = module != nullptr ? module->GetDataSet() : nullptr;
    m_points = m_dataSet != nullptr ? m_dataSet->points : nullptr;
    m_rowOrder.resize(m_points != nullptr ? m_points->size() : 0);
    // Fills 0, 1, …, n-1, so row i shows the i-th picked record until the next sort.
    std::iota(m_rowOrder.begin(), m_rowOrder.end(), 0);
    endResetModel();
}

void SpreedsheetItemModel::SetColumns(const QVector<int>& fieldIds)
{
    beginResetModel();
    // The ids are not checked; an id outside 0..20 shows "NAN" in its header and cells. The row
    // order is kept, so a sort survives a column change.
    m_columns = fieldIds;
    endResetModel();
}

void SpreedsheetItemModel::ClearData()
{
    beginResetModel();
    m_dataSet.reset();
    m_points.reset();
    m_rowOrder.clear();
    m_columns.clear();
    endResetModel();
}
