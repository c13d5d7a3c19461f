#include "windows/devicepanel/DeviceListItemHubWidget.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QToolTip>
#include <QTreeWidget>

#include "core/ViewerCore.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "devices/device_types.h"
#include "files/PclSaver.h"
#include "pointcloud/ComputePclModule.h"
#include "windows/devicepanel/DeviceListItemChildLidarWidget.h"
#include "windows/devicepanel/device_row_style.h"
#include "windows/devicepanel/device_row_texts.h"
#include "ui_DeviceListItemHubWidget.h"

namespace {

DeviceManager* Devices()
{
    ViewerCore* core = ViewerCore::GetInstance();
    return core != nullptr ? core->GetDeviceManager() : nullptr;
}

ComputePclModule* LiveModule()
{
    ViewerCore* core = ViewerCore::GetInstance();
    return core != nullptr ? core->GetComputePclModule() : nullptr;
}

}  // namespace

DeviceListItemHubWidget::DeviceListItemHubWidget(int type, const QString& serial,
                                                 QTreeWidgetItem* item, QTreeWidget* tree)
    : DeviceListItemDeviceWidget(nullptr),
      m_ui(std::make_unique<Ui::DeviceListItemHubWidget>()),
      m_serial(serial),
      m_item(item),
      m_tree(tree),
      m_type(type)
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetPclSaver() != nullptr) {
        connect(core->GetPclSaver(), &PclSaver::MsgRecordStatusChanged, this,
                &DeviceListItemHubWidget::MsgRecordStatusChangedHandle);
    }
    m_ui->setupUi(this);
    ApplyRowStyles(m_ui->checkBox_is_show_pcl, m_ui->checkBox_is_connected, m_ui->pushButton_more,
                   m_ui->pushButton_less);
    m_ui->checkBox_is_show_pcl->setChecked(true);
    m_ui->label_device_id->setText(m_serial);
    m_ui->widget_property->hide();
    m_ui->label_device_type->setText(m_type == DeviceType::kHub ? QStringLiteral("Hub")
                                                                : QStringLiteral("Type Error"));
    SetSerialLabelStyle(m_ui->label_device_id, RowLabelStyle::Transparent);
    m_ui->label_device_type->setStyleSheet(QStringLiteral(
        "QLabel#label_device_type{background-color:rgba(255,255,255,0); font-family:Microsoft "
        "YaHei}"));
    m_ui->label_error_code->installEventFilter(this);
    m_ui->checkBox_is_show_pcl->setEnabled(false);
}

DeviceListItemHubWidget::~DeviceListItemHubWidget() = default;

int DeviceListItemHubWidget::Connect()
{
    if (m_ui->checkBox_is_connected->isChecked()) {
        return -1;
    }
    if (m_type != DeviceType::kHub) {
        ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                   QStringLiteral("Invalid device type!"));
        return -1;
    }
    DeviceManager* devices = Devices();
    int error = 0;
    if (devices == nullptr || devices->AddDevice(m_serial, error) < 0) {
        return -1;
    }
    m_isConnected = true;
    m_isOnline = true;
    AttachHub();
    m_ui->checkBox_is_connected->setChecked(true);
    ShowFirmwareException();
    on_pushButton_more_clicked();
    m_ui->checkBox_is_show_pcl->setEnabled(true);
    emit MsgHubChanged(m_item);
    return 1;
}

int DeviceListItemHubWidget::Disconnect()
{
    if (!m_ui->checkBox_is_connected->isChecked()) {
        return -1;
    }
    DeviceManager* devices = Devices();
    int error = 0;
    if (devices == nullptr || devices->RemoveDevice(m_serial, error) < 0) {
        return -1;
    }
    m_isConnected = false;
    m_isOnline = false;
    m_ui->checkBox_is_connected->setChecked(false);
    ResetStateDisplay();
    on_pushButton_less_clicked();
    emit MsgHubChanged(m_item);
    emit MsgHubChildLidarChanged(m_item);
    m_ui->checkBox_is_show_pcl->setEnabled(false);
    QCoreApplication::processEvents();
    return 1;
}

void DeviceListItemHubWidget::SetChildrenPclVisible(bool on)
{
    if (m_tree == nullptr || m_item == nullptr) {
        return;
    }
    for (int i = 0; i < m_item->childCount(); ++i) {
        auto* child =
            qobject_cast<DeviceListItemChildLidarWidget*>(m_tree->itemWidget(m_item->child(i), 0));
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
    SetChildrenPclVisible(on);
    m_ui->checkBox_is_show_pcl->setChecked(on);
    if (ComputePclModule* module = LiveModule()) {
        module->Recompute();
    }
}

void DeviceListItemHubWidget::AttachHub()
{
    DeviceManager* devices = Devices();
    m_hub = devices != nullptr ? devices->GetHub(m_serial) : nullptr;
    if (m_hub != nullptr) {
        connect(m_hub.data(), &DeviceHub::MsgChildLidarChanged, this,
                &DeviceListItemHubWidget::MsgHubLidarChangedHandle, Qt::UniqueConnection);
        connect(m_hub.data(), &DeviceHub::MsgHubStateUpdate, this,
                &DeviceListItemHubWidget::MsgStatusUpdateHandle, Qt::UniqueConnection);
    }
}

void DeviceListItemHubWidget::on_checkBox_is_connected_clicked()
{
    const bool connecting = m_ui->checkBox_is_connected->isChecked();
    if (IsRecordedFilePlaying()) {
        m_ui->checkBox_is_connected->setChecked(!connecting);
        ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                   QStringLiteral("Please stop playback first!"));
        return;
    }
    DeviceManager* devices = Devices();
    if (devices == nullptr) {
        m_ui->checkBox_is_connected->setChecked(!connecting);
        return;
    }
    ComputePclModule* module = LiveModule();
    int error = 0;
    if (connecting) {
        if (m_type != DeviceType::kHub) {
            m_ui->checkBox_is_connected->setChecked(false);
            ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                       QStringLiteral("Invalid device type!"));
            return;
        }
        m_isConnecting = true;
        if (devices->AddDevice(m_serial, error) < 0) {
            m_ui->checkBox_is_connected->setChecked(false);
            ShowConnectRefusal(m_serial, error, true);
            m_isConnecting = false;
            return;
        }
        m_isConnecting = false;
        m_isConnected = true;
        m_isOnline = true;
        AttachHub();
        ShowFirmwareException();
        on_pushButton_more_clicked();
        m_ui->checkBox_is_show_pcl->setEnabled(true);
        devices->NotifyLidarChanged();
        emit MsgHubChildLidarChanged(m_item);
        if (module != nullptr) {
            module->Recompute();
        }
        return;
    }
    const int result = devices->RemoveDevice(m_serial, error);
    if (result < 0) {
        m_ui->checkBox_is_connected->setChecked(true);
        ShowDisconnectRefusal(result, error, true);
        return;
    }
    m_isConnected = false;
    m_isOnline = false;
    ResetStateDisplay();
    on_pushButton_less_clicked();
    m_ui->checkBox_is_show_pcl->setEnabled(false);
    devices->NotifyLidarChanged();
    emit MsgHubChildLidarChanged(m_item);
    if (module != nullptr) {
        module->Recompute();
    }
}

void DeviceListItemHubWidget::ShowFirmwareException()
{
    if (m_hub == nullptr || m_hub->GetLinkProtocol() != DeviceProtocol::kV1) {
        return;
    }
    SetSerialLabelStyle(m_ui->label_device_id, RowLabelStyle::Red);
    m_ui->label_status_info->setText(
        QStringLiteral("Firmware exception, please upgrade firmware!"));
    m_ui->label_error_code->hide();
}

void DeviceListItemHubWidget::ResetStateDisplay()
{
    SetSerialLabelStyle(m_ui->label_device_id, RowLabelStyle::Transparent);
    m_ui->label_status_info->clear();
    m_ui->label_error_code->hide();
}

void DeviceListItemHubWidget::MsgHubLidarChangedHandle()
{
    emit MsgHubChildLidarChanged(m_item);
}

void DeviceListItemHubWidget::MsgStatusUpdateHandle()
{
    if (m_hub == nullptr) {
        return;
    }
    const uint32_t statusCode = m_hub->GetStatusCode();
    const std::optional<RowStateDisplay> display =
        DeviceRowState(m_hub->GetState(), m_hub->GetWorkState(), statusCode);
    if (!display) {
        return;
    }
    if (display->stateText) {
        m_ui->label_status_info->setText(*display->stateText);
    }
    SetSerialLabelStyle(m_ui->label_device_id, display->labelStyle);
    if (display->errorCodeShown) {
        m_ui->label_error_code->setText(StatusCodeHex(statusCode));
        m_ui->label_error_code->show();
        m_statusTip = HubStatusTip(statusCode);
    } else {
        m_ui->label_error_code->hide();
    }
    if (display->offline) {
        m_isOnline = false;
    }
}

bool DeviceListItemHubWidget::eventFilter(QObject* obj, QEvent* obj_event)
{
    if (obj == m_ui->label_error_code) {
        if (obj_event->type() == QEvent::Enter) {
            QToolTip::showText(QCursor::pos(), m_statusTip);
        } else if (obj_event->type() == QEvent::Leave) {
            QToolTip::hideText();
        }
    }
    return DeviceListItemDeviceWidget::eventFilter(obj, obj_event);
}

void DeviceListItemHubWidget::on_pushButton_more_clicked()
{
    if (ToggleRowDetails(this, m_item, m_ui->widget_property, m_ui->pushButton_more, true)) {
        emit MsgUpdate();
    }
}

void DeviceListItemHubWidget::on_pushButton_less_clicked()
{
    if (ToggleRowDetails(this, m_item, m_ui->widget_property, m_ui->pushButton_more, false)) {
        emit MsgUpdate();
    }
}

void DeviceListItemHubWidget::on_checkBox_is_show_pcl_clicked()
{
    SetChildrenPclVisible(m_ui->checkBox_is_show_pcl->isChecked());
    DeviceManager* devices = Devices();
    if (ComputePclModule* module = LiveModule()) {
        if (devices == nullptr || !devices->IsSampling()) {
            module->Recompute();
        }
    }
}

void DeviceListItemHubWidget::MsgRecordStatusChangedHandle(bool status)
{
    m_ui->checkBox_is_show_pcl->setEnabled(!status);
}
