/*
 * Builds the Fasta page keeping only its code; activation does nothing.
 */
#include "ui/settings/SettingsWidgetFasta.h"

SettingsWidgetFasta::SettingsWidgetFasta(QString code) : m_code(std::move(code)) {}

void SettingsWidgetFasta::Activate() {}

void SettingsWidgetFasta::Deactivate() {}
