/*
 * Runs the spreadsheet panel: it starts and ends the 3D view's area pick, tables the picked
 * points, shows their statistics and saves or clears them. The view is switched through the
 * MsgChangeVtkCursorMode signal, and the analysis module's PickFinished drives
 * MsgAreaPickFinishedHandle. That handler rebuilds the columns from the ticked menu groups, loads
 * the module's data set into the model, and asks the module for statistics. The results come back
 * through a callback into m_statistics, and the combo then chooses which quantity's mean, std, max
 * and min are shown. Saving hands the model's shared points to the core's PclSaver, and clearing
 * empties the model, the fields and the statistics display.
 */
#include "pointcloud/analysis/ui/ViewerSpreedSheetWindow.h"

#include <algorithm>
#include <vector>

#include <QDebug>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

#include "core/ViewerCore.h"
#include "files/PclSaver.h"
#include "files/TuvPlayer.h"
#include "pointcloud/ComputePclModule.h"
#include "pointcloud/analysis/AnalyzePclModule.h"
#include "pointcloud/analysis/ui/SpreedsheetItemModel.h"
#include "widgets/PromptSeam.h"
#include "ui_ViewerSpreedSheetWindow.h"

namespace {

// One entry of the header menu: its text, the model field ids it adds as adjacent columns, and
// whether it starts ticked.
struct ColumnGroup {
    const char* text;
    std::vector<int> fields;
    bool tickedAtStart;
};

// In the order the columns are laid out.
const ColumnGroup kColumnGroups[] = {
    {"Point Index", {20}, true},
    {"Version", {1}, false},
    {"Slot Id", {2}, false},
    {"Lidar Index", {3}, false},
    {"Rsvd", {4}, false},
    {"Error code", {5}, false},
    {"Timestamp Type", {6}, false},
    {"Data Type", {7}, false},
    {"Timestamp", {8}, false},
    {"Reflectivity", {13}, true},
    {"Tag", {12}, true},
    {"Pos", {9, 10, 11}, true},
    {"Ori XYZ", {14, 15, 16}, false},
    {"Ori r_theta_phi", {17, 18, 19}, false},
};

// Indexed by analyze_pcl::StatisticItem.
const char* const kStatisticItems[analyze_pcl::kStatisticItemCount] = {"X(m)",
                                                                       "Y(m)",
                                                                       "Z(m)",
                                                                       "Ori X(0.001m)",
                                                                       "Ori Y(0.001m)",
                                                                       "Ori Z(0.001m)",
                                                                       "Ori Radius(0.001m)",
                                                                       "Ori Theta(0.01deg)",
                                                                       "Ori Phi(0.01deg)"};

const QString kWindowStyle = QStringLiteral(
    "QMainWindow{background-color:rgb(214,219,233);border-top:0px; border-bottom:0px; "
    "border-left:1px solid rgb(142,155,188); border-right:1px solid rgb(142,155,188)}");

const QString kComboStyle = QStringLiteral(
    "QComboBox{border: 1px solid gray; border-radius:1px; padding: 1px 2px 1px 2px; "
    "min-width: 4em;  font-family:Microsoft YaHei}QComboBox::drop-down{subcontrol-origin:padding; "
    "subcontrol-position: top right; width: 20px; border-left-width: 0px; "
    "border-top-right-radius: 1px; border-bottom-right-radius: 1px}QComboBox::down-arrow{image:"
    "url(:/Kyt View Resource/combobox-down-arrow2.png)}");

// Shows a modal message with a single Yes button and no parent widget.
void ShowBox(QMessageBox::Icon icon, const char* title, const char* text)
{
    PromptSeam::Message(nullptr, {icon, QString::fromLatin1(title), QString::fromLatin1(text),
                                  QMessageBox::Yes, QMessageBox::NoButton});
}

// A file format the picked points can be saved in, and the recorder's calls for it.
struct PickedPointsFormat {
    const char* filter;
    const char* suffix;
    // Takes the file name for the chosen format; it is called just before save on the same saver.
    void (PclSaver::*setFileName)(const QString&);
    // A return of -1 is reported as failure; any other value counts as success.
    int (PclSaver::*save)(const std::vector<PclPointDetail>&);
    // The text shown when save returns -1 or no saver is found.
    const char* failure;
};

// Asks for a file name (the suffix is added when missing), hands the points to the recorder and
// tells the outcome.
void SavePickedPoints(QWidget* parent, const std::shared_ptr<const QVector<PclPointDetail>>& points,
                      const PickedPointsFormat& format)
{
    // An empty name means the dialog was cancelled, and nothing is shown.
    QString name = PromptSeam::GetSaveFileName(parent, QStringLiteral("Save File"), QString(),
                                               QString::fromLatin1(format.filter));
    if (name.isEmpty()) {
        return;
    }
    // The check is case-sensitive: "pts" becomes "pts.csv", and "pts.CSV" becomes "pts.CSV.csv".
    if (!name.endsWith(QLatin1String(format.suffix), Qt::CaseSensitive)) {
        name += QLatin1String(format.suffix);
    }
    // The file dialog comes first; an empty table is reported only after a name is chosen.
    if (points == nullptr || points->isEmpty()) {
        ShowBox(QMessageBox::Critical, "Error!", "No data to save!");
        return;
    }
    ViewerCore* core = ViewerCore::GetInstance();
    PclSaver* saver = core != nullptr ? core->GetPclSaver() : nullptr;
    // Stays -1 when the core or its saver is missing, so that case is reported as a failure.
    int result = -1;
    if (saver != nullptr) {
        (saver->*format.setFileName)(name);
        // The saver takes a std::vector, so the shared QVector's records are copied into a
        // temporary one.
        result = (saver->*format.save)(std::vector<PclPointDetail>(points->begin(), points->end()));
    }
    if (result == -1) {
        ShowBox(QMessageBox::Critical, "Error!", format.failure);
    } else {
        ShowBox(QMessageBox::Information, "Notice!", "Save data successfully!");
    }
}

// The text that refuses an area pick now, or null when picking may start.
const char* AreaPickRefusal()
{
    // Without a core, picking is allowed.
    ViewerCore* core = ViewerCore::GetInstance();
    if (core == nullptr) {
        return nullptr;
    }
    // In live mode, device sampling is checked before extrinsic calibration, so only the first
    // refusal that applies is shown.
    if (core->GetPlayMode() == PclPlayMode::kLive) {
        AnalyzePclModule* analysis = AnalyzePclModule::GetInstance();
        if (analysis != nullptr && analysis->IsDeviceSampling()) {
            return "Please stop sample first!";
        }
        ComputePclModule* live = ComputePclModule::GetInstance();
        if (live != nullptr && live->IsCalibrating()) {
            return "Please stop extrinsic calibrating first!";
        }
    }
    if (core->GetPlayMode() == PclPlayMode::kRecordedFile) {
        TuvPlayer* player = TuvPlayer::GetInstance();
        if (player != nullptr && player->IsPlaying()) {
            return "Please stop play first!";
        }
    }
    return nullptr;
}

}  // namespace

// Ties the table to kColumnGroupCount; the arrays in the class and groupSlots below rely on
// exactly 14 entries.
static_assert(sizeof(kColumnGroups) / sizeof(kColumnGroups[0]) == 14, "fourteen column groups");

ViewerSpreedSheetWindow::ViewerSpreedSheetWindow()
    : QMainWindow(nullptr), m_ui(std::make_unique<Ui::viewer_spreed_sheet_window>())
{
    // m_columnGroups mirrors the menu ticks and must be filled before the actions are created,
    // which copy it.
    for (int i = 0; i < kColumnGroupCount; ++i) {
        m_columnGroups[i] = kColumnGroups[i].tickedAtStart;
    }
    if (AnalyzePclModule* module = AnalyzePclModule::GetInstance()) {
        connect(module, &AnalyzePclModule::PickFinished, this,
                &ViewerSpreedSheetWindow::MsgAreaPickFinishedHandle);
    }

    m_ui->setupUi(this);
    setStyleSheet(kWindowStyle);

    using Slot = void (ViewerSpreedSheetWindow::*)();
    // Slot i must toggle group i. The order follows kColumnGroups, and each handler passes its own
    // position to ColumnGroupToggled.
    const Slot groupSlots[kColumnGroupCount] = {
        &ViewerSpreedSheetWindow::ActionHeaderPointIndexHandle,
        &ViewerSpreedSheetWindow::ActionHeaderVersionHandle,
        &ViewerSpreedSheetWindow::ActionHeaderSlotIDHandle,
        &ViewerSpreedSheetWindow::ActionHeaderLidarIndexHandle,
        &ViewerSpreedSheetWindow::ActionHeaderRsvdHandle,
        &ViewerSpreedSheetWindow::ActionHeaderErrorCodeHandle,
        &ViewerSpreedSheetWindow::ActionHeaderTimeStampTypeHandle,
        &ViewerSpreedSheetWindow::ActionHeaderDataTypeHandle,
        &ViewerSpreedSheetWindow::ActionHeaderTimestampHandle,
        &ViewerSpreedSheetWindow::ActionHeaderReflectivityHandle,
        &ViewerSpreedSheetWindow::ActionHeaderTagHandle,
        &ViewerSpreedSheetWindow::ActionHeaderPosHandle,
        &ViewerSpreedSheetWindow::ActionHeaderOriXyzHandle,
        &ViewerSpreedSheetWindow::ActionHeaderOriSphericalHandle};
    // Menu entries are added in table order, so action i belongs to group i.
    m_headerMenu = new QMenu(this);
    for (int i = 0; i < kColumnGroupCount; ++i) {
        QAction* action = m_headerMenu->addAction(QString::fromLatin1(kColumnGroups[i].text));
        action->setCheckable(true);
        action->setChecked(m_columnGroups[i]);
        m_groupActions[i] = action;
    }
    m_saveMenu = new QMenu(this);
    m_actionSaveLas = m_saveMenu->addAction(QStringLiteral(".las File"));
    m_actionSaveCsv = m_saveMenu->addAction(QStringLiteral(".csv File"));
    m_ui->pushButton_header_enable->setMenu(m_headerMenu);
    m_ui->pushButton_save_as->setMenu(m_saveMenu);

    // The table is built in code and fills widget_table from the designer form without margins.
    m_tableView = new QTableView(m_ui->widget_table);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    auto* tableLayout = new QVBoxLayout(m_ui->widget_table);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->addWidget(m_tableView);
    m_model = new SpreedsheetItemModel(this);
    m_tableView->setModel(m_model);
    m_tableView->horizontalHeader()->setVisible(true);
    m_tableView->verticalHeader()->setVisible(true);
    m_tableView->setStyleSheet(QStringLiteral("QTableView{border: 0px}"));
    m_tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Initial columns are 60 px wide; UpdateColumns later widens each one to fit its header.
    m_tableView->horizontalHeader()->setDefaultSectionSize(60);
    m_tableView->setSortingEnabled(true);
    // Sorting is enabled, so this calls the model's sort. At this point the model has no columns,
    // so it returns at once.
    m_tableView->sortByColumn(0, Qt::AscendingOrder);
    connect(m_tableView->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ViewerSpreedSheetWindow::OnTableViewHeaderClicked);

    m_ui->pushButton_area_pick->setCheckable(true);
    m_ui->pushButton_area_pick->setChecked(false);

    m_ui->comboBox_statistic_item->setStyleSheet(kComboStyle);
    m_ui->comboBox_statistic_item->clear();
    // The combo index doubles as the analyze_pcl::StatisticItem value in ShowStatistics, so the
    // items must keep the enum's order.
    for (const char* item : kStatisticItems) {
        m_ui->comboBox_statistic_item->addItem(QString::fromLatin1(item));
    }
    connect(m_ui->comboBox_statistic_item, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ViewerSpreedSheetWindow::OnComoboxStatisticItemIndexChanged);

    for (int i = 0; i < kColumnGroupCount; ++i) {
        connect(m_groupActions[i], &QAction::triggered, this, groupSlots[i]);
    }
    connect(m_actionSaveLas, &QAction::triggered, this,
            &ViewerSpreedSheetWindow::ActionSaveasLasHandle);
    connect(m_actionSaveCsv, &QAction::triggered, this,
            &ViewerSpreedSheetWindow::ActionSaveasCsvHandle);
}

ViewerSpreedSheetWindow::~ViewerSpreedSheetWindow() = default;

QSize ViewerSpreedSheetWindow::sizeHint() const
{
    return QSize(450, 300);
}

void ViewerSpreedSheetWindow::ColumnGroupToggled(int group)
{
    // Triggered fires after the checkable action has flipped, so isChecked gives the new state.
    m_columnGroups[group] = m_groupActions[group]->isChecked();
    UpdateColumns();
}

// Concatenates the field ids of the ticked groups in table order. With the starting ticks, the
// groups Point Index, Reflectivity, Tag and Pos give the columns [20, 13, 12, 9, 10, 11].
void ViewerSpreedSheetWindow::UpdateColumns()
{
    QVector<int> fields;
    for (int i = 0; i < kColumnGroupCount; ++i) {
        if (m_columnGroups[i]) {
            for (const int field : kColumnGroups[i].fields) {
                fields.append(field);
            }
        }
    }
    m_model->SetColumns(fields);
    const QFontMetrics metrics(m_tableView->font());
    for (int column = 0; column < fields.size(); ++column) {
        const QString header = m_model->headerData(column, Qt::Horizontal).toString();
        // The width is the header text's advance plus 15 px, but never under 60. An advance of 70
        // gives 85; one of 30 gives 60.
        m_tableView->setColumnWidth(column, std::max(metrics.horizontalAdvance(header) + 15, 60));
    }
}

void ViewerSpreedSheetWindow::on_pushButton_area_pick_clicked()
{
    // The checkable button has already toggled when this runs. Unchecked means the user ended
    // picking, so the view goes back to mode 0.
    if (!m_ui->pushButton_area_pick->isChecked()) {
        emit MsgChangeVtkCursorMode(0);
        return;
    }
    // When refused, the tick is undone so the button matches the view, which stays out of pick
    // mode.
    if (const char* refusal = AreaPickRefusal()) {
        m_ui->pushButton_area_pick->setChecked(false);
        ShowBox(QMessageBox::Warning, "Warning", refusal);
        return;
    }
    emit MsgChangeVtkCursorMode(1);
}

void ViewerSpreedSheetWindow::on_pushButton_clear_data_clicked()
{
    // The text fields are emptied here, but m_statistics is kept, so a later combo change shows
    // the old values again.
    m_ui->lineEdit_mean->clear();
    m_ui->lineEdit_std->clear();
    m_ui->lineEdit_max->clear();
    m_ui->lineEdit_min->clear();
    m_model->ClearData();
    emit DataClear();
}

void ViewerSpreedSheetWindow::on_pushButton_header_enable_clicked() {}

void ViewerSpreedSheetWindow::ClearData()
{
    if (m_ui->pushButton_area_pick->isChecked()) {
        on_pushButton_area_pick_clicked();
    }
    on_pushButton_clear_data_clicked();
}

void ViewerSpreedSheetWindow::MsgAreaPickFinishedHandle()
{
    // A finished pick ends picking mode, both on the button and in the view.
    m_ui->pushButton_area_pick->setChecked(false);
    emit MsgChangeVtkCursorMode(0);
    // Columns are rebuilt before loading the data because ClearData on the model also drops them.
    UpdateColumns();
    m_model->SetData();
    AnalyzePclModule* module = AnalyzePclModule::GetInstance();
    if (module == nullptr) {
        return;
    }
    // The module outlives the window; a result that arrives after the window is gone is dropped.
    QPointer<ViewerSpreedSheetWindow> self(this);
    // The statistics come from the same shared records the table shows. The callback shows the
    // combo's current item once it arrives.
    module->Analyze(m_model->GetPoints(), [self](const analyze_pcl::StatisticResultMap& result) {
        if (self.isNull()) {
            return;
        }
        self->m_statistics = result;
        self->ShowStatistics(self->m_ui->comboBox_statistic_item->currentIndex());
    });
}

void ViewerSpreedSheetWindow::OnComoboxStatisticItemIndexChanged(int index)
{
    ShowStatistics(index);
}

void ViewerSpreedSheetWindow::ShowStatistics(int index)
{
    // Before the first analysis result, the fields keep whatever they last showed.
    if (m_statistics.isEmpty()) {
        return;
    }
    // value() yields a default-constructed result for an item missing from the map.
    const analyze_pcl::StatisticResult result =
        m_statistics.value(static_cast<analyze_pcl::StatisticItem>(index));
    // Six significant digits, e.g. 1.23456789 shows as "1.23457".
    m_ui->lineEdit_mean->setText(QString::number(result.mean, 'g', 6));
    m_ui->lineEdit_std->setText(QString::number(result.std, 'g', 6));
    m_ui->lineEdit_max->setText(QString::number(result.max, 'g', 6));
    m_ui->lineEdit_min->setText(QString::number(result.min, 'g', 6));
}

void ViewerSpreedSheetWindow::OnTableViewHeaderClicked(int index)
{
    // Header clicks are only logged; sorting is done by the view's own sort handling.
    qDebug() << "click " << index;
}

// Each header action handler passes its position in kColumnGroups.
void ViewerSpreedSheetWindow::ActionHeaderPointIndexHandle()
{
    ColumnGroupToggled(0);
}

void ViewerSpreedSheetWindow::ActionHeaderVersionHandle()
{
    ColumnGroupToggled(1);
}

void ViewerSpreedSheetWindow::ActionHeaderSlotIDHandle()
{
    ColumnGroupToggled(2);
}

void ViewerSpreedSheetWindow::ActionHeaderLidarIndexHandle()
{
    ColumnGroupToggled(3);
}

void ViewerSpreedSheetWindow::ActionHeaderRsvdHandle()
{
    ColumnGroupToggled(4);
}

void ViewerSpreedSheetWindow::ActionHeaderErrorCodeHandle()
{
    ColumnGroupToggled(5);
}

void ViewerSpreedSheetWindow::ActionHeaderTimeStampTypeHandle()
{
    ColumnGroupToggled(6);
}

void ViewerSpreedSheetWindow::ActionHeaderDataTypeHandle()
{
    ColumnGroupToggled(7);
}

void ViewerSpreedSheetWindow::ActionHeaderTimestampHandle()
{
    ColumnGroupToggled(8);
}

void ViewerSpreedSheetWindow::ActionHeaderReflectivityHandle()
{
    ColumnGroupToggled(9);
}

void ViewerSpreedSheetWindow::ActionHeaderTagHandle()
{
    ColumnGroupToggled(10);
}

void ViewerSpreedSheetWindow::ActionHeaderPosHandle()
{
    ColumnGroupToggled(11);
}

void ViewerSpreedSheetWindow::ActionHeaderOriXyzHandle()
{
    ColumnGroupToggled(12);
}

void ViewerSpreedSheetWindow::ActionHeaderOriSphericalHandle()
{
    ColumnGroupToggled(13);
}

void ViewerSpreedSheetWindow::ActionSaveasCsvHandle()
{
    // CSV failures read "Open file failed!".
    SavePickedPoints(
        this, m_model->GetPoints(),
        {"*.csv", ".csv", &PclSaver::SetCsvFileName, &PclSaver::SaveCsv, "Open file failed!"});
}

void ViewerSpreedSheetWindow::ActionSaveasLasHandle()
{
    // LAS failures read "Failed to save data!".
    SavePickedPoints(
        this, m_model->GetPoints(),
        {"*.las", ".las", &PclSaver::SetLasFileName, &PclSaver::SaveLas, "Failed to save data!"});
}
