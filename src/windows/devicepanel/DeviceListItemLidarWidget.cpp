#include "windows/devicepanel/DeviceListItemLidarWidget.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QToolTip>

#include "core/ViewerCore.h"
#include "devices/DeviceLidar.h"
#include "devices/DeviceManager.h"
#include "devices/device_types.h"
#include "files/PclSaver.h"
#include "pointcloud/ComputePclModule.h"
#include "windows/devicepanel/device_row_style.h"
#include "windows/devicepanel/device_row_texts.h"
#include "ui_DeviceListItemLidarWidget.h"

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

void RecomputeUnlessSampling()
{
    DeviceManager* devices = Devices();
    if (ComputePclModule* module = LiveModule()) {
        if (devices == nullptr || !devices->IsSampling()) {
            module->Recompute();
        }
    }
}

}  // namespace

DeviceListItemLidarWidget::DeviceListItemLidarWidget(int type, const QString& serial,
                                                     QTreeWidgetItem* item)
    : DeviceListItemDeviceWidget(nullptr),
      m_ui(std::make_unique<Ui::DeviceListItemLidarWidget>()),
      m_item(item),
      m_serial(serial),
      m_type(type)
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetPclSaver() != nullptr) {
        connect(core->GetPclSaver(), &PclSaver::MsgRecordStatusChanged, this,
                &DeviceListItemLidarWidget::MsgRecordStatusChangedHandle);
    }
    m_ui->setupUi(this);
    ApplyRowStyles(m_ui->checkBox_is_show_pcl, m_ui->checkBox_is_connected, m_ui->pushButton_more,
                   m_ui->pushButton_less);
    m_ui->widget_property->hide();
    m_ui->label_device_id->setText(m_serial);
    m_ui->checkBox_is_show_pcl->setChecked(true);
    m_ui->label_device_type->setText(LidarModelName(m_type));
    m_ui->label_error_code->installEventFilter(this);
    m_ui->checkBox_is_show_pcl->setEnabled(false);
}

DeviceListItemLidarWidget::~DeviceListItemLidarWidget() = default;

bool DeviceListItemLidarWidget::IsConnectableType(int type)
{
    return type == DeviceType::kArkel || type == DeviceType::kFasta || type == DeviceType::kElmet ||
           type == DeviceType::kBrenno || type == DeviceType::kGorva;
}

int DeviceListItemLidarWidget::Connect()
{
    if (m_ui->checkBox_is_connected->isChecked()) {
        return -1;
    }
    if (!IsConnectableType(m_type)) {
        ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                   QStringLiteral("Invalid device type!"));
        return -1;
    }
    DeviceManager* devices = Devices();
    if (devices == nullptr) {
        return -1;
    }
    int error = 0;
    if (devices->AddDevice(m_serial, error) < 0) {
        return -1;
    }
    m_isConnected = true;
    m_isOnline = true;
    AttachDevice();
    m_ui->checkBox_is_connected->setChecked(true);
    emit MsgLidarChanged(m_item);
    ShowFirmwareException();
    on_pushButton_more_clicked();
    m_ui->checkBox_is_show_pcl->setEnabled(true);
    QCoreApplication::processEvents();
    return 1;
}

int DeviceListItemLidarWidget::Disconnect()
{
    if (!m_ui->checkBox_is_connected->isChecked()) {
        return -1;
    }
    DeviceManager* devices = Devices();
    if (devices == nullptr) {
        return -1;
    }
    int error = 0;
    if (devices->RemoveDevice(m_serial, error) < 0) {
        return -1;
    }
    m_isConnected = false;
    m_isOnline = false;
    m_ui->checkBox_is_connected->setChecked(false);
    ResetStateDisplay();
    on_pushButton_less_clicked();
    emit MsgLidarChanged(m_item);
    m_ui->checkBox_is_show_pcl->setEnabled(false);
    QCoreApplication::processEvents();
    return 1;
}

void DeviceListItemLidarWidget::SetPclVisible(bool on)
{
    if (!m_ui->checkBox_is_show_pcl->isEnabled()) {
        return;
    }
    m_ui->checkBox_is_show_pcl->setChecked(on);
    if (ComputePclModule* module = LiveModule()) {
        module->SetLidarDisplayEnabled(m_serial, m_ui->checkBox_is_show_pcl->isChecked());
    }
    RecomputeUnlessSampling();
}

void DeviceListItemLidarWidget::AttachDevice()
{
    DeviceManager* devices = Devices();
    m_device = devices != nullptr ? devices->GetLidar(m_serial) : nullptr;
    if (m_device != nullptr) {
        connect(m_device.data(), &DeviceLidar::MsgLidarStateUpdate, this,
                &DeviceListItemLidarWidget::MsgStatusUpdateHandle, Qt::UniqueConnection);
    }
}

void DeviceListItemLidarWidget::on_checkBox_is_connected_clicked()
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
        if (!IsConnectableType(m_type)) {
            m_ui->checkBox_is_connected->setChecked(false);
            ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                       QStringLiteral("Invalid device type!"));
            return;
        }
        m_isConnecting = true;
        if (devices->AddDevice(m_serial, error) < 0) {
            m_ui->checkBox_is_connected->setChecked(false);
            ShowConnectRefusal(m_serial, error, false);
            m_isConnecting = false;
            return;
        }
        m_isConnecting = false;
        m_isConnected = true;
        m_isOnline = true;
        AttachDevice();
        ShowFirmwareException();
        on_pushButton_more_clicked();
        m_ui->checkBox_is_show_pcl->setEnabled(true);
        devices->NotifyLidarChanged();
        emit MsgLidarChanged(m_item);
        if (module != nullptr) {
            module->Recompute();
        }
        return;
    }
    const int result = devices->RemoveDevice(m_serial, error);
    if (result < 0) {
        m_ui->checkBox_is_connected->setChecked(true);
        ShowDisconnectRefusal(result, error, false);
        return;
    }
    m_isConnected = false;
    m_isOnline = false;
    ResetStateDisplay();
    on_pushButton_less_clicked();
    m_ui->checkBox_is_show_pcl->setEnabled(false);
    devices->NotifyLidarChanged();
    emit MsgLidarChanged(m_item);
    if (module != nullptr) {
        module->Recompute();
    }
}

void DeviceListItemLidarWidget::ShowFirmwareException()
{
    if (m_device == nullptr || m_device->GetLinkProtocol() != DeviceProtocol::kV1) {
        return;
    }
    SetSerialLabelStyle(m_ui->label_device_id, RowLabelStyle::Red);
    m_ui->label_status_info->setText(
        QStringLiteral("Firmware exception, please upgrade firmware!"));
    m_ui->label_error_code->hide();
}

void DeviceListItemLidarWidget::ResetStateDisplay()
{
    SetSerialLabelStyle(m_ui->label_device_id, RowLabelStyle::Transparent);
    m_ui->label_status_info->clear();
    m_ui->label_error_code->hide();
}

void DeviceListItemLidarWidget::MsgStatusUpdateHandle()
{
    if (m_device == nullptr) {
        return;
    }
    const uint32_t statusCode = m_device->GetStatusCode();
    const std::optional<RowStateDisplay> display =
        DeviceRowState(m_device->GetState(), m_device->GetWorkState(), statusCode);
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
        m_statusTip = LidarStatusTip(statusCode);
    } else {
        m_ui->label_error_code->hide();
    }
    if (display->offline) {
        m_isOnline = false;
    }
}

bool DeviceListItemLidarWidget::eventFilter(QObject* obj, QEvent* obj_event)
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

void DeviceListItemLidarWidget::on_pushButton_more_clicked()
{
    if (ToggleRowDetails(this, m_item, m_ui->widget_property, m_ui->pushButton_more, true)) {
        emit MsgUpdte();
    }
}

void DeviceListItemLidarWidget::on_pushButton_less_clicked()
{
    if (ToggleRowDetails(this, m_item, m_ui->widget_property, m_ui->pushButton_more, false)) {
        emit MsgUpdte();
    }
}

void DeviceListItemLidarWidget::on_checkBox_is_show_pcl_clicked()
{
    if (ComputePclModule* module = LiveModule()) {
        module->SetLidarDisplayEnabled(m_serial, m_ui->checkBox_is_show_pcl->isChecked());
    }
    RecomputeUnlessSampling();
}

void DeviceListItemLidarWidget::MsgRecordStatusChangedHandle(bool status)
{
    m_ui->checkBox_is_show_pcl->setEnabled(!status);
}
