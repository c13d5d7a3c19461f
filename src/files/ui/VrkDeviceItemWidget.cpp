/*
 * Builds one tree row from the form, shows the name and the type label, and starts with the eye
 * box checked. A row without children passes its device index to the player's lidar display
 * switch. A row with children only forwards the state to each child through SetShowPoints, which
 * recurses down to rows without children. A click on the box also makes a paused player recompute,
 * while SetShowPoints leaves the refresh to its caller. Recording-status changes from the core's
 * saver enable or disable the box.
 */
#include "files/ui/VrkDeviceItemWidget.h"

#include "core/ViewerCore.h"
#include "files/PclSaver.h"
#include "files/TuvPlayer.h"
#include "widgets/UiResources.h"
#include "ui_VrkDeviceItemWidget.h"

namespace {

const char kEyeBoxStyle[] =
    "QCheckBox::indicator{width:32px;height:32px}QCheckBox::indicator:unchecked{border-image:url(:/"
    "Kyt View Resource/ic_topbar_eyes_hide.png)}QCheckBox::indicator:checked{border-image:url(:/"
    "Kyt View Resource/ic_topbar_eyes_display.png)}";

// Types 4 and 5, and any value not listed, get an empty label.
QString TypeLabel(int deviceType)
{
    switch (deviceType) {
        case 0:
            return QStringLiteral("Hub");
        case 1:
            return QStringLiteral("Arkel");
        case 2:
            return QStringLiteral("Fasta");
        case 3:
            return QStringLiteral("Elmet");
        case 6:
            return QStringLiteral("Brenno");
        case 7:
            return QStringLiteral("Gorva");
        default:
            return QString();
    }
}

}  // namespace

VrkDeviceItemWidget::VrkDeviceItemWidget(const QString& name, int deviceType)
    : QWidget(nullptr),
      m_ui(std::make_unique<Ui::VrkDeviceItemWidget>()),
      m_name(name),
      m_deviceType(deviceType)
{
    LoadUiResources();
    m_ui->setupUi(this);
    m_ui->checkBox_is_show_pcl->setStyleSheet(QString::fromLatin1(kEyeBoxStyle));
    m_ui->label_device_id->setText(name);
    m_ui->label_device_type->setText(TypeLabel(deviceType));
    m_ui->checkBox_is_show_pcl->setChecked(true);
    ViewerCore* core = ViewerCore::GetInstance();
    // A row made while the core or its saver is missing never reacts to recording status.
    if (core != nullptr && core->GetPclSaver() != nullptr) {
        connect(core->GetPclSaver(), &PclSaver::MsgRecordStatusChanged, this,
                &VrkDeviceItemWidget::MsgRecordStatusChangedHandle);
    }
}

VrkDeviceItemWidget::~VrkDeviceItemWidget() = default;

void VrkDeviceItemWidget::AddChild(const QString& key, VrkDeviceItemWidget* child)
{
    m_children[key] = child;
}

bool VrkDeviceItemWidget::IsShowingPoints() const
{
    return m_ui->checkBox_is_show_pcl->isChecked();
}

// The recursion stops at rows without children; a group under a hub passes the state on again to
// its sensors.
void VrkDeviceItemWidget::SetShowPoints(bool show)
{
    if (!m_children.empty()) {
        for (const auto& entry : m_children) {
            entry.second->SetShowPoints(show);
        }
    } else if (TuvPlayer* player = TuvPlayer::GetInstance()) {
        player->SetLidarDisplayEnabled(m_deviceIndex, show);
    }
    // setChecked does not emit clicked, so setting the box here does not re-enter the click slot.
    m_ui->checkBox_is_show_pcl->setChecked(show);
}

void VrkDeviceItemWidget::on_checkBox_is_show_pcl_clicked()
{
    // The box has already toggled when clicked fires, so isChecked gives the new state.
    const bool show = m_ui->checkBox_is_show_pcl->isChecked();
    TuvPlayer* player = TuvPlayer::GetInstance();
    if (!m_children.empty()) {
        for (const auto& entry : m_children) {
            entry.second->SetShowPoints(show);
        }
    } else if (player != nullptr) {
        player->SetLidarDisplayEnabled(m_deviceIndex, show);
    }
    // A paused view shows the change at once; while playing, the next frames show it.
    if (player != nullptr && !player->IsPlaying()) {
        player->Recompute();
    }
}

void VrkDeviceItemWidget::MsgRecordStatusChangedHandle(bool value)
{
    m_ui->checkBox_is_show_pcl->setEnabled(!value);
}
