/*
 * Builds a window whose only content is a stretched, multi-select pose table, and reads the
 * table's rows back as poses keyed by serial.
 */
#include "ui/devicepanel/ExternalParamWindow.h"

#include <QHeaderView>
#include <QTableWidget>

ExternalParamWindow::ExternalParamWindow(QWidget* parent) : QMainWindow(parent)
{
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setStyleSheet(QStringLiteral("QTableView{border: 0px}"));
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setCentralWidget(m_table);
}

ExternalParamWindow::~ExternalParamWindow() = default;

QSize ExternalParamWindow::sizeHint() const
{
    return QSize(450, 300);
}

void ExternalParamWindow::GetTableExtrinsics(QMap<QString, ExtrinsicPose>& extrinsics) const
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem* header = m_table->verticalHeaderItem(row);
        // A row without a header item is keyed by its 1-based row number, so row 0 becomes "1".
        const QString serial = header != nullptr ? header->text() : QString::number(row + 1);
        float values[6] = {};
        // Column 0 (group) is skipped. A table with fewer than 7 columns leaves the missing values
        // at 0.
        for (int column = 1; column <= 6 && column < m_table->columnCount(); ++column) {
            const QTableWidgetItem* cell = m_table->item(row, column);
            values[column - 1] = cell != nullptr ? cell->text().toFloat() : 0.0f;
        }
        // Keys the caller already had that no row names are left in the map.
        extrinsics.insert(serial,
                          {values[0], values[1], values[2], values[3], values[4], values[5]});
    }
}
