/*
 * Implements the deferred deletion shared by the dialog and a page, and the static message-box
 * helpers every page uses. Dispose and BusyScope meet in m_busyDepth and m_disposed: Dispose
 * deletes at once only when the depth is zero, and otherwise sets the flag for the last BusyScope
 * to act on. Every box goes through PromptSeam with no parent widget.
 */
#include "windows/settings/SettingsWidget.h"

#include "widgets/PromptSeam.h"

SettingsWidget::SettingsWidget(QWidget* parent) : QWidget(parent) {}

void SettingsWidget::Dispose()
{
    // Depth zero means no BusyScope is alive, so no slot of this page is on the stack below this
    // call.
    if (m_busyDepth == 0) {
        delete this;
        return;
    }
    // Deletion is left to the BusyScope whose destructor brings the depth back to zero.
    m_disposed = true;
}

SettingsWidget::BusyScope::BusyScope(SettingsWidget& page) : m_page(page)
{
    // Scopes nest: a slot entered inside another slot's box raises the depth to 2, and only the
    // outer scope's end reaches zero again.
    ++m_page.m_busyDepth;
}

SettingsWidget::BusyScope::~BusyScope()
{
    --m_page.m_busyDepth;
    // Posted only now, after the last box has closed: a deferred delete posted inside the box's
    // nested loop would run in that loop, under the slot still waiting on it.
    if (m_page.m_busyDepth == 0 && m_page.m_disposed) {
        m_page.deleteLater();
    }
}

QMessageBox::StandardButton SettingsWidget::Box(QMessageBox::Icon icon, const QString& title,
                                                const QString& text,
                                                QMessageBox::StandardButtons buttons)
{
    PromptMessage message;
    message.icon = icon;
    message.title = title;
    message.text = text;
    message.buttons = buttons;
    // Returns whatever button PromptSeam reports for the box.
    return PromptSeam::Message(nullptr, message);
}

QMessageBox::StandardButton SettingsWidget::AskReboot()
{
    return Box(
        QMessageBox::Warning, QStringLiteral("Warning"),
        QStringLiteral(
            "This action will cause the device to be disconnected, do you want to continue?"),
        QMessageBox::Yes | QMessageBox::No);
}

void SettingsWidget::ShowIpResult(int result)
{
    // Negative results are failures; zero and above count as success.
    if (result < 0) {
        Box(QMessageBox::Critical, QStringLiteral("Error"),
            QStringLiteral("Failed to set ip detail!"));
    } else {
        Box(QMessageBox::Information, QStringLiteral("Notice"),
            QStringLiteral("Set ip detail successfully, please reboot this device!"));
    }
}

void SettingsWidget::ShowRebootResult(int result, const QString& device)
{
    if (result < 0) {
        Box(QMessageBox::Critical, QStringLiteral("Error"),
            QStringLiteral("Failed to reboot this %1!").arg(device));
    } else {
        Box(QMessageBox::Information, QStringLiteral("Attention"),
            QStringLiteral("Reboot successfully, please reconnect this %1!").arg(device));
    }
}

bool SettingsWidget::AcceptFirstOctet(int first)
{
    if (first == 127) {
        Box(QMessageBox::Critical, QStringLiteral("Error"),
            QStringLiteral("IP address starting with 127 is invalid!"));
        return false;
    }
    if (first < 1 || first > 223) {
        Box(QMessageBox::Warning, QStringLiteral("Error"),
            QStringLiteral("Invalid IP address, valid IP should be 1.X.X.X-223.X.X.X!"));
        return false;
    }
    return true;
}
