#pragma once

#include <QComboBox>

class QWheelEvent;

// A combo box that ignores the mouse wheel, so scrolling over a closed combo in a tool bar or a
// settings page never changes its selection by accident. GUI thread.
class QuendComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit QuendComboBox(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
