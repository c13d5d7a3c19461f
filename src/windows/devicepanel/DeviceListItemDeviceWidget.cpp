/*
 * Holds what the hub and sensor rows share: connecting and disconnecting through the device
 * manager, the show-points box, the details toggle and the state display. A derived row builds its
 * form and calls SetUpRow with its widgets. Through the private virtuals it supplies the device
 * lookup, status tips, point switching and its signals. Connect and Disconnect serve batch use and
 * return 1 or -1 without boxes, the Connect type check excepted. The connect-switch slot handles a
 * user click, putting the switch back and reporting a refusal. Each path updates the connected and
 * online flags before the derived ConnectionChanged runs.
 */
#include "windows/devicepanel/DeviceListItemDeviceWidget.h"

#include <optional>

#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>

#include "core/ViewerCore.h"
#include "devices/DeviceBase.h"
#include "devices/DeviceManager.h"
#include "devices/device_types.h"
#include "files/PclSaver.h"
#include "pointcloud/ComputePclModule.h"
#include "windows/devicepanel/device_row_style.h"
#include "windows/devicepanel/device_row_texts.h"

DeviceManager* DeviceListItemDeviceWidget::Devices()
{
    ViewerCore* core = ViewerCore::GetInstance();
    return core != nullptr ? core->GetDeviceManager() : nullptr;
}

ComputePclModule* DeviceListItemDeviceWidget::LiveModule()
{
    ViewerCore* core = ViewerCore::GetInstance();
    return core != nullptr ? core->GetComputePclModule() : nullptr;
}

DeviceListItemDeviceWidget::DeviceListItemDeviceWidget(int type, const QString& serial,
                                                       QTreeWidgetItem* item)
    : QWidget(nullptr), m_serial(serial), m_item(item), m_type(type)
{
    // Every row listens to the recorder so that its show-points box is locked while recording.
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetPclSaver() != nullptr) {
        connect(core->GetPclSaver(), &PclSaver::MsgRecordStatusChanged, this,
                &DeviceListItemDeviceWidget::MsgRecordStatusChangedHandle);
    }
}

void DeviceListItemDeviceWidget::SetUpRow(const RowWidgets& widgets, const QString& typeText)
{
    m_widgets = widgets;
    ApplyRowStyles(m_widgets.showPoints, m_widgets.connectSwitch, m_widgets.more, m_widgets.less);
    m_widgets.details->hide();
    m_widgets.serialLabel->setText(m_serial);
    m_widgets.showPoints->setChecked(true);
    m_widgets.typeLabel->setText(typeText);
    m_widgets.errorCodeLabel->installEventFilter(this);
    // The box stays ticked but disabled until a successful connect enables it.
    m_widgets.showPoints->setEnabled(false);
}

int DeviceListItemDeviceWidget::Connect()
{
    // A ticked switch means already connected, so a batch connect does nothing rather than add the
    // device twice.
    if (m_widgets.connectSwitch->isChecked()) {
        return -1;
    }
    if (!IsConnectableType()) {
        ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                   QStringLiteral("Invalid device type!"));
        return -1;
    }
    DeviceManager* devices = Devices();
    int error = 0;
    // A null manager or a negative AddDevice result leaves the row untouched, and the error code
    // is not shown on this path.
    if (devices == nullptr || devices->AddDevice(m_serial, error) < 0) {
        return -1;
    }
    m_isConnected = true;
    m_isOnline = true;
    // AttachDevice has to follow the successful add so that the derived row can fetch the new
    // device object, which ShowFirmwareException then reads.
    AttachDevice();
    m_widgets.connectSwitch->setChecked(true);
    ShowFirmwareException();
    ShowDetails(true);
    m_widgets.showPoints->setEnabled(true);
    ConnectionChanged(true, false);
    return 1;
}

int DeviceListItemDeviceWidget::Disconnect()
{
    if (!m_widgets.connectSwitch->isChecked()) {
        return -1;
    }
    DeviceManager* devices = Devices();
    int error = 0;
    if (devices == nullptr || devices->RemoveDevice(m_serial, error) < 0) {
        return -1;
    }
    m_isConnected = false;
    m_isOnline = false;
    m_widgets.connectSwitch->setChecked(false);
    ResetStateDisplay();
    ShowDetails(false);
    ConnectionChanged(false, false);
    m_widgets.showPoints->setEnabled(false);
    // Handles pending events before returning to the batch caller.
    QCoreApplication::processEvents();
    return 1;
}

void DeviceListItemDeviceWidget::on_checkBox_is_connected_clicked()
{
    // For a checkable box, Qt has already toggled the switch when this slot runs, so its state is
    // the requested action. Each refusal below sets it back to the opposite value.
    const bool connecting = m_widgets.connectSwitch->isChecked();
    if (IsRecordedFilePlaying()) {
        m_widgets.connectSwitch->setChecked(!connecting);
        ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                   QStringLiteral("Please stop playback first!"));
        return;
    }
    DeviceManager* devices = Devices();
    if (devices == nullptr) {
        m_widgets.connectSwitch->setChecked(!connecting);
        return;
    }
    // Kind 2 is a hub row; the flag makes the refusal boxes use the hub wording.
    const bool hub = GetRowKind() == 2;
    int error = 0;
    if (connecting) {
        if (!IsConnectableType()) {
            m_widgets.connectSwitch->setChecked(false);
            ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                       QStringLiteral("Invalid device type!"));
            return;
        }
        // IsConnecting reports true only while AddDevice runs on this path.
        m_isConnecting = true;
        if (devices->AddDevice(m_serial, error) < 0) {
            m_widgets.connectSwitch->setChecked(false);
            ShowConnectRefusal(m_serial, error, hub);
            m_isConnecting = false;
            return;
        }
        m_isConnecting = false;
        m_isConnected = true;
        m_isOnline = true;
        AttachDevice();
        ShowFirmwareException();
        ShowDetails(true);
        m_widgets.showPoints->setEnabled(true);
    } else {
        // The result and the error code both go to the refusal box.
        const int result = devices->RemoveDevice(m_serial, error);
        if (result < 0) {
            m_widgets.connectSwitch->setChecked(true);
            ShowDisconnectRefusal(result, error, hub);
            return;
        }
        m_isConnected = false;
        m_isOnline = false;
        ResetStateDisplay();
        ShowDetails(false);
        m_widgets.showPoints->setEnabled(false);
    }
    // Only the clicked path notifies the manager and recomputes the frames here; the batch methods
    // do neither.
    devices->NotifyLidarChanged();
    ConnectionChanged(connecting, true);
    if (ComputePclModule* module = LiveModule()) {
        module->Recompute();
    }
}

void DeviceListItemDeviceWidget::on_checkBox_is_show_pcl_clicked()
{
    // The derived row switches its points first, and the recompute is skipped while the manager is
    // sampling.
    ShowPoints(m_widgets.showPoints->isChecked());
    DeviceManager* devices = Devices();
    if (ComputePclModule* module = LiveModule()) {
        if (devices == nullptr || !devices->IsSampling()) {
            module->Recompute();
        }
    }
}

void DeviceListItemDeviceWidget::ShowFirmwareException()
{
    const DeviceBase* device = Device();
    // Only a device linked with the kV1 protocol gets the firmware warning; a null device shows
    // nothing.
    if (device == nullptr || device->GetLinkProtocol() != DeviceProtocol::kV1) {
        return;
    }
    SetSerialLabelStyle(m_widgets.serialLabel, RowLabelStyle::Red);
    m_widgets.statusLabel->setText(QStringLiteral("Firmware exception, please upgrade firmware!"));
    m_widgets.errorCodeLabel->hide();
}

void DeviceListItemDeviceWidget::ResetStateDisplay()
{
    SetSerialLabelStyle(m_widgets.serialLabel, RowLabelStyle::Transparent);
    m_widgets.statusLabel->clear();
    m_widgets.errorCodeLabel->hide();
}

void DeviceListItemDeviceWidget::ShowState(int32_t state, int32_t workState, uint32_t statusCode)
{
    // DeviceRowState turns the reported values into display data, and an empty result leaves the
    // row as it is.
    const std::optional<RowStateDisplay> display = DeviceRowState(state, workState, statusCode);
    if (!display) {
        return;
    }
    if (display->stateText) {
        m_widgets.statusLabel->setText(*display->stateText);
    }
    SetSerialLabelStyle(m_widgets.serialLabel, display->labelStyle);
    if (display->errorCodeShown) {
        m_widgets.errorCodeLabel->setText(StatusCodeHex(statusCode));
        m_widgets.errorCodeLabel->show();
        m_statusTip = StatusTip(statusCode);
    } else {
        m_widgets.errorCodeLabel->hide();
    }
    // A report only ever clears m_isOnline. It becomes true again only after a successful connect.
    if (display->offline) {
        m_isOnline = false;
    }
}

bool DeviceListItemDeviceWidget::eventFilter(QObject* obj, QEvent* obj_event)
{
    if (obj == m_widgets.errorCodeLabel) {
        if (obj_event->type() == QEvent::Enter) {
            QToolTip::showText(QCursor::pos(), m_statusTip);
        } else if (obj_event->type() == QEvent::Leave) {
            QToolTip::hideText();
        }
    }
    return QWidget::eventFilter(obj, obj_event);
}

void DeviceListItemDeviceWidget::ShowDetails(bool show)
{
    if (ToggleRowDetails(this, m_item, m_widgets.details, m_widgets.more, show)) {
        HeightChanged();
    }
}

void DeviceListItemDeviceWidget::on_pushButton_more_clicked()
{
    ShowDetails(true);
}

void DeviceListItemDeviceWidget::on_pushButton_less_clicked()
{
    ShowDetails(false);
}

void DeviceListItemDeviceWidget::MsgRecordStatusChangedHandle(bool status)
{
    // Disabling the box while recording also makes the derived SetPclVisible calls return early.
    m_widgets.showPoints->setEnabled(!status);
}
