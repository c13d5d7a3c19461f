#include "widgets/QuendComboBox.h"

#include <QWheelEvent>

QuendComboBox::QuendComboBox(QWidget* parent) : QComboBox(parent) {}

void QuendComboBox::wheelEvent(QWheelEvent* event)
{
    // Neither handled nor ignored: the base class's selection change is what is left out.
    (void)event;
}
