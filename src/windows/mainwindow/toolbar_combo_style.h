#pragma once

#include <QString>

// The look the tool bars' combo boxes share, addressed to the combo named objectName: a thin grey
// border, the family font and the 20-pixel drop-down area with the tool bars' arrow.
QString ToolbarComboStyle(const QString& objectName);
