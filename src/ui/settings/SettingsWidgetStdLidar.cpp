/*
 * Builds the standard sensor page keeping only its code; activation does nothing.
 */
#include "ui/settings/SettingsWidgetStdLidar.h"

SettingsWidgetStdLidar::SettingsWidgetStdLidar(QString code) : m_code(std::move(code)) {}

void SettingsWidgetStdLidar::Activate() {}

void SettingsWidgetStdLidar::Deactivate() {}
