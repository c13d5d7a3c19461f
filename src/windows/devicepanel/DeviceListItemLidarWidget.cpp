/*
 * The sensor row: its type selects the model text and whether it may connect. The sensor object
 * from the device manager feeds the state display. Point switching goes straight to the live point
 * module by serial. Its one connection signal, MsgLidarChanged, is emitted on every connection
 * change.
 */
#include "windows/devicepanel/DeviceListItemLidarWidget.h"

#include <QCheckBox>
#include <QCoreApplication>

#include "devices/DeviceLidar.h"
#include "devices/DeviceManager.h"
#include "devices/device_types.h"
#include "pointcloud/ComputePclModule.h"
#include "windows/devicepanel/device_row_texts.h"
#include "ui_DeviceListItemLidarWidget.h"

DeviceListItemLidarWidget::DeviceListItemLidarWidget(int type, const QString& serial,
                                                     QTreeWidgetItem* item)
    : DeviceListItemDeviceWidget(type, serial, item),
      m_ui(std::make_unique<Ui::DeviceListItemLidarWidget>())
{
    m_ui->setupUi(this);
    SetUpRow(WidgetsOf(*m_ui), LidarModelName(type));
}

DeviceListItemLidarWidget::~DeviceListItemLidarWidget() = default;

bool DeviceListItemLidarWidget::IsConnectableType() const
{
    const int type = Type();
    // Only these five types connect. Any other type still shows a row, but Connect and the switch
    // refuse it with a warning.
    return type == DeviceType::kArkel || type == DeviceType::kFasta || type == DeviceType::kElmet ||
           type == DeviceType::kBrenno || type == DeviceType::kGorva;
}

void DeviceListItemLidarWidget::SetPclVisible(bool on)
{
    if (!m_ui->checkBox_is_show_pcl->isEnabled()) {
        return;
    }
    m_ui->checkBox_is_show_pcl->setChecked(on);
    // Reuses the click handler, so the module is updated and a recompute follows unless the
    // manager is sampling.
    on_checkBox_is_show_pcl_clicked();
}

void DeviceListItemLidarWidget::ShowPoints(bool on)
{
    if (ComputePclModule* module = LiveModule()) {
        module->SetLidarDisplayEnabled(GetSerial(), on);
    }
}

void DeviceListItemLidarWidget::AttachDevice()
{
    DeviceManager* devices = Devices();
    m_device = devices != nullptr ? devices->GetLidar(GetSerial()) : nullptr;
    if (m_device != nullptr) {
        connect(m_device.data(), &DeviceLidar::MsgLidarStateUpdate, this,
                &DeviceListItemLidarWidget::MsgStatusUpdateHandle, Qt::UniqueConnection);
    }
}

const DeviceBase* DeviceListItemLidarWidget::Device() const
{
    return m_device.data();
}

QString DeviceListItemLidarWidget::StatusTip(uint32_t statusCode) const
{
    return LidarStatusTip(statusCode);
}

void DeviceListItemLidarWidget::ConnectionChanged(bool connected, bool clicked)
{
    emit MsgLidarChanged(Item());
    // Only a batch connect handles pending events here; Disconnect already does so for every row.
    if (connected && !clicked) {
        QCoreApplication::processEvents();
    }
}

void DeviceListItemLidarWidget::HeightChanged()
{
    emit MsgUpdte();
}

void DeviceListItemLidarWidget::MsgStatusUpdateHandle()
{
    if (m_device != nullptr) {
        // After the manager destroys the sensor, the guarded pointer is null and reports are
        // ignored.
        ShowState(m_device->GetState(), m_device->GetWorkState(), m_device->GetStatusCode());
    }
}
