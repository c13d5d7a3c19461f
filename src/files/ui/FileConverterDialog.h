#pragma once

#include <memory>

#include <QDialog>
#include <QString>

class FileConverterManager;

namespace Ui {
class file_converter_dialog;
}

// Where the operator converts a recorded file into a CSV or LAS file: chooses the type and both
// paths, starts the conversion on the core's FileConverterManager and watches its progress and
// result. Start and the choosers stay disabled while a conversion runs; closing the dialog does
// not stop it, and the next opening shows where it got to.
//
// GUI thread.
class FileConverterDialog : public QDialog {
    Q_OBJECT

public:
    // Uses the converter the core keeps as the tool "Vrk to las tool".
    explicit FileConverterDialog(QWidget* parent = nullptr);
    // Uses the given converter; without one, Start does nothing.
    FileConverterDialog(FileConverterManager* manager, QWidget* parent);
    ~FileConverterDialog() override;

public slots:
    void MsgConvertPercentHandle(int percent);
    void MsgConvertErrorHandle(int error_code);

private slots:
    void on_comboBox_convert_type_currentIndexChanged(int index);
    void on_checkBox_help_clicked();
    void on_toolButton_source_file_clicked();
    void on_toolButton_dst_file_clicked();
    void on_pushButton_convert_clicked();

private:
    void SetRunning(bool running);

    std::unique_ptr<Ui::file_converter_dialog> m_ui;
    FileConverterManager* m_manager = nullptr;
    QString m_lasNote;
    QString m_csvNote;
};
