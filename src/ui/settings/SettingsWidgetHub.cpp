/*
 * Builds the hub page keeping only its code; activation does nothing.
 */
#include "ui/settings/SettingsWidgetHub.h"

SettingsWidgetHub::SettingsWidgetHub(QString code) : m_code(std::move(code)) {}

void SettingsWidgetHub::Activate() {}

void SettingsWidgetHub::Deactivate() {}
