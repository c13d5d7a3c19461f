/*
 * Ties a sensor page to its procedure: each page step and the IP and reboot slots hand over to the
 * procedure, and a timer re-reads the status once a second between Activate and Deactivate.
 */
#include "windows/settings/SensorSettingsWidget.h"

namespace {
constexpr int kStatusIntervalMs = 1000;
}

SensorSettingsWidget::SensorSettingsWidget(QString code, SensorSettingsProcedure::AddressRule rule)
    : m_code(std::move(code)), m_procedure(this, m_code, rule)
{
    m_statusTimer.setInterval(kStatusIntervalMs);
    connect(&m_statusTimer, &QTimer::timeout, this,
            &SensorSettingsWidget::MsgUpdateStateTimeoutHandle);
}

SensorSettingsWidget::~SensorSettingsWidget()
{
    m_statusTimer.stop();
}

bool SensorSettingsWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The procedure may first turn a typed full stop into a Tab; the base class still gives the
    // answer.
    m_procedure.FilterOctetKey(watched, event);
    return SettingsWidget::eventFilter(watched, event);
}

void SensorSettingsWidget::Activate()
{
    // Controls and status are shown at once, so the page is not blank for the first 1000 ms
    // interval.
    RefreshControls();
    ShowStatus();
    m_statusTimer.start();
}

void SensorSettingsWidget::Deactivate()
{
    // With the poll stopped, a page that is not active no longer refreshes its status.
    m_statusTimer.stop();
}

void SensorSettingsWidget::MsgUpdateStateTimeoutHandle()
{
    ShowStatus();
}

void SensorSettingsWidget::ConnectSignals()
{
    m_procedure.ConnectSignals();
}

void SensorSettingsWidget::DisconnectSignals()
{
    m_procedure.DisconnectSignals();
}

void SensorSettingsWidget::ShowStatus()
{
    m_procedure.ShowStatus();
}

void SensorSettingsWidget::ShowFirmwareException()
{
    m_procedure.ShowFirmwareException();
}

void SensorSettingsWidget::RefreshControls()
{
    m_procedure.RefreshControls();
}

void SensorSettingsWidget::ShowDeviceInfo()
{
    m_procedure.ShowDeviceInfo();
}

void SensorSettingsWidget::on_radioButton_dynamic_ip_clicked()
{
    m_procedure.DynamicIpClicked();
}

void SensorSettingsWidget::on_radioButton_static_ip_clicked()
{
    m_procedure.StaticIpClicked();
}

void SensorSettingsWidget::on_pushButton_set_ip_confirm_clicked()
{
    m_procedure.ConfirmIp();
}

void SensorSettingsWidget::on_pushButton_reboot_clicked()
{
    m_procedure.Reboot();
}
