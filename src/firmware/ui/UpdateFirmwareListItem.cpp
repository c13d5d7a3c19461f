/*
 * Builds one device row and keeps it in step with the upgrade module. Construction looks the code
 * up first among the connected devices, then among the sensor proxies, and draws the code, model
 * name, firmware version and a Ready status. StartPolling starts a timer; each tick asks the
 * module for the code's progress. While the upgrade runs, the tick moves the bar; at the first
 * final state it writes the outcome, stops the timer and emits MsgUpdateFinished. The tick box
 * only records the operator's choice, which the window reads.
 */
#include "firmware/ui/UpdateFirmwareListItem.h"

#include "core/ViewerCore.h"
#include "devices/DeviceBase.h"
#include "devices/DeviceManager.h"
#include "devices/LidarProxy.h"
#include "devices/LidarProxyManager.h"
#include "devices/device_records.h"
#include "devices/device_types.h"
#include "firmware/UpdateFirmwareModule.h"
#include "ui_update_firmware_list_item_widget.h"

// Maps a device type to the name shown in the type column; the -1 that ReadDeviceInfo stores for
// an unfound code, and any type not listed, gives "Type Error".
QString FirmwareRowModelName(int deviceType)
{
    switch (deviceType) {
        case DeviceType::kHub:
            return QStringLiteral("Hub");
        case DeviceType::kArkel:
            return QStringLiteral("Arkel");
        case DeviceType::kFasta:
            return QStringLiteral("Fasta");
        case DeviceType::kElmet:
            return QStringLiteral("Elmet");
        case DeviceType::kIvrel:
            return QStringLiteral("Ivrel");
        case DeviceType::kHesta:
            return QStringLiteral("Hesta");
        case DeviceType::kBrenno:
            return QStringLiteral("Brenno");
        case DeviceType::kGorva:
            return QStringLiteral("GORVA");
        default:
            return QStringLiteral("Type Error");
    }
}

UpdateFirmwareListItem::UpdateFirmwareListItem(const QString& code, int pollMs)
    : QMainWindow(nullptr),
      m_ui(std::make_unique<Ui::update_firmware_list_item_widget>()),
      m_code(code)
{
    m_ui->setupUi(this);
    m_ui->progressBar_update_percent->setRange(0, 100);
    m_ui->progressBar_update_percent->setValue(0);
    // Read before the labels are set, since it stores m_deviceType, which the model name below is
    // built from.
    const QString version = ReadDeviceInfo();
    m_ui->label_sn_code->setText(m_code);
    m_ui->label_type->setText(FirmwareRowModelName(m_deviceType));
    m_ui->label_current_firmware_version->setText(version);
    m_ui->label_update_status->setText(QStringLiteral("Ready......"));
    // The timer is only set up here; nothing polls until StartPolling.
    m_timer.setInterval(pollMs);
    connect(&m_timer, &QTimer::timeout, this, &UpdateFirmwareListItem::UpdateTimeoutHandle);
}

UpdateFirmwareListItem::~UpdateFirmwareListItem() = default;

bool UpdateFirmwareListItem::IsChecked() const
{
    return m_ui->checkBox_is_update->isChecked();
}

void UpdateFirmwareListItem::SetChecked(bool checked)
{
    if (m_ui->checkBox_is_update->isEnabled()) {
        m_ui->checkBox_is_update->setChecked(checked);
    }
}

void UpdateFirmwareListItem::StartPolling()
{
    // Starting an active QTimer would restart its interval; the check leaves a running run
    // untouched.
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void UpdateFirmwareListItem::RefreshDeviceInfo()
{
    m_ui->label_current_firmware_version->setText(ReadDeviceInfo());
}

QString UpdateFirmwareListItem::ReadDeviceInfo()
{
    ViewerCore* core = ViewerCore::GetInstance();
    DeviceManager* devices = core != nullptr ? core->GetDeviceManager() : nullptr;
    // A connected device wins over a proxy with the same code; the type is stored as a side effect
    // of reading the version.
    if (DeviceBase* device = devices != nullptr ? devices->GetDevice(m_code) : nullptr) {
        m_deviceType = device->GetType();
        return device->GetFirmwareVersion();
    }
    LidarProxyManager* proxies = LidarProxyManager::GetInstance();
    if (LidarProxy* proxy = proxies != nullptr ? proxies->GetProxy(m_code) : nullptr) {
        m_deviceType = proxy->GetDeviceType();
        return proxy->GetInfo().firmwareVersion;
    }
    // A sensor behind a hub whose proxy does not exist yet: nothing to read, and nothing to
    // upgrade it with until it has one.
    m_deviceType = -1;
    return QString();
}

void UpdateFirmwareListItem::UpdateTimeoutHandle()
{
    ViewerCore* core = ViewerCore::GetInstance();
    UpdateFirmwareModule* module = core != nullptr ? core->GetUpdateFirmwareModule() : nullptr;
    // Without the module this tick does nothing and the timer keeps running, so a later tick can
    // still find a module through the core.
    if (module == nullptr) {
        return;
    }
    const UpdateFirmwareProgress progress = module->GetState(m_code);
    QString status;
    int percent = 0;
    switch (progress.state) {
        // Only moves the bar and returns, so the timer keeps polling.
        case UpdateFirmwareState::Upgrading:
            m_ui->label_update_status->setText(
                QStringLiteral("Upgrading, please wait for a moment."));
            m_ui->progressBar_update_percent->setValue(progress.progress);
            return;
        case UpdateFirmwareState::FailedReconnect:
            status = QStringLiteral("Upgrading failed, please reconnect and try again.");
            break;
        case UpdateFirmwareState::FailedRetry:
            status = QStringLiteral("Upgrading failed, please try again.");
            break;
        case UpdateFirmwareState::SucceededNotReconnected:
            status = QStringLiteral("Upgrading succeed, but failed to reconnect.");
            break;
        case UpdateFirmwareState::Succeeded:
            status = QStringLiteral("Upgrading succeed.");
            percent = 100;
            // Only success reads the version again, so the row shows the new firmware; the other
            // outcomes leave the bar at 0.
            m_ui->label_current_firmware_version->setText(ReadDeviceInfo());
            break;
        // A state not listed is treated as still running: no outcome, and the timer is untouched.
        default:
            return;
    }
    m_ui->label_update_status->setText(status);
    m_ui->progressBar_update_percent->setValue(percent);
    // Stopped before the emit, so IsPolling is already false when the window's slot runs in the
    // same thread.
    m_timer.stop();
    emit MsgUpdateFinished();
}
