#pragma once

#include <QStyledItemDelegate>

// Paints table cells as the base class does, without the focus frame.
// GUI thread.
class NoFocusDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
