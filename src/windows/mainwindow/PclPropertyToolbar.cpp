/*
 * Sets how point clouds are coloured and how large their points are drawn. The colour-coding combo
 * lists kColorCodings in order, so a combo index is also a row index. A change sets that mode on
 * the live module, the file player and the point loader alike, then recomputes only the source of
 * the current play mode. The colour-bar action toggles a legend through MsgColorBarChanged and is
 * enabled only for rows that have one; point sizes are emitted in pixels.
 */
#include "windows/mainwindow/PclPropertyToolbar.h"

#include <QAction>
#include <QIcon>

#include "core/ViewerCore.h"
#include "files/PointLoader.h"
#include "files/TuvPlayer.h"
#include "pointcloud/ComputePclModule.h"
#include "widgets/PromptSeam.h"
#include "windows/mainwindow/toolbar_combo_style.h"
#include "ui_PclPropertyToolbar.h"

namespace {

const char kColorBarOn[] = ":/Kyt View Resource/ic_colorbar_on.png";
const char kColorBarOff[] = ":/Kyt View Resource/ic_colorbar_off.png";

// What each colour-coding index stands for.
struct ColorCodingRow {
    const char* item;
    ColorCodingMode mode;
    bool hasColorBar;
};

// Row order is the combo order, and kSensorIdIndex must keep pointing at the "LiDAR ID" row.
const ColorCodingRow kColorCodings[] = {
    {"Solid Color", ColorCodingMode::Solid, false},
    {"Reflectivity", ColorCodingMode::Reflectivity, true},
    {"LiDAR ID", ColorCodingMode::SensorId, false},
    {"Distance", ColorCodingMode::Distance, true},
    {"Elevation", ColorCodingMode::Elevation, true},
};
constexpr int kColorCodingCount =
    static_cast<int>(sizeof(kColorCodings) / sizeof(kColorCodings[0]));
constexpr int kSensorIdIndex = 2;
constexpr int kPointSizeCount = 5;

}  // namespace

PclPropertyToolbar::PclPropertyToolbar()
    : QToolBar(nullptr), m_ui(std::make_unique<Ui::pcl_property_widget>())
{
    setObjectName(QStringLiteral("pcl_property_toolbar"));
    m_container = new QWidget(this);
    m_ui->setupUi(m_container);
    setStyleSheet(QStringLiteral(
        "QToolBar{background-color:rgba(214,219,233,255); font-family:Microsoft YaHei}"));
    for (QComboBox* combo : {static_cast<QComboBox*>(m_ui->comboBox_color_coding),
                             static_cast<QComboBox*>(m_ui->comboBox_point_size)}) {
        combo->setStyleSheet(ToolbarComboStyle(combo->objectName()));
    }
    const QString labelStyle = QStringLiteral("QLabel{font-family:Microsoft YaHei}");
    m_ui->label->setStyleSheet(labelStyle);
    m_ui->label_2->setStyleSheet(labelStyle);

    m_actionColorBar =
        new QAction(QIcon(QLatin1String(kColorBarOff)), QStringLiteral("Color Bar"), this);
    m_actionColorBar->setObjectName(QStringLiteral("actionColor_Bar"));
    for (const ColorCodingRow& row : kColorCodings) {
        m_ui->comboBox_color_coding->addItem(QLatin1String(row.item));
    }
    for (int size = 1; size <= kPointSizeCount; ++size) {
        m_ui->comboBox_point_size->addItem(QStringLiteral("%1px").arg(size));
    }
    // The presets are 1px and Reflectivity; the colour bar starts shown.
    m_ui->comboBox_point_size->setCurrentIndex(0);
    m_ui->comboBox_color_coding->setCurrentIndex(1);
    addAction(m_actionColorBar);
    addWidget(m_container);
    setIconSize(QSize(24, 24));

    // Connected after the presets, so building emits nothing; the main window shows the
    // reflectivity legend itself.
    connect(m_ui->comboBox_color_coding, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PclPropertyToolbar::ComboboxColorCodingIndexChanged);
    connect(m_ui->comboBox_point_size, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &PclPropertyToolbar::ComboboxPointSizeIndexChanged);
    connect(m_actionColorBar, &QAction::triggered, this, &PclPropertyToolbar::ActionColorbarHandle);
    m_actionColorBar->setIcon(QIcon(QLatin1String(kColorBarOn)));
    m_isColorBarShown = true;
}

PclPropertyToolbar::~PclPropertyToolbar() = default;

void PclPropertyToolbar::MsgSampleStatusChangedHandle(bool sample_status) {}

void PclPropertyToolbar::ComboboxColorCodingIndexChanged(int index)
{
    ViewerCore* core = ViewerCore::GetInstance();
    const int mode = core != nullptr ? core->GetPlayMode() : PclPlayMode::kNothing;
    // The warning does not block the change: sensor-ID colouring is still applied for CSV and LAS
    // files.
    if ((mode == PclPlayMode::kCsvFile || mode == PclPlayMode::kLasFile) &&
        index == kSensorIdIndex) {
        PromptSeam::Message(nullptr, {QMessageBox::Warning, QStringLiteral("Warning!"),
                                      QStringLiteral("The color coding mode based on lidar id is "
                                                     "not applicable for .csv file or .las file!"),
                                      QMessageBox::Yes, QMessageBox::NoButton});
    }
    // Out-of-range indexes, such as -1 from an emptied combo, stop after the warning check.
    if (index < 0 || index >= kColorCodingCount) {
        return;
    }
    const ColorCodingRow& row = kColorCodings[index];
    m_actionColorBar->setEnabled(row.hasColorBar);
    // The current shown flag travels with the new index.
    emit MsgColorBarChanged(index, m_isColorBarShown);

    if (core == nullptr) {
        return;
    }
    ComputePclModule* live = core->GetComputePclModule();
    TuvPlayer* player = core->GetTuvPlayer();
    PointLoader* loader = PointLoader::GetInstance();
    // Every source gets the mode, so a later switch of play mode keeps the colouring; only the
    // active source recomputes now.
    if (live != nullptr) {
        live->SetColorMode(row.mode);
    }
    if (player != nullptr) {
        player->SetColorMode(static_cast<int>(row.mode));
    }
    if (loader != nullptr) {
        loader->SetColorMode(row.mode);
    }
    if (mode == PclPlayMode::kLive && live != nullptr) {
        live->Recompute();
    } else if (mode == PclPlayMode::kRecordedFile && player != nullptr) {
        player->Recompute();
    } else if ((mode == PclPlayMode::kCsvFile || mode == PclPlayMode::kLasFile) &&
               loader != nullptr) {
        loader->RecomputePoints();
    }
}

void PclPropertyToolbar::ComboboxPointSizeIndexChanged(int index)
{
    if (index >= 0 && index < kPointSizeCount) {
        // Index 0 gives 1px and index 4 gives 5px.
        emit MsgPointSizeChanged(index + 1);
    }
}

void PclPropertyToolbar::ActionColorbarHandle()
{
    // Hiding always emits index 0 with false. Showing emits only when the current row has a
    // legend, yet the state and icon switch to shown either way.
    if (m_isColorBarShown) {
        emit MsgColorBarChanged(0, false);
        m_actionColorBar->setIcon(QIcon(QLatin1String(kColorBarOff)));
        m_isColorBarShown = false;
        return;
    }
    const int index = m_ui->comboBox_color_coding->currentIndex();
    if (index >= 0 && index < kColorCodingCount && kColorCodings[index].hasColorBar) {
        emit MsgColorBarChanged(index, true);
    }
    m_actionColorBar->setIcon(QIcon(QLatin1String(kColorBarOn)));
    m_isColorBarShown = true;
}
