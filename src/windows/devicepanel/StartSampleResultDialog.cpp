/*
 * Builds the warning shown when sampling fails to start. SetFailedDevices stores the refused codes
 * and writes the details from the device manager's state at that moment: one line per sensor, or,
 * when the only connected device is a hub, a block per hub with its sensors below. The text waits
 * in m_detailsText and is copied into the read-only box only when the details button opens the
 * collapsed area. Each reason comes from SamplingRefusalText, so the wording follows the same
 * state table as the device rows.
 */
#include "windows/devicepanel/StartSampleResultDialog.h"

#include <QIcon>
#include <QMap>

#include "core/ViewerCore.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceLidar.h"
#include "devices/DeviceManager.h"
#include "devices/hub_sub_lidar_info.h"
#include "windows/devicepanel/device_row_texts.h"
#include "ui_StartSampleResultDialog.h"

namespace {

// Null while the core singleton is absent; every caller checks the result before use.
DeviceManager* Devices()
{
    ViewerCore* core = ViewerCore::GetInstance();
    return core != nullptr ? core->GetDeviceManager() : nullptr;
}

const QString kLineEnd = QStringLiteral("\r\n");

}  // namespace

StartSampleResultDialog::StartSampleResultDialog()
    : QDialog(nullptr), m_ui(std::make_unique<Ui::StartSampleResultDialog>())
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Warning!"));
    setWindowIcon(QIcon(QStringLiteral(":/Kyt View Resource/QUEND_PC_logo@256px.png")));
    m_ui->label->setStyleSheet(QStringLiteral("QLabel#label{background:rgba(255,255,255,255)}"));
    // Replaces all window flags with the close-button hint alone.
    setWindowFlags(Qt::WindowCloseButtonHint);
    m_ui->textEdit->setReadOnly(true);
    // Starts collapsed; adjustSize then shrinks the dialog to the widgets still visible.
    m_ui->widget_detail->hide();
    adjustSize();
}

StartSampleResultDialog::~StartSampleResultDialog() = default;

void StartSampleResultDialog::SetFailedDevices(const QStringList& codes)
{
    m_failedDevices = codes;
    QStringList connected;
    DeviceManager* devices = Devices();
    if (devices != nullptr) {
        devices->GetDeviceCodes(connected);
    }
    // connected is filled only when devices is non-null, so a size of one also guarantees the
    // pointer used here. Only a single connected device that is a hub takes the hub form; one
    // sensor or several devices take the sensor form.
    if (connected.size() == 1 && devices->GetHub(connected.first()) != nullptr) {
        BuildHubText();
    } else {
        BuildLidarText();
    }
}

void StartSampleResultDialog::BuildLidarText()
{
    m_detailsText = QStringLiteral("The following %1 devices have failed to start sampling:\r\n")
                        .arg(m_failedDevices.size());
    DeviceManager* devices = Devices();
    for (const QString& code : qAsConst(m_failedDevices)) {
        m_detailsText += QStringLiteral("%1: ").arg(code);
        const DeviceLidar* lidar = devices != nullptr ? devices->GetLidar(code) : nullptr;
        // A code without a known sensor keeps just its "code: " prefix and the line end.
        if (lidar != nullptr) {
            m_detailsText += SamplingRefusalText(lidar->GetState(), lidar->GetWorkState(),
                                                 lidar->GetStatusCode(), false);
        }
        m_detailsText += kLineEnd;
    }
    m_detailsText += QStringLiteral(
        "\r\nFor more detail about Error Code, please refer to SDK Communication "
        "Protocol.");
}

void StartSampleResultDialog::BuildHubText()
{
    m_detailsText = QStringLiteral("The following %1 devices have failed to start sampling:\r\n")
                        .arg(m_failedDevices.size());
    DeviceManager* devices = Devices();
    for (const QString& code : qAsConst(m_failedDevices)) {
        DeviceHub* hub = devices != nullptr ? devices->GetHub(code) : nullptr;
        m_detailsText += QStringLiteral("Hub %1: ").arg(code);
        if (hub == nullptr) {
            continue;
        }
        QMap<QString, HubSubLidarInfo> infos;
        hub->GetSubLidarInfos(infos);
        const int32_t state = hub->GetState();
        const int32_t workState = hub->GetWorkState();
        // In state 0 a hub gives its own reason only while initializing. In work state 1 each
        // sensor from the hub's sub-sensor records gets a "code: reason" line ending in "\r\n".
        // Other work states of state 0 add nothing after the prefix.
        if (state == 0 && workState == 0) {
            m_detailsText += QStringLiteral("Initializing state, cannot sample!\r\n");
        } else if (state == 0 && workState == 1) {
            m_detailsText += QStringLiteral("\r\nChild lidar details: \r\n");
            for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
                m_detailsText += QStringLiteral("%1: ").arg(it.key());
                m_detailsText +=
                    SamplingRefusalText(it->state, it->workState, it->statusCode, true);
            }
        } else if (state >= 1 && state <= 5) {
            // States 1 to 5 give the hub's own reason, in the form without a trailing line end.
            m_detailsText += SamplingRefusalText(state, workState, hub->GetStatusCode(), false);
        }
    }
    m_detailsText += QStringLiteral(
        "\r\nFor more detail about Error Code, please refer to SDK Communication "
        "Protocol.");
}

void StartSampleResultDialog::on_pushButton_detail_clicked()
{
    // isVisibleTo asks relative to the dialog, so the answer holds before the dialog is on screen.
    // Clearing on hide keeps insertPlainText from adding a second copy on the next show.
    if (m_ui->textEdit->isVisibleTo(this) && m_ui->widget_detail->isVisibleTo(this)) {
        m_ui->widget_detail->hide();
        m_ui->textEdit->clear();
    } else {
        m_ui->widget_detail->show();
        m_ui->textEdit->insertPlainText(m_detailsText);
    }
    adjustSize();
}

void StartSampleResultDialog::on_pushButton_ok_clicked()
{
    close();
}
