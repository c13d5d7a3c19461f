#pragma once

#include <QMessageBox>
#include <QString>

#include "windows/devicepanel/device_row_texts.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidgetItem;
class QWidget;

// The looks the device rows share: their style sheets, the serial label's state colours, the
// details toggle and the form of their message boxes. GUI thread.

// Style sheets of the show-points box, the connect switch and the two arrow buttons.
void ApplyRowStyles(QCheckBox* showPoints, QCheckBox* connectSwitch, QPushButton* more,
                    QPushButton* less);
void SetSerialLabelStyle(QLabel* label, RowLabelStyle style);

// The details line's toggle: shows or hides details, sizes the row and its item to the row's
// width by 60 or 34 and gives the more button its look. False when details already had the
// wanted visibility (nothing changed).
bool ToggleRowDetails(QWidget* row, QTreeWidgetItem* item, QWidget* details, QPushButton* more,
                      bool show);

// A modal box without parent with the single button Yes, through the prompt seam.
void ShowRowBox(QMessageBox::Icon icon, const QString& title, const QString& text);

// Whether a recorded file is playing now, so that connecting and disconnecting must wait.
bool IsRecordedFilePlaying();

// The box for a refused connect of a sensor's (hub false) or a hub's row; none for codes the
// operator need not be told about.
void ShowConnectRefusal(const QString& serial, int error, bool hub);
// The box for a refused disconnect; result is the device manager's.
void ShowDisconnectRefusal(int result, int error, bool hub);
