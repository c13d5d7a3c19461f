/*
 * Shows one sensor behind a hub and keeps that row current from the hub's reports. The constructor
 * looks up the hub through the device manager, subscribes to its sub-sensor state signal and to
 * the recorder's status, and fills the row from the hub's current sensor table. Each later state
 * signal re-reads that table and turns this serial's entry into status text, serial colour and
 * status code through the shared row helpers. The show-points box switches the live point module
 * for this serial and is disabled while recording.
 */
#include "windows/devicepanel/DeviceListItemChildLidarWidget.h"

#include <QCursor>
#include <QEvent>
#include <QMap>
#include <QToolTip>

#include "core/ViewerCore.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "devices/hub_sub_lidar_info.h"
#include "files/PclSaver.h"
#include "pointcloud/ComputePclModule.h"
#include "windows/devicepanel/device_row_style.h"
#include "windows/devicepanel/device_row_texts.h"
#include "ui_DeviceListItemChildLidarWidget.h"

namespace {

// Null when the core or its point module is absent; callers then skip the point work.
ComputePclModule* LiveModule()
{
    ViewerCore* core = ViewerCore::GetInstance();
    return core != nullptr ? core->GetComputePclModule() : nullptr;
}

}  // namespace

DeviceListItemChildLidarWidget::DeviceListItemChildLidarWidget(const QString& hubSerial,
                                                               const QString& serial,
                                                               QTreeWidgetItem* item)
    : QWidget(nullptr),
      m_ui(std::make_unique<Ui::DeviceListItemChildLidarWidget>()),
      m_item(item),
      m_serial(serial),
      m_hubSerial(hubSerial)
{
    ViewerCore* core = ViewerCore::GetInstance();
    DeviceManager* devices = core != nullptr ? core->GetDeviceManager() : nullptr;
    // The hub is looked up only once, here. The QPointer turns null if the manager destroys the
    // hub, and every later handler checks for that.
    m_hub = devices != nullptr ? devices->GetHub(m_hubSerial) : nullptr;
    if (m_hub != nullptr) {
        connect(m_hub.data(), &DeviceHub::MsgSubLidarStateUpdate, this,
                &DeviceListItemChildLidarWidget::MsgChildLidarStatusUpdateHandle);
    }
    if (core != nullptr && core->GetPclSaver() != nullptr) {
        connect(core->GetPclSaver(), &PclSaver::MsgRecordStatusChanged, this,
                &DeviceListItemChildLidarWidget::MsgRecordStatusChangedHandle);
    }
    m_ui->setupUi(this);
    ApplyRowStyles(m_ui->checkBox_is_show_pcl, nullptr, m_ui->pushButton_more,
                   m_ui->pushButton_less);
    m_ui->label_device_id->setText(m_serial);
    m_ui->checkBox_is_show_pcl->setChecked(true);
    m_ui->status_code_widget->hide();
    QMap<QString, HubSubLidarInfo> infos;
    if (m_hub != nullptr) {
        m_hub->GetSubLidarInfos(infos);
    }
    // A serial missing from the hub's table shows as disconnected with a red serial label. The
    // tooltip filter on the code label is installed only when the serial is present.
    const auto it = infos.constFind(m_serial);
    if (it != infos.constEnd()) {
        m_ui->label_device_type->setText(ChildLidarModelName(it->deviceType));
        m_ui->label_error_code->installEventFilter(this);
    } else {
        m_ui->label_status->setText(QStringLiteral("Disconnected"));
        SetSerialLabelStyle(m_ui->label_device_id, RowLabelStyle::Red);
    }
}

DeviceListItemChildLidarWidget::~DeviceListItemChildLidarWidget() = default;

void DeviceListItemChildLidarWidget::ExpandDetails()
{
    on_pushButton_more_clicked();
}

void DeviceListItemChildLidarWidget::SetPclVisible(bool on)
{
    if (!m_ui->checkBox_is_show_pcl->isEnabled()) {
        return;
    }
    m_ui->checkBox_is_show_pcl->setChecked(on);
    if (ComputePclModule* module = LiveModule()) {
        module->SetLidarDisplayEnabled(m_serial, m_ui->checkBox_is_show_pcl->isChecked());
    }
}

void DeviceListItemChildLidarWidget::MsgChildLidarStatusUpdateHandle()
{
    if (m_hub == nullptr) {
        return;
    }
    QMap<QString, HubSubLidarInfo> infos;
    m_hub->GetSubLidarInfos(infos);
    const auto it = infos.constFind(m_serial);
    const bool found = it != infos.constEnd();
    // A missing serial goes to ChildRowState as not found, with a default-built info. An empty
    // result leaves the row unchanged.
    const HubSubLidarInfo info = found ? it.value() : HubSubLidarInfo();
    const std::optional<RowStateDisplay> display =
        ChildRowState(found, info.state, info.workState, info.statusCode);
    if (!display) {
        return;
    }
    if (display->stateText) {
        m_ui->label_status->setText(*display->stateText);
    }
    SetSerialLabelStyle(m_ui->label_device_id, display->labelStyle);
    if (display->errorCodeShown) {
        m_ui->label_error_code->setText(StatusCodeHex(info.statusCode));
        m_ui->label_error_code->show();
        // The tip is kept here so that eventFilter can show it while the pointer is over the code
        // label.
        m_statusTip = LidarStatusTip(info.statusCode);
    } else {
        m_ui->label_error_code->hide();
    }
}

bool DeviceListItemChildLidarWidget::eventFilter(QObject* obj, QEvent* obj_event)
{
    if (obj == m_ui->label_error_code) {
        if (obj_event->type() == QEvent::Enter) {
            QToolTip::showText(QCursor::pos(), m_statusTip);
        } else if (obj_event->type() == QEvent::Leave) {
            QToolTip::hideText();
        }
    }
    // Every event is still passed on to the base filter, so the label keeps its normal handling.
    return QWidget::eventFilter(obj, obj_event);
}

void DeviceListItemChildLidarWidget::on_pushButton_more_clicked()
{
    // The height signal is emitted only when ToggleRowDetails reports that the details widget
    // actually changed.
    if (ToggleRowDetails(this, m_item, m_ui->status_code_widget, m_ui->pushButton_more, true)) {
        emit MsgItemResize();
    }
}

void DeviceListItemChildLidarWidget::on_pushButton_less_clicked()
{
    if (ToggleRowDetails(this, m_item, m_ui->status_code_widget, m_ui->pushButton_more, false)) {
        emit MsgItemResize();
    }
}

void DeviceListItemChildLidarWidget::on_checkBox_is_show_pcl_clicked()
{
    if (ComputePclModule* module = LiveModule()) {
        module->SetLidarDisplayEnabled(m_serial, m_ui->checkBox_is_show_pcl->isChecked());
        ViewerCore* core = ViewerCore::GetInstance();
        DeviceManager* devices = core != nullptr ? core->GetDeviceManager() : nullptr;
        // A recompute is requested only when the manager is absent or not sampling.
        if (devices == nullptr || !devices->IsSampling()) {
            module->Recompute();
        }
    }
}

void DeviceListItemChildLidarWidget::MsgRecordStatusChangedHandle(bool status)
{
    // While recording, the box is disabled, which also makes SetPclVisible return without effect.
    m_ui->checkBox_is_show_pcl->setEnabled(!status);
}
