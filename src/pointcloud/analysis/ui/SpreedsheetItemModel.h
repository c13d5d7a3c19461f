#pragma once

#include <memory>

#include <QAbstractItemModel>
#include <QVector>

#include "pointcloud/analysis/AnalyzeDataSet.h"
#include "points/point_records.h"

// The spreadsheet's table: one row per picked point, one column per chosen field of its record.
// It keeps no copy of the points: it shares the analysis module's data set and keeps only the
// row order (row to record, permuted by sorting) and the columns (column to field id).
// GUI thread; child of the spreadsheet window.
class SpreedsheetItemModel : public QAbstractItemModel {
    Q_OBJECT

public:
    // The fields a column can show, by id; kFieldHeaders gives their header texts.
    static constexpr int kFieldCount = 21;
    static const char* const kFieldHeaders[kFieldCount];

    explicit SpreedsheetItemModel(QObject* parent);
    ~SpreedsheetItemModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    // Orders the rows by the column's field; fields without an order leave the rows as they are.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Shows the analysis module's current data set, rows in pick order.
    void SetData();
    void SetColumns(const QVector<int>& fieldIds);
    // Drops the data set, the rows and the columns.
    void ClearData();

    // The records shown; null without data.
    std::shared_ptr<const QVector<PclPointDetail>> GetPoints() const { return m_points; }
    const QVector<int>& GetColumns() const { return m_columns; }

private:
    std::shared_ptr<const AnalyzeDataSet> m_dataSet;
    std::shared_ptr<const QVector<PclPointDetail>> m_points;
    QVector<int> m_rowOrder;
    QVector<int> m_columns;
};
