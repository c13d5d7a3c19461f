#pragma once

#include <QDialog>

class QCheckBox;

// The before-use advice, in the least form start-up needs until the main window's dialogs are
// built: a modal dialog whose check box switches the advice off for later starts.
// GUI thread; built on the caller's stack for one modal run.
class QuendBeforeUseDialog : public QDialog {
    Q_OBJECT

public:
    explicit QuendBeforeUseDialog(QWidget* parent = nullptr);

    // Whether "Don't remind me again." is ticked.
    bool IsDontRemindChecked() const;

private:
    QCheckBox* m_checkBox = nullptr;
};
