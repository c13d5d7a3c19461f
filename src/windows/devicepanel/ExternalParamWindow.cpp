/*
 * Edits the extrinsic poses of sensors (roll, pitch and yaw in degrees, x, y and z in metres) in a
 * table with one row per serial, held in the vertical header. Rows come from the live point module
 * when a calibration session starts, or from the devices or an XML file. The dials and typed edits
 * change the selected cells relative to m_baseValues. Each change records a snapshot into a
 * bounded undo history and publishes the table to the model sink and to MsgTableExtrinsicChanged.
 * Apply checks the values, writes the rows of connected sensors and copies them into the live
 * module. Suspension flags keep the window's own setText, setValue and selection calls from
 * re-entering their handlers.
 */
#include "windows/devicepanel/ExternalParamWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QDial>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QTableWidget>
#include <QVariant>

#include "core/ViewerConfig.h"
#include "core/ViewerCore.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "devices/extrinsic_file.h"
#include "pointcloud/ComputePclModule.h"
#include "widgets/PromptSeam.h"
#include "widgets/UiResources.h"
#include "windows/devicepanel/NoFocusDelegate.h"
#include "ui_ExternalParamWindow.h"

namespace {

// Shown in the help label, so that angles typed into the table are read in the order the help text
// gives.
const char* const kHelpText =
    "Note: In Quend Viewer, the following roll (rotate about X axis), pitch (rotate about Y axis) "
    "and yaw (rotate about Z axis) are used in the following sequence to generate a rotation "
    "matrix: x-y-z (extrinsic rotation).";
const char* const kToolBarStyle =
    "QToolBar{ border:0px; background-color:rgba(214,219,233,255); border-left:1px solid "
    "rgb(142,155,188);border-right:1px solid rgb(142,155,188)}QToolBar::separator{width:1px; "
    "background:rgb(142,155,188);margin-top:2px; margin-bottom:2px; spacing: 1px}";
const char* const kWindowStyle =
    "QMainWindow{border-top:0px;border-bottom:0px; border-left:1px solid rgb(142,155,188); "
    "border-right:1px solid rgb(142,155,188)}";
// Calibration action icons, swapped when a session starts and ends.
const QString kCaliOff = QStringLiteral(":/Kyt View Resource/ic_cali_off.png");
const QString kCaliOn = QStringLiteral(":/Kyt View Resource/ic_cali_on.png");
// Config keys under which the last load and save folders are remembered.
const QString kLoadPathKey = QStringLiteral("external_load_path");
const QString kSavePathKey = QStringLiteral("external_save_path");

// Column 0 holds the group check box, columns 1 to 3 the angles and 4 to 6 the positions. A
// RowValues index is the column minus one.
constexpr int kGroupColumn = 0;
constexpr int kColumnCount = 7;
// Angles beyond a full turn are no calibration a device is meant to take.
constexpr float kMaxAngleDegrees = 360.0f;

bool IsAngleColumn(int column)
{
    return column >= 1 && column <= 3;
}

int DecimalsOf(int column)
{
    return IsAngleColumn(column) ? 2 : 3;
}

// A missing cell or text that does not parse reads as 0.
float CellNumber(const QTableWidgetItem* item)
{
    if (item == nullptr) {
        return 0.0f;
    }
    bool ok = false;
    const float value = item->text().toFloat(&ok);
    return ok ? value : 0.0f;
}

// Digits with at most one '.', and a '+' or '-' only as the first character; the '.' never
// first. The empty text passes.
bool IsAcceptedNumberText(const QString& text)
{
    // toLatin1 turns characters outside Latin-1 into '?', which then fails. Examples: "-1.5" and
    // "+.5" pass, "1.2.3" fails at the second '.', "1e3" fails at 'e', and "-" alone passes and
    // later reads as 0.
    const QByteArray bytes = text.toLatin1();
    bool point = false;
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '9') {
            continue;
        }
        if ((c == '+' || c == '-') && i == 0) {
            continue;
        }
        if (c == '.' && !point && i != 0) {
            point = true;
            continue;
        }
        return false;
    }
    return true;
}

// The conversion the devices get (whole millimetres, truncated) must fit their 32-bit field.
bool FitsDeviceMillimetres(float metres)
{
    // Examples: 1.2345 m truncates to 1234 mm and passes. 3000000 m gives 3e9 mm and fails, and
    // NaN or infinity fails.
    const float mm = std::trunc(metres * 1000.0f);
    return std::isfinite(mm) && mm > -2147483648.0f && mm < 2147483648.0f;
}

// Finite and within -360 to 360 degrees, both ends included.
bool IsAngleInRange(float degrees)
{
    return std::isfinite(degrees) && std::fabs(degrees) <= kMaxAngleDegrees;
}

// Without buttons, the box offers only Yes.
QMessageBox::StandardButton Ask(QMessageBox::Icon icon, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons = QMessageBox::Yes)
{
    return PromptSeam::Message(nullptr, {icon, title, text, buttons, QMessageBox::NoButton});
}

// One sink shared by every window, set through SetModelPoseSink. While it is empty, it is not
// called.
ExternalParamWindow::ModelPoseSink& ModelSink()
{
    static ExternalParamWindow::ModelPoseSink sink;
    return sink;
}

// Restores the previous value rather than false, so a nested use leaves the outer suspension in
// force.
template <typename Fn>
void Suspended(bool& flag, Fn&& fn)
{
    const bool was = flag;
    flag = true;
    fn();
    flag = was;
}

}  // namespace

// The calibration widgets stay disabled until a session starts. cellClicked is wired only when a
// session starts.
ExternalParamWindow::ExternalParamWindow(QWidget* parent)
    : QMainWindow(parent), m_ui(new Ui::ExternalParamWindow)
{
    LoadUiResources();
    m_ui->setupUi(this);
    m_ui->label_help->setText(QString::fromLatin1(kHelpText));
    m_ui->toolBar->setIconSize(QSize(24, 24));
    m_ui->toolBar->setStyleSheet(QLatin1String(kToolBarStyle));
    setStyleSheet(QLatin1String(kWindowStyle));
    m_ui->dial_coarse->setMouseTracking(false);
    m_ui->dial_fine->setMouseTracking(false);
    m_ui->tableWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_ui->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    SetCalibrationWidgetsEnabled(false);

    const std::vector<std::pair<QAction*, void (ExternalParamWindow::*)()>> actions = {
        {m_ui->actioncali_control, &ExternalParamWindow::action_cali_control_triggered_handle},
        {m_ui->actionrefresh_devices,
         &ExternalParamWindow::action_refresh_devices_triggered_handle},
        {m_ui->actionclear_extrinsic, &ExternalParamWindow::action_clear_params_triggered_handle},
        {m_ui->actionextrinsic_revoke, &ExternalParamWindow::action_revoke_triggered_handle},
        {m_ui->actionextrinsic_redo, &ExternalParamWindow::action_redo_triggered_handle},
        {m_ui->actionread_from_device,
         &ExternalParamWindow::action_read_from_device_triggered_handle},
        {m_ui->actionload, &ExternalParamWindow::action_load_from_file_triggered_handle},
        {m_ui->actionsave, &ExternalParamWindow::action_save_as_triggered_handle},
    };
    for (const auto& entry : actions) {
        connect(entry.first, &QAction::triggered, this, entry.second);
    }
    connect(m_ui->dial_coarse, &QDial::valueChanged, this,
            &ExternalParamWindow::dial_coarse_valueChanged);
    connect(m_ui->dial_fine, &QDial::valueChanged, this,
            &ExternalParamWindow::dial_fine_valueChanged);
    connect(m_ui->tableWidget, &QTableWidget::itemChanged, this,
            &ExternalParamWindow::tablewidget_item_changed);
    connect(m_ui->tableWidget, &QTableWidget::itemSelectionChanged, this,
            &ExternalParamWindow::tablewidget_item_selection_changed);
    m_delegate = new NoFocusDelegate(this);
    m_ui->tableWidget->setItemDelegate(m_delegate);
}

ExternalParamWindow::~ExternalParamWindow() = default;

QSize ExternalParamWindow::sizeHint() const
{
    return QSize(450, 300);
}

void ExternalParamWindow::SetModelPoseSink(ModelPoseSink sink)
{
    ModelSink() = std::move(sink);
}

// Trailing zeros are trimmed only when there is a '.', so 1.50 gives "1.5", 2.000 gives "2" and
// -0.001 at 2 decimals gives "-0.00", then "-0". With 0 decimals, "100" keeps its zeros.
QString ExternalParamWindow::FormatValue(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text;
}

// Does nothing when no session is running. Otherwise it takes the same path as the tool bar
// toggle.
void ExternalParamWindow::StopCalibration()
{
    if (m_calibrating) {
        action_cali_control_triggered_handle();
    }
}

// Adds to the caller's map without clearing it. When two rows share a serial, the later row wins.
void ExternalParamWindow::GetTableExtrinsics(QMap<QString, ExtrinsicPose>& extrinsics) const
{
    for (int row = 0; row < m_ui->tableWidget->rowCount(); ++row) {
        const RowValues v = RowNumbers(row);
        extrinsics.insert(RowSerial(row), {v[0], v[1], v[2], v[3], v[4], v[5]});
    }
}

// Falls back to the row's one-based number when the row has no header item.
QString ExternalParamWindow::RowSerial(int row) const
{
    const QTableWidgetItem* header = m_ui->tableWidget->verticalHeaderItem(row);
    return header != nullptr ? header->text() : QString::number(row + 1);
}

// The loop is also bounded by columnCount, so after ClearTable every value reads 0.
ExternalParamWindow::RowValues ExternalParamWindow::RowNumbers(int row) const
{
    RowValues values{};
    for (int column = 1; column < kColumnCount && column < m_ui->tableWidget->columnCount();
         ++column) {
        values[column - 1] = CellNumber(m_ui->tableWidget->item(row, column));
    }
    return values;
}

// The calibration toggle action is not in the list, so it stays usable to start and stop sessions.
void ExternalParamWindow::SetCalibrationWidgetsEnabled(bool on)
{
    m_ui->dial_coarse->setEnabled(on);
    m_ui->dial_fine->setEnabled(on);
    m_ui->pushButton_apply->setEnabled(on);
    for (QAction* action :
         {m_ui->actionclear_extrinsic, m_ui->actionextrinsic_redo, m_ui->actionextrinsic_revoke,
          m_ui->actionread_from_device, m_ui->actionsave, m_ui->actionload}) {
        action->setEnabled(on);
    }
}

// Suspended so the table's own itemChanged signals do not reach the edit handler.
void ExternalParamWindow::ClearTable()
{
    Suspended(m_itemChangedSuspended, [this] {
        m_ui->tableWidget->setRowCount(0);
        m_ui->tableWidget->setColumnCount(0);
    });
}

// A QMap iterates in key order, the same order keys() gives the header labels, so base row i
// matches table row i. table->clear also removes the header labels, which are set again below.
// Group boxes are selectable except at calibration start. Device reads show 6 significant digits,
// for example 0.123456, while other sources are trimmed to the column's decimals, for example
// 0.123 for X.
void ExternalParamWindow::BuildTable(const QMap<QString, ExtrinsicPose>& poses,
                                     TableBuilder builder)
{
    QTableWidget* table = m_ui->tableWidget;
    Suspended(m_itemChangedSuspended, [&] {
        m_baseValues.clear();
        for (const ExtrinsicPose& p : poses) {
            m_baseValues.push_back({p.roll, p.pitch, p.yaw, p.x, p.y, p.z});
        }
        table->clear();
        table->setRowCount(poses.size());
        table->setColumnCount(kColumnCount);
        table->setVerticalHeaderLabels(poses.keys());
        table->setHorizontalHeaderLabels(
            {QStringLiteral("Group"), QStringLiteral("Roll"), QStringLiteral("Pitch"),
             QStringLiteral("Yaw"), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")});
        int row = 0;
        for (const ExtrinsicPose& p : poses) {
            auto* group = new QTableWidgetItem();
            Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
            if (builder != TableBuilder::CalibrationStart) {
                flags |= Qt::ItemIsSelectable;
            }
            group->setFlags(flags);
            group->setCheckState(Qt::Unchecked);
            table->setItem(row, kGroupColumn, group);
            const float values[6] = {p.roll, p.pitch, p.yaw, p.x, p.y, p.z};
            for (int column = 1; column < kColumnCount; ++column) {
                const float v = values[column - 1];
                const QString text = builder == TableBuilder::DeviceRead
                                         ? QString::number(static_cast<double>(v), 'g', 6)
                                         : FormatValue(v, DecimalsOf(column));
                table->setItem(row, column, new QTableWidgetItem(text));
            }
            ++row;
        }
    });
}

// Bases are taken from the shown text, so the rounding of FormatValue becomes the new starting
// point.
void ExternalParamWindow::TakeBaseValues()
{
    m_baseValues.clear();
    for (int row = 0; row < m_ui->tableWidget->rowCount(); ++row) {
        m_baseValues.push_back(RowNumbers(row));
    }
}

// Suspended so zeroing the dials does not run DialStep and record a snapshot.
void ExternalParamWindow::ZeroDials()
{
    Suspended(m_dialsSuspended, [this] {
        m_ui->dial_coarse->setValue(0);
        m_ui->dial_fine->setValue(0);
    });
}

// Range times step gives the label spans. For angles, coarse ±180 steps of 1° and fine ±100 steps
// of 0.01° give ±1°. For positions, coarse ±100 steps of 0.05 m give ±5 m, and fine ±100 steps of
// 0.001 m give ±0.1 m. The group column leaves dials and labels as they are. editForm changes only
// the label wording.
void ExternalParamWindow::SetDialsFor(int column, bool editForm)
{
    if (column == kGroupColumn) {
        return;
    }
    const bool angle = IsAngleColumn(column);
    Suspended(m_dialsSuspended, [&] {
        m_ui->dial_coarse->setRange(angle ? -180 : -100, angle ? 180 : 100);
        m_ui->dial_fine->setRange(-100, 100);
        for (QDial* dial : {m_ui->dial_coarse, m_ui->dial_fine}) {
            dial->setSingleStep(1);
            dial->setPageStep(1);
            dial->setValue(0);
        }
    });
    const QString range = editForm ? QStringLiteral("range:") : QStringLiteral("Range:");
    const QString step = editForm ? QStringLiteral("step value: ") : QStringLiteral("Step: ");
    if (angle) {
        m_ui->label_coarse_info_range->setText(range + QStringLiteral("-180°~180°"));
        m_ui->label_coarse_info_step->setText(step + QStringLiteral("1°"));
        m_ui->label_fine_info_range->setText(range + QStringLiteral("-1°~1°"));
        m_ui->label_fine_info_step->setText(step + QStringLiteral("0.01°"));
    } else {
        m_ui->label_coarse_info_range->setText(range + QStringLiteral("-5m~5m"));
        m_ui->label_coarse_info_step->setText(step + QStringLiteral("0.05m"));
        m_ui->label_fine_info_range->setText(range + QStringLiteral("-0.1m~0.1m"));
        m_ui->label_fine_info_step->setText(step + QStringLiteral("0.001m"));
    }
}

// Keyed by serial, so restoring matches rows by serial rather than position.
ExternalParamWindow::Snapshot ExternalParamWindow::TableSnapshot() const
{
    Snapshot snapshot;
    for (int row = 0; row < m_ui->tableWidget->rowCount(); ++row) {
        snapshot.insert(RowSerial(row), RowNumbers(row));
    }
    return snapshot;
}

void ExternalParamWindow::PublishTable()
{
    QMap<QString, ExtrinsicPose> poses;
    GetTableExtrinsics(poses);
    if (ModelSink()) {
        ModelSink()(poses);
    }
    emit MsgTableExtrinsicChanged();
}

// Drops any redo entries past the cursor, then removes the oldest entries down to below
// m_historyLimit. For example, with [A,B,C] and the cursor at 0 after two undos, a new change
// gives [A,D] with the cursor at 1. Every record also publishes the table.
void ExternalParamWindow::RecordSnapshot()
{
    if (m_historyCursor + 1 < m_history.size()) {
        m_history.resize(m_historyCursor + 1);
    }
    while (m_history.size() >= m_historyLimit) {
        m_history.removeFirst();
    }
    m_history.push_back(TableSnapshot());
    m_historyCursor = m_history.size() - 1;
    PublishTable();
}

// Leaves a single entry with the cursor on it. Unlike RecordSnapshot, it does not publish.
void ExternalParamWindow::RestartHistory()
{
    m_history.clear();
    m_history.push_back(TableSnapshot());
    m_historyCursor = 0;
}

// Rows whose serial is missing from the snapshot keep their text. Dials are zeroed and bases
// retaken, so the next dial turn starts from the restored values.
void ExternalParamWindow::ShowSnapshot(int index)
{
    if (index < 0 || index >= m_history.size()) {
        return;
    }
    const Snapshot& snapshot = m_history[index];
    QTableWidget* table = m_ui->tableWidget;
    Suspended(m_itemChangedSuspended, [&] {
        for (int row = 0; row < table->rowCount(); ++row) {
            const auto it = snapshot.constFind(RowSerial(row));
            if (it == snapshot.constEnd()) {
                continue;
            }
            for (int column = 1; column < kColumnCount; ++column) {
                if (QTableWidgetItem* item = table->item(row, column)) {
                    item->setText(FormatValue(it.value()[column - 1], DecimalsOf(column)));
                }
            }
        }
    });
    ZeroDials();
    TakeBaseValues();
    PublishTable();
}

// Each dial passes both current values, so a cell always gets base plus the combined coarse and
// fine offset.
void ExternalParamWindow::dial_coarse_valueChanged(int value)
{
    if (!m_dialsSuspended) {
        DialStep(value, m_ui->dial_fine->value());
    }
}

void ExternalParamWindow::dial_fine_valueChanged(int value)
{
    if (!m_dialsSuspended) {
        DialStep(m_ui->dial_coarse->value(), value);
    }
}

// The offset is added to the base, not to the current text, so turning both dials back to 0
// restores the base. Angle example: base 10, coarse 3, fine -25 gives 10 + 3 - 0.25, shown as
// "12.75". Position example: base 1.2, coarse 4, fine 7 gives 1.2 + 0.2 + 0.007 = 1.407. Every
// dial value change adds a history entry.
void ExternalParamWindow::DialStep(int coarse, int fine)
{
    const QList<QTableWidgetItem*> selected = m_ui->tableWidget->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    Suspended(m_itemChangedSuspended, [&] {
        for (QTableWidgetItem* item : selected) {
            const int column = item->column();
            const int row = item->row();
            if (column == kGroupColumn || row >= m_baseValues.size()) {
                continue;
            }
            const double base = m_baseValues[row][column - 1];
            const double value = IsAngleColumn(column) ? base + coarse * 1.0 + fine * 0.01
                                                       : base + coarse * 0.05 + fine * 0.001;
            item->setText(FormatValue(value, DecimalsOf(column)));
        }
    });
    RecordSnapshot();
}

// Handles text the user typed. Text that is rejected is put back from the row's base, or 0 when
// the row has none.
void ExternalParamWindow::tablewidget_item_changed(QTableWidgetItem* item)
{
    if (m_itemChangedSuspended || item == nullptr || item->column() == kGroupColumn) {
        return;
    }
    const int column = item->column();
    if (!IsAcceptedNumberText(item->text())) {
        const int row = item->row();
        const float base = row < m_baseValues.size() ? m_baseValues[row][column - 1] : 0.0f;
        Suspended(m_itemChangedSuspended,
                  [&] { item->setText(FormatValue(base, DecimalsOf(column))); });
        return;
    }
    // The typed value is copied to every selected cell only when the selection lies in one column
    // that is not the group column. Otherwise the edited cell keeps its text and nothing is
    // recorded. For example, typing "5" into one of three selected Yaw cells sets all three to
    // "5", resets the dials and retakes the bases before the snapshot.
    const QList<QTableWidgetItem*> selected = m_ui->tableWidget->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    const int selectedColumn = selected.first()->column();
    for (const QTableWidgetItem* cell : selected) {
        if (cell->column() != selectedColumn) {
            return;
        }
    }
    if (selectedColumn == kGroupColumn) {
        return;
    }
    const QString text = FormatValue(CellNumber(item), DecimalsOf(selectedColumn));
    Suspended(m_itemChangedSuspended, [&] {
        for (QTableWidgetItem* cell : selected) {
            cell->setText(text);
        }
    });
    SetDialsFor(selectedColumn, true);
    TakeBaseValues();
    RecordSnapshot();
}

// The dials are enabled only for a one-column selection outside the group column. Bases are
// retaken so dial offsets start from the cells as shown now.
void ExternalParamWindow::on_tableWidget_itemSelectionChanged()
{
    const QList<QTableWidgetItem*> selected = m_ui->tableWidget->selectedItems();
    if (selected.isEmpty()) {
        m_ui->dial_coarse->setEnabled(false);
        m_ui->dial_fine->setEnabled(false);
        return;
    }
    const int column = selected.first()->column();
    bool oneColumn = column != kGroupColumn;
    for (const QTableWidgetItem* item : selected) {
        oneColumn = oneColumn && item->column() == column;
    }
    m_ui->dial_coarse->setEnabled(oneColumn);
    m_ui->dial_fine->setEnabled(oneColumn);
    SetDialsFor(column, false);
    TakeBaseValues();
}

// The setSelected calls below re-emit this signal, and m_selectionSuspended makes those emissions
// return at once.
void ExternalParamWindow::tablewidget_item_selection_changed()
{
    if (m_selectionSuspended) {
        return;
    }
    QTableWidget* table = m_ui->tableWidget;
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    bool grouped = false;
    bool oneColumn = selected.first()->column() != kGroupColumn;
    std::vector<std::pair<int, int>> cells;
    for (const QTableWidgetItem* item : selected) {
        const QTableWidgetItem* group = table->item(item->row(), kGroupColumn);
        // Grouping applies when any selected row has its group box ticked.
        grouped = grouped || (group != nullptr && group->checkState() == Qt::Checked);
        oneColumn = oneColumn && item->column() == selected.first()->column();
        cells.emplace_back(item->row(), item->column());
    }
    Suspended(m_selectionSuspended, [&] {
        for (const auto& cell : cells) {
            // Units of one multi-unit sensor share their serial's first 14 characters and are
            // turned together.
            const QString prefix = RowSerial(cell.first).left(14);
            for (int row = 0; row < table->rowCount(); ++row) {
                QTableWidgetItem* item = table->item(row, cell.second);
                if (item != nullptr && RowSerial(row).contains(prefix)) {
                    item->setSelected(true);
                }
            }
        }
        // Within the selected columns, rows in m_groupList are all selected when grouping applies
        // and all deselected when it does not.
        for (const auto& cell : cells) {
            for (int row = 0; row < table->rowCount(); ++row) {
                QTableWidgetItem* item = table->item(row, cell.second);
                if (item != nullptr && m_groupList.contains(RowSerial(row))) {
                    item->setSelected(grouped);
                }
            }
        }
    });
    // Collects the distinct serials of the selection after it was extended.
    QStringList serials;
    for (const QTableWidgetItem* item : table->selectedItems()) {
        const QString serial = RowSerial(item->row());
        if (!serials.contains(serial)) {
            serials.push_back(serial);
        }
    }
    ComputePclModule* live = ComputePclModule::GetInstance();
    // Whether the selection is one column is judged on the selection before it was extended.
    if (oneColumn && live != nullptr) {
        live->SetCalibratingLidars(serials, true);
        live->GenerateCalibratingPoints();
    }
}

// A click in the group column gives the clicked row's tick state to every row whose serial
// contains that row's first 14 characters, and keeps m_groupList in step.
void ExternalParamWindow::tablewidget_cell_clicked(int row, int col)
{
    QTableWidget* table = m_ui->tableWidget;
    const QTableWidgetItem* clicked = table->item(row, kGroupColumn);
    if (col != kGroupColumn || clicked == nullptr) {
        return;
    }
    const QString prefix = RowSerial(row).left(14);
    const bool ticked = clicked->checkState() == Qt::Checked;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QString serial = RowSerial(r);
        QTableWidgetItem* box = table->item(r, kGroupColumn);
        // Rows already in the target state are skipped, so a serial never enters m_groupList
        // twice.
        if (box == nullptr || !serial.contains(prefix) || m_groupList.contains(serial) == ticked) {
            continue;
        }
        box->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        if (ticked) {
            m_groupList.push_back(serial);
        } else {
            m_groupList.removeAll(serial);
        }
    }
    Suspended(m_selectionSuspended, [table] { table->clearSelection(); });
}

// Returns -1 after an error box for each refusal, and 1 when the session starts. The table is
// cleared even when the start is refused.
int ExternalParamWindow::StartCalibration()
{
    ClearTable();
    m_baseValues.clear();
    ViewerCore* core = ViewerCore::GetInstance();
    DeviceManager* devices = core != nullptr ? core->GetDeviceManager() : nullptr;
    ComputePclModule* live = ComputePclModule::GetInstance();
    auto refuse = [](const char* text) {
        Ask(QMessageBox::Warning, QStringLiteral("Error!"), QString::fromLatin1(text));
        return -1;
    };
    if (devices == nullptr || devices->GetDeviceCount() == 0) {
        return refuse("No device connected!");
    }
    if (devices->IsSampling()) {
        return refuse("Please stop sampling before parameter calibration!");
    }
    std::vector<PclPointDetail> records;
    if (live != nullptr) {
        live->GetWindowPointDetails(records);
    }
    if (records.empty()) {
        return refuse("No sampled points to calibrate!");
    }
    QStringList ids;
    // live is not null here, because records stays empty without it and that case has already
    // returned.
    live->GetEnabledLidarIds(ids);
    QMap<QString, ExtrinsicPose> poses;
    // Only enabled sensors whose extrinsic GetLidarExtrinsic reports with a result above 0 get a
    // row.
    for (const QString& id : ids) {
        ExtrinsicPose pose;
        if (live->GetLidarExtrinsic(id, pose) > 0) {
            poses.insert(id, pose);
        }
    }
    BuildTable(poses, TableBuilder::CalibrationStart);
    RestartHistory();
    // Disconnecting before connecting keeps a single connection across repeated sessions.
    disconnect(m_ui->tableWidget, &QTableWidget::cellClicked, this,
               &ExternalParamWindow::tablewidget_cell_clicked);
    connect(m_ui->tableWidget, &QTableWidget::cellClicked, this,
            &ExternalParamWindow::tablewidget_cell_clicked);
    live->SetCalibrating(true);
    emit MsgCaliStateChanged(true);
    return 1;
}

// The session state and icon change only after StartCalibration succeeds.
void ExternalParamWindow::action_cali_control_triggered_handle()
{
    if (!m_calibrating) {
        if (StartCalibration() < 0) {
            return;
        }
        SetCalibrationWidgetsEnabled(true);
        m_calibrating = true;
        m_ui->actioncali_control->setIcon(QIcon(kCaliOn));
        return;
    }
    // Stopping hands the live module's poses in use to the model sink, so the model shows those
    // rather than unapplied table edits.
    m_groupList.clear();
    ComputePclModule* live = ComputePclModule::GetInstance();
    QMap<QString, ExtrinsicPose> inUse;
    if (live != nullptr) {
        live->SetCalibrating(false);
        live->GetAllLidarExtrinsics(inUse);
    }
    if (ModelSink()) {
        ModelSink()(inUse);
    }
    emit MsgCaliStateChanged(false);
    SetCalibrationWidgetsEnabled(false);
    ClearTable();
    m_baseValues.clear();
    m_ui->actioncali_control->setIcon(QIcon(kCaliOff));
    m_calibrating = false;
}

void ExternalParamWindow::action_refresh_devices_triggered_handle()
{
    // On no tool bar: nothing can trigger it.
}

// Every pose cell is set to "0". The change is recorded, so undo can bring the old values back.
void ExternalParamWindow::action_clear_params_triggered_handle()
{
    QTableWidget* table = m_ui->tableWidget;
    Suspended(m_itemChangedSuspended, [table] {
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 1; column < kColumnCount && column < table->columnCount(); ++column) {
                if (QTableWidgetItem* item = table->item(row, column)) {
                    item->setText(QStringLiteral("0"));
                }
            }
        }
    });
    ZeroDials();
    TakeBaseValues();
    RecordSnapshot();
}

// The cursor stops at 0. From 0, undo shows the first snapshot again.
void ExternalParamWindow::action_revoke_triggered_handle()
{
    if (m_history.isEmpty()) {
        return;
    }
    m_historyCursor = std::max(m_historyCursor - 1, 0);
    ShowSnapshot(m_historyCursor);
}

// The cursor stops at the last entry. For example, a history of 3 with the cursor at 2 stays at 2.
void ExternalParamWindow::action_redo_triggered_handle()
{
    if (m_history.isEmpty()) {
        return;
    }
    m_historyCursor = std::min(m_historyCursor + 1, static_cast<int>(m_history.size()) - 1);
    ShowSnapshot(m_historyCursor);
}

// On success the table, groups and history start over from the device values. BuildTable sets the
// bases.
void ExternalParamWindow::action_read_from_device_triggered_handle()
{
    ViewerCore* core = ViewerCore::GetInstance();
    DeviceManager* devices = core != nullptr ? core->GetDeviceManager() : nullptr;
    QMap<QString, ExtrinsicPose> poses;
    if (devices == nullptr || devices->ReadExtrinsics(poses) < 0) {
        Ask(QMessageBox::Critical, QStringLiteral("Error"),
            QStringLiteral("Faild to read extrinsic parameters, please try again!"));
        return;
    }
    BuildTable(poses, TableBuilder::DeviceRead);
    m_groupList.clear();
    RestartHistory();
    PublishTable();
}

// Runs in stages, and each stage can stop before anything is written. First every row is checked
// for range, then rows that name a hub are refused, then the user confirms, and only then are the
// rows of connected sensors written.
void ExternalParamWindow::on_pushButton_apply_clicked()
{
    QMap<QString, ExtrinsicPose> table;
    GetTableExtrinsics(table);

    QStringList outOfRange;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const ExtrinsicPose& p = it.value();
        if (!IsAngleInRange(p.roll) || !IsAngleInRange(p.pitch) || !IsAngleInRange(p.yaw) ||
            !FitsDeviceMillimetres(p.x) || !FitsDeviceMillimetres(p.y) ||
            !FitsDeviceMillimetres(p.z)) {
            outOfRange.push_back(it.key());
        }
    }
    if (!outOfRange.isEmpty()) {
        Ask(QMessageBox::Critical, QStringLiteral("Error"),
            QStringLiteral("Parameters out of range, nothing was written: %1\r\nRoll, pitch and "
                           "yaw must lie within -360 to 360, x, y and z within -2147483.647 to "
                           "2147483.647.")
                .arg(outOfRange.join(QStringLiteral(", "))));
        return;
    }

    // Which rows name a connected sensor: directly connected, or behind a connected hub. A
    // hub's own serial names no sensor, and writing it would be refused half way through.
    ViewerCore* core = ViewerCore::GetInstance();
    DeviceManager* devices = core != nullptr ? core->GetDeviceManager() : nullptr;
    QStringList connected;
    QStringList hubs;
    if (devices != nullptr) {
        QStringList codes;
        devices->GetDeviceCodes(codes);
        // A hub contributes the serials of its sub-sensors. A directly connected sensor
        // contributes its own code.
        for (const QString& code : codes) {
            if (DeviceHub* hub = devices->GetHub(code)) {
                hubs.push_back(code);
                QMap<QString, HubSubLidarInfo> sensors;
                hub->GetSubLidarInfos(sensors);
                connected.append(sensors.keys());
            } else if (devices->GetLidar(code) != nullptr) {
                connected.push_back(code);
            }
        }
    }
    QStringList hubRows;
    for (const QString& hub : hubs) {
        if (table.contains(hub)) {
            hubRows.push_back(hub);
        }
    }
    if (!hubRows.isEmpty()) {
        Ask(QMessageBox::Critical, QStringLiteral("Error"),
            QStringLiteral("%1 is a hub and has no extrinsic parameters; nothing was written.")
                .arg(hubRows.join(QStringLiteral(", "))));
        return;
    }

    if (Ask(QMessageBox::Question, QStringLiteral("Notice"),
            QStringLiteral("Do you want to write these parameters to device?"),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    // Rows naming no connected sensor are left out and named afterwards. For example, with rows A
    // (direct), B (behind a connected hub) and C (neither), A and B are written and C is listed.
    QMap<QString, ExtrinsicPose> toWrite;
    QStringList skipped;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (connected.contains(it.key())) {
            toWrite.insert(it.key(), it.value());
        } else {
            skipped.push_back(it.key());
        }
    }
    // An empty toWrite gets the same error box as a failed write.
    if (devices == nullptr || toWrite.isEmpty() || devices->WriteExtrinsics(toWrite) < 0) {
        Ask(QMessageBox::Critical, QStringLiteral("Error"),
            QStringLiteral("Faild to write extrinsic parameters, please try again!"));
        return;
    }
    QString text = QStringLiteral("Write extrinsic parameters successfully!");
    if (!skipped.isEmpty()) {
        text += QStringLiteral("\r\nNot written, no connected device: %1")
                    .arg(skipped.join(QStringLiteral(", ")));
    }
    Ask(QMessageBox::Information, QStringLiteral("Notice"), text);
    // Only the written rows reach the live module. Dials are zeroed and bases retaken, but no
    // history entry is recorded.
    if (ComputePclModule* live = ComputePclModule::GetInstance()) {
        for (auto it = toWrite.cbegin(); it != toWrite.cend(); ++it) {
            live->SetLidarExtrinsic(it.key(), it.value());
        }
    }
    ZeroDials();
    TakeBaseValues();
}

// On any status other than Ok, the table is left untouched.
int ExternalParamWindow::ReadExtrinsicFile(const QString& path)
{
    QMap<QString, ExtrinsicPose> poses;
    if (ReadExtrinsicXmlFile(path, poses) != ExtrinsicFileStatus::Ok) {
        return -1;
    }
    BuildTable(poses, TableBuilder::FileLoad);
    m_groupList.clear();
    RestartHistory();
    PublishTable();
    return 1;
}

int ExternalParamWindow::WriteExtrinsicFile(const QString& path,
                                            const QMap<QString, ExtrinsicPose>& extrinsics)
{
    return WriteExtrinsicXmlFile(path, extrinsics) == ExtrinsicFileStatus::Ok ? 1 : -1;
}

// A cancelled dialog returns an empty path and does nothing. The folder is remembered only after a
// successful load.
void ExternalParamWindow::action_load_from_file_triggered_handle()
{
    ViewerConfig* config = ViewerConfig::GetInstance();
    QVariant folder;
    if (config != nullptr) {
        config->GetPath(kLoadPathKey, folder);
    }
    const QString path = PromptSeam::GetOpenFileName(this, QStringLiteral("Load"),
                                                     folder.toString(), QStringLiteral("*.xml"));
    if (path.isEmpty()) {
        return;
    }
    if (ReadExtrinsicFile(path) < 0) {
        Ask(QMessageBox::Critical, QStringLiteral("Error"),
            QStringLiteral("Faild to load extrinsic parameters, please try again!"));
        return;
    }
    if (config != nullptr) {
        config->SetPath(kLoadPathKey, QFileInfo(path).absolutePath());
    }
    Ask(QMessageBox::Information, QStringLiteral("Notice"),
        QStringLiteral("Load extrinsic parameters successfully!"));
}

void ExternalParamWindow::action_save_as_triggered_handle()
{
    ViewerConfig* config = ViewerConfig::GetInstance();
    QVariant folder;
    if (config != nullptr) {
        config->GetPath(kSavePathKey, folder);
    }
    QString path = PromptSeam::GetSaveFileName(this, QStringLiteral("Save"), folder.toString(),
                                               QStringLiteral("*.xml"));
    if (path.isEmpty()) {
        return;
    }
    // The check is case-sensitive, so "a.XML" becomes "a.XML.xml".
    if (!path.endsWith(QLatin1String(".xml"))) {
        path += QLatin1String(".xml");
    }
    // Saves the table as shown, not what the devices hold.
    QMap<QString, ExtrinsicPose> poses;
    GetTableExtrinsics(poses);
    if (WriteExtrinsicFile(path, poses) < 0) {
        Ask(QMessageBox::Critical, QStringLiteral("Error"),
            QStringLiteral("Faild to save extrinsic parameters, please try again!"));
        return;
    }
    if (config != nullptr) {
        config->SetPath(kSavePathKey, QFileInfo(path).absolutePath());
    }
    Ask(QMessageBox::Information, QStringLiteral("Notice"),
        QStringLiteral("Save extrinsic parameters successfully!"));
}
