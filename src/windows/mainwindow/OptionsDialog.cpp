/*
 * Holds the record folder, the nine sensor-id colours, the two colour-bar ranges and the
 * noise-filter mask. Each change goes at once to every point source it concerns: the recorded-file
 * player, the live compute module and the file loader, reached through singletons that may be
 * absent. The constructor resolves the folder and the colours, stores them and hands them out
 * before the dialog is ever shown. Colour and filter changes then ask the source of the current
 * play mode to recompute, and range changes are also signalled to the colour bar.
 */
#include "windows/mainwindow/OptionsDialog.h"

#include <QDir>
#include <QListWidgetItem>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVariant>

#include "core/ViewerConfig.h"
#include "core/ViewerCore.h"
#include "core/lidar_id_colors.h"
#include "files/PclSaver.h"
#include "files/PointLoader.h"
#include "files/TuvPlayer.h"
#include "pointcloud/ComputePclModule.h"
#include "widgets/PromptSeam.h"
#include "ui_OptionsDialog.h"

namespace {

// Key of the record folder in the settings' path group, used both for reading and for writing.
const QString kKeyRecordFilePath = QStringLiteral("record_file_path");

// 0 to 999.99 with at most two decimals, no leading zero; empty or a single tab while typing.
const char kDistancePattern[] = "^([0]|[1-9][0-9]{0,2})(?:\\.\\d{1,2})?$|(^\\t?$)";
// -99.99 to 99.99 likewise.
const char kElevationPattern[] = "^(-?[0]|-?[1-9][0-9]{0,1})(?:\\.\\d{1,2})?$|(^\\t?$)";

QString ColorText(const QColor& color)
{
    // Builds the text for a style sheet's rgb(), e.g. "77,77,77"; alpha is dropped.
    return QStringLiteral("%1,%2,%3").arg(color.red()).arg(color.green()).arg(color.blue());
}

std::vector<RgbColor> ToRgb(const std::vector<QColor>& colors)
{
    std::vector<RgbColor> rgb;
    rgb.reserve(colors.size());
    for (const QColor& color : colors) {
        // QColor channels lie in 0..255, so the casts keep their values.
        rgb.push_back({static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                       static_cast<uint8_t>(color.blue())});
    }
    return rgb;
}

void Warn(const QString& text)
{
    PromptSeam::Message(nullptr, {QMessageBox::Warning, QStringLiteral("Warning"), text,
                                  QMessageBox::Yes, QMessageBox::NoButton});
}

// Every point source takes the nine sensor-id colours.
void SendLidarIdColors(const std::vector<RgbColor>& nine)
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetTuvPlayer() != nullptr) {
        core->GetTuvPlayer()->SetLidarIdColors(nine);
    }
    if (core != nullptr && core->GetComputePclModule() != nullptr) {
        core->GetComputePclModule()->SetLidarIdColors(nine);
    }
    if (PointLoader* loader = PointLoader::GetInstance()) {
        loader->SetLidarIdColors(nine);
    }
}

}  // namespace

OptionsDialog::OptionsDialog() : QDialog(nullptr), m_ui(std::make_unique<Ui::options_dialog>())
{
    QString folder;
    QVariant stored;
    ViewerConfig* config = ViewerConfig::GetInstance();
    // Only a lookup that reports 1 counts as a stored folder; anything else falls back to the
    // default under the working directory.
    if (config != nullptr && config->GetPath(kKeyRecordFilePath, stored) == 1) {
        folder = stored.toString();
    } else {
        // The default is made on disk but not stored, so a later start finds it again.
        folder = QDir::currentPath() + QStringLiteral("/data/record files");
        QDir().mkpath(folder);
    }
    m_recordFolder = folder;
    ViewerCore* core = ViewerCore::GetInstance();
    // The recorder gets the folder during construction, before the widgets are built.
    if (core != nullptr && core->GetPclSaver() != nullptr) {
        core->GetPclSaver()->SetRecordDirectory(m_recordFolder);
    }

    m_ui->setupUi(this);
    // The field is read-only, so the folder changes only through the chooser or the public slot,
    // and both go through SetRecordFolder.
    m_ui->lineEdit_record_file_path->setReadOnly(true);
    m_ui->lineEdit_record_file_path->setText(m_recordFolder);

    connect(m_ui->listWidget, &QListWidget::itemClicked, this,
            &OptionsDialog::ListwidgetItmeClickedHandle);
    // Page 0 and row 0 are selected together so the list and the stack start in step. Later, only
    // ListwidgetItmeClickedHandle keeps them aligned.
    m_ui->stackedWidget->setCurrentIndex(0);
    m_ui->listWidget->setCurrentRow(0);

    // One validator serves both fields of a range and is owned by the dialog.
    auto* distanceValidator =
        new QRegularExpressionValidator(QRegularExpression(QLatin1String(kDistancePattern)), this);
    auto* elevationValidator =
        new QRegularExpressionValidator(QRegularExpression(QLatin1String(kElevationPattern)), this);
    m_ui->lineEdit_distance_color_min->setValidator(distanceValidator);
    m_ui->lineEdit_distance_color_max->setValidator(distanceValidator);
    m_ui->lineEdit_height_color_min->setValidator(elevationValidator);
    m_ui->lineEdit_height_color_max->setValidator(elevationValidator);

    connect(m_ui->comboBox_point_type_filter, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &OptionsDialog::comboBox_point_type_filter_currentIndexChanged);
    connect(m_ui->comboBox_point_pos_filter, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &OptionsDialog::comboBox_point_pos_filter_currentIndexChanged);
    // setEnabled and setChecked emit no clicked or index-change signal, so these lines send
    // nothing to the sources.
    m_ui->comboBox_point_type_filter->setEnabled(true);
    m_ui->comboBox_point_pos_filter->setEnabled(true);
    m_ui->checkBox_enable_noise_filter->setChecked(true);
    m_ui->groupBox_noise_filter->setEnabled(true);
    m_ui->label_noise_filter_help->setText(
        QStringLiteral("Help:\r\nFilter atmospheric particles, including dust, rain, fog and "
                       "snow.(strong/weak/invalid)\r\nFilter miscalculated points in complex "
                       "scenes.(strong/medium/weak/invalid)"));
    // No mask is sent: the sources start with 0, which is what these controls mean.

    const std::vector<RgbColor> storedColors =
        config != nullptr ? config->GetLidarIdColors() : std::vector<RgbColor>();
    // Stored colours are completed before use; the loop then reads kLidarIdColorCount entries from
    // the result.
    const std::vector<RgbColor> colors = CompleteLidarIdColors(storedColors);
    for (int n = 0; n < kLidarIdColorCount; ++n) {
        const RgbColor& rgb = colors[static_cast<size_t>(n)];
        m_colors.emplace_back(rgb.r, rgb.g, rgb.b);
        // Each button is looked up by object name, so the form must name them
        // pushButton_lidarid_color_0 upward. Its style sheet paints the button's background in
        // that colour.
        findChild<QPushButton*>(QStringLiteral("pushButton_lidarid_color_%1").arg(n))
            ->setStyleSheet(QStringLiteral("QPushButton#pushButton_lidarid_color_%1{border: 0px; "
                                           "background-color: rgb(%2)}")
                                .arg(n)
                                .arg(ColorText(m_colors.back())));
    }
    // The store holds exactly these nine from now on.
    const std::vector<RgbColor> nine = ToRgb(m_colors);
    if (config != nullptr) {
        // Writing back replaces whatever the store held with the completed set, and the sources
        // get the same vector.
        config->SetLidarIdColors(nine);
    }
    SendLidarIdColors(nine);
}

OptionsDialog::~OptionsDialog() = default;

// Both combo indexes are masked to two bits. Example: type index 2 and position index 1 give (2 <<
// 2) | 1 = 9.
int OptionsDialog::NoiseFilterMask() const
{
    if (!m_ui->checkBox_enable_noise_filter->isChecked()) {
        return 0;
    }
    return ((m_ui->comboBox_point_type_filter->currentIndex() & 3) << 2) |
           (m_ui->comboBox_point_pos_filter->currentIndex() & 3);
}

// Shared by the chooser and the public slot, so both keep the member, field, recorder and store in
// step.
void OptionsDialog::SetRecordFolder(const QString& folder)
{
    m_recordFolder = folder;
    m_ui->lineEdit_record_file_path->setText(folder);
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetPclSaver() != nullptr) {
        core->GetPclSaver()->SetRecordDirectory(folder);
    }
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        config->SetPath(kKeyRecordFilePath, folder);
    }
}

void OptionsDialog::on_pushButton_change_record_file_path_clicked()
{
    const QString folder = PromptSeam::GetExistingDirectory(
        nullptr, QStringLiteral("Choose record file path"), m_recordFolder);
    // An empty result changes nothing.
    if (!folder.isEmpty()) {
        SetRecordFolder(folder);
    }
}

void OptionsDialog::MsgChangeRecordFilePathHandle(QString file_path)
{
    SetRecordFolder(file_path);
}

void OptionsDialog::ListwidgetItmeClickedHandle(QListWidgetItem* item)
{
    // Uses the list's current row rather than item. A row without a matching page leaves the page
    // unchanged.
    const int row = m_ui->listWidget->currentRow();
    if (row >= 0 && row < m_ui->stackedWidget->count()) {
        m_ui->stackedWidget->setCurrentIndex(row);
    }
}

bool OptionsDialog::ReadRange(const QString& minText, const QString& maxText, float& min,
                              float& max)
{
    // Empty text is refused before parsing. A field holding only a tab, which the patterns allow,
    // is not empty and parses as 0.
    if (minText.isEmpty() || maxText.isEmpty()) {
        Warn(QStringLiteral("Please input max and min values first!"));
        return false;
    }
    min = minText.toFloat();
    max = maxText.toFloat();
    // Equal bounds are refused too: "5" and "5" give the warning, as do "10.5" and "2".
    if (!(min < max)) {
        Warn(QStringLiteral("Min value should be smaller than max value!"));
        return false;
    }
    return true;
}

void OptionsDialog::RescaleColorBar(int bar, const QString& minText, const QString& maxText)
{
    float min = 0.0f;
    float max = 0.0f;
    if (!ReadRange(minText, maxText, min, max)) {
        return;
    }
    // Each source is optional; a missing one is skipped and the others still take the range.
    ViewerCore* core = ViewerCore::GetInstance();
    TuvPlayer* player = core != nullptr ? core->GetTuvPlayer() : nullptr;
    ComputePclModule* module = core != nullptr ? core->GetComputePclModule() : nullptr;
    PointLoader* loader = PointLoader::GetInstance();
    if (bar == 0) {
        if (player != nullptr) {
            player->SetDistanceRange(min, max);
        }
        if (module != nullptr) {
            module->SetDistanceColorRange(min, max);
        }
        if (loader != nullptr) {
            loader->SetDistanceRange(min, max);
        }
    } else {
        if (module != nullptr) {
            module->SetHeightColorRange(min, max);
        }
        if (player != nullptr) {
            player->SetElevationRange(min, max);
        }
        if (loader != nullptr) {
            loader->SetElevationRange(min, max);
        }
    }
    // Only a range that passed ReadRange reaches the sources, the recompute and the colour bar.
    Recompute(RecomputeCause::Colors);
    emit MsgColorBarRangeChanged(bar, min, max);
}

void OptionsDialog::on_pushButton_rescale_distance_color_range_clicked()
{
    RescaleColorBar(0, m_ui->lineEdit_distance_color_min->text(),
                    m_ui->lineEdit_distance_color_max->text());
}

void OptionsDialog::on_pushButton_rescale_height_color_range_clicked()
{
    RescaleColorBar(1, m_ui->lineEdit_height_color_min->text(),
                    m_ui->lineEdit_height_color_max->text());
}

void OptionsDialog::on_checkBox_enable_noise_filter_clicked()
{
    // Greys both combos along with the checkbox. While it is unticked the mask sent is 0, whatever
    // the combos show.
    const bool enabled = m_ui->checkBox_enable_noise_filter->isChecked();
    m_ui->comboBox_point_type_filter->setEnabled(enabled);
    m_ui->comboBox_point_pos_filter->setEnabled(enabled);
    SendNoiseFilterMask();
}

void OptionsDialog::comboBox_point_type_filter_currentIndexChanged(int index)
{
    // The index is not used: the mask is rebuilt from both combos and the checkbox.
    SendNoiseFilterMask();
}

void OptionsDialog::comboBox_point_pos_filter_currentIndexChanged(int index)
{
    SendNoiseFilterMask();
}

void OptionsDialog::SendNoiseFilterMask()
{
    const int mask = NoiseFilterMask();
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetTuvPlayer() != nullptr) {
        // The mask is at most 15, so it fits the player's 8-bit parameter.
        core->GetTuvPlayer()->SetTagFilter(static_cast<uint8_t>(mask));
    }
    if (core != nullptr && core->GetComputePclModule() != nullptr) {
        core->GetComputePclModule()->SetTagFilter(mask);
    }
    // A filter change never recomputes loaded CSV or LAS points; only colour changes do.
    Recompute(RecomputeCause::NoiseFilter);
}

void OptionsDialog::ChooseLidarIdColor(int index)
{
    // index comes only from the nine button slots, 0 to 8, and indexes m_colors as the constructor
    // filled it.
    const QColor color = PromptSeam::GetColor(m_colors[static_cast<size_t>(index)]);
    // An invalid result leaves the button, the list, the sources and the store unchanged.
    if (!color.isValid()) {
        return;
    }
    findChild<QPushButton*>(QStringLiteral("pushButton_lidarid_color_%1").arg(index))
        ->setStyleSheet(QStringLiteral("QPushButton#pushButton_lidarid_color_%1{border:0px; "
                                       "background-color:rgb(%2)}")
                            .arg(index)
                            .arg(ColorText(color)));
    m_colors[static_cast<size_t>(index)] = color;
    // The whole set is resent, not just the changed entry, to the sources and then to the store.
    const std::vector<RgbColor> nine = ToRgb(m_colors);
    SendLidarIdColors(nine);
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        config->SetLidarIdColors(nine);
    }
    Recompute(RecomputeCause::Colors);
}

// Only the source of the current mode rebuilds; without a core nothing happens.
void OptionsDialog::Recompute(RecomputeCause cause)
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core == nullptr) {
        return;
    }
    switch (core->GetPlayMode()) {
        case PclPlayMode::kLive:
            if (core->GetComputePclModule() != nullptr) {
                core->GetComputePclModule()->Recompute();
            }
            break;
        case PclPlayMode::kRecordedFile:
            if (core->GetTuvPlayer() != nullptr) {
                core->GetTuvPlayer()->Recompute();
            }
            break;
        case PclPlayMode::kCsvFile:
        case PclPlayMode::kLasFile:
            // Loaded points are never filtered.
            if (cause == RecomputeCause::Colors && PointLoader::GetInstance() != nullptr) {
                PointLoader::GetInstance()->RecomputePoints();
            }
            break;
        default:
            break;
    }
}

// Each of these slots belongs to one button through the auto-connect naming and forwards its fixed
// index.
void OptionsDialog::on_pushButton_lidarid_color_0_clicked()
{
    ChooseLidarIdColor(0);
}

void OptionsDialog::on_pushButton_lidarid_color_1_clicked()
{
    ChooseLidarIdColor(1);
}

void OptionsDialog::on_pushButton_lidarid_color_2_clicked()
{
    ChooseLidarIdColor(2);
}

void OptionsDialog::on_pushButton_lidarid_color_3_clicked()
{
    ChooseLidarIdColor(3);
}

void OptionsDialog::on_pushButton_lidarid_color_4_clicked()
{
    ChooseLidarIdColor(4);
}

void OptionsDialog::on_pushButton_lidarid_color_5_clicked()
{
    ChooseLidarIdColor(5);
}

void OptionsDialog::on_pushButton_lidarid_color_6_clicked()
{
    ChooseLidarIdColor(6);
}

void OptionsDialog::on_pushButton_lidarid_color_7_clicked()
{
    ChooseLidarIdColor(7);
}

void OptionsDialog::on_pushButton_lidarid_color_8_clicked()
{
    ChooseLidarIdColor(8);
}
