#pragma once

#include <memory>

#include <QDialog>
#include <QString>

class QCloseEvent;
class QKeyEvent;

namespace Ui {
class LoadPointFileDialog;
}

// The text the loading dialog shows for a point loader's error code (a PointLoaderError); an
// unknown code reads as the undefined error.
QString LoadPointErrorText(int errorCode);

// The modal progress of loading a CSV point file: "Loading <path>..." with a bar, closed by
// itself when the loader reports 100. The operator cannot close it while the file loads; after
// a failure it shows the loader's reason and can be closed. Escape never closes it. GUI thread;
// built without a parent for one modal run.
class LoadPointFileDialog : public QDialog {
    Q_OBJECT

public:
    LoadPointFileDialog();
    ~LoadPointFileDialog() override;

public slots:
    void MsgLoadPointPercentHandle(int percent);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::LoadPointFileDialog> m_ui;
    bool m_closingBlocked = true;
};
