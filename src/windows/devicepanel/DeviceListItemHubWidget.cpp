/*
 * The hub row builds its form through the shared row setup and takes the hub object from the
 * device manager after a connect. It turns the hub's state reports into the row's display. Point
 * switching fans out to the child sensor rows, found as the tree's item widgets under this row's
 * item. The hub's sensor-set changes are passed on as MsgHubChildLidarChanged, together with this
 * row's item.
 */
#include "windows/devicepanel/DeviceListItemHubWidget.h"

#include <QCheckBox>
#include <QTreeWidget>

#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "devices/device_types.h"
#include "pointcloud/ComputePclModule.h"
#include "windows/devicepanel/DeviceListItemChildLidarWidget.h"
#include "windows/devicepanel/device_row_style.h"
#include "windows/devicepanel/device_row_texts.h"
#include "ui_DeviceListItemHubWidget.h"

DeviceListItemHubWidget::DeviceListItemHubWidget(int type, const QString& serial,
                                                 QTreeWidgetItem* item, QTreeWidget* tree)
    : DeviceListItemDeviceWidget(type, serial, item),
      m_ui(std::make_unique<Ui::DeviceListItemHubWidget>()),
      m_tree(tree)
{
    m_ui->setupUi(this);
    // A type other than the hub type still gets a row, labelled as a type error, and
    // IsConnectableType refuses to connect it.
    SetUpRow(WidgetsOf(*m_ui),
             type == DeviceType::kHub ? QStringLiteral("Hub") : QStringLiteral("Type Error"));
    SetSerialLabelStyle(m_ui->label_device_id, RowLabelStyle::Transparent);
    m_ui->label_device_type->setStyleSheet(QStringLiteral(
        "QLabel#label_device_type{background-color:rgba(255,255,255,0); font-family:Microsoft "
        "YaHei}"));
}

DeviceListItemHubWidget::~DeviceListItemHubWidget() = default;

bool DeviceListItemHubWidget::IsConnectableType() const
{
    return Type() == DeviceType::kHub;
}

void DeviceListItemHubWidget::ShowPoints(bool on)
{
    QTreeWidgetItem* item = Item();
    if (m_tree == nullptr || item == nullptr) {
        return;
    }
    // Children without a widget, or whose widget is not a sensor row, give null from qobject_cast
    // and are skipped.
    for (int i = 0; i < item->childCount(); ++i) {
        auto* child =
            qobject_cast<DeviceListItemChildLidarWidget*>(m_tree->itemWidget(item->child(i), 0));
        if (child != nullptr) {
            child->SetPclVisible(on);
        }
    }
}

void DeviceListItemHubWidget::SetPclVisible(bool on)
{
    if (!m_ui->checkBox_is_show_pcl->isEnabled()) {
        return;
    }
    // The children only switch their display, and one recompute follows for all of them.
    ShowPoints(on);
    m_ui->checkBox_is_show_pcl->setChecked(on);
    if (ComputePclModule* module = LiveModule()) {
        module->Recompute();
    }
}

void DeviceListItemHubWidget::AttachDevice()
{
    DeviceManager* devices = Devices();
    m_hub = devices != nullptr ? devices->GetHub(GetSerial()) : nullptr;
    if (m_hub != nullptr) {
        // UniqueConnection stops a reconnect of the same hub from delivering each report twice.
        connect(m_hub.data(), &DeviceHub::MsgChildLidarChanged, this,
                &DeviceListItemHubWidget::MsgHubLidarChangedHandle, Qt::UniqueConnection);
        connect(m_hub.data(), &DeviceHub::MsgHubStateUpdate, this,
                &DeviceListItemHubWidget::MsgStatusUpdateHandle, Qt::UniqueConnection);
    }
}

const DeviceBase* DeviceListItemHubWidget::Device() const
{
    return m_hub.data();
}

QString DeviceListItemHubWidget::StatusTip(uint32_t statusCode) const
{
    return HubStatusTip(statusCode);
}

void DeviceListItemHubWidget::ConnectionChanged(bool connected, bool clicked)
{
    // For example, a batch connect emits only MsgHubChanged; a batch disconnect emits both
    // signals; a clicked connect or disconnect emits only MsgHubChildLidarChanged.
    if (!clicked) {
        emit MsgHubChanged(Item());
    }
    if (clicked || !connected) {
        emit MsgHubChildLidarChanged(Item());
    }
}

void DeviceListItemHubWidget::HeightChanged()
{
    emit MsgUpdate();
}

void DeviceListItemHubWidget::MsgHubLidarChangedHandle()
{
    emit MsgHubChildLidarChanged(Item());
}

void DeviceListItemHubWidget::MsgStatusUpdateHandle()
{
    // Once the manager has destroyed the hub, the guarded pointer is null and the report is
    // dropped.
    if (m_hub != nullptr) {
        ShowState(m_hub->GetState(), m_hub->GetWorkState(), m_hub->GetStatusCode());
    }
}
