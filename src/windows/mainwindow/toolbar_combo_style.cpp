/*
 * Builds a Qt style sheet whose selectors all carry the given object name, so the shared combo
 * look applies only to that one combo box.
 */
#include "windows/mainwindow/toolbar_combo_style.h"

QString ToolbarComboStyle(const QString& objectName)
{
    return QStringLiteral(
               "QComboBox#%1{border:1px solid gray;border-radius:1px;padding:1px 2px 1px 2px;"
               "min-width:4em;font-family:Microsoft YaHei}"
               "QComboBox#%1::drop-down{subcontrol-origin:padding;subcontrol-position:top right;"
               "width:20px;border-left-width:0px}"
               "QComboBox#%1::down-arrow{image:url(:/Kyt View Resource/combobox-down-arrow2.png)}")
        .arg(objectName);
}
