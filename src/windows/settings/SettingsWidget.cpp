#include "windows/settings/SettingsWidget.h"

SettingsWidget::SettingsWidget(QWidget* parent) : QWidget(parent) {}

void SettingsWidget::Dispose()
{
    if (m_busyDepth == 0) {
        delete this;
        return;
    }
    m_disposed = true;
}

SettingsWidget::BusyScope::BusyScope(SettingsWidget& page) : m_page(page)
{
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
