#pragma once

#include <memory>
#include <vector>

#include <QColor>
#include <QDialog>
#include <QString>

class QListWidgetItem;

namespace Ui {
class options_dialog;
}

// The options that act on every point source: the record folder, the distance and elevation
// colour ranges, the nine sensor-id colours and the tag-based noise filter. Each control acts at
// once; there is no OK or Cancel. The record folder and the colours go to the settings store,
// the ranges and the filter start from their defaults at every run.
// Building it gives the recorder its folder and every source the nine colours, so the main
// window builds it before anything can record.
// GUI thread; one instance, built by the main window without parent and run modally by its
// Options command.
class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    OptionsDialog();
    ~OptionsDialog() override;

    // The noise-filter mask of the controls as they stand: bits 0-1 the "Fake Points" index,
    // bits 2-3 the "Atmospheric Cluster Noise" index, 0 while "Enable" is not ticked.
    int NoiseFilterMask() const;
    QString GetRecordFolder() const { return m_recordFolder; }
    const std::vector<QColor>& GetLidarIdColors() const { return m_colors; }

signals:
    // type 0: distance, 1: elevation.
    void MsgColorBarRangeChanged(int type, float min, float max);

public slots:
    // Makes file_path the record folder and hands it to the recorder before it returns: the play
    // tool bar retries a recording right after its emission.
    void MsgChangeRecordFilePathHandle(QString file_path);

private slots:
    void on_pushButton_change_record_file_path_clicked();
    // Only a click switches the page; moving the selection with the keyboard does not.
    void ListwidgetItmeClickedHandle(QListWidgetItem* item);
    void on_pushButton_rescale_distance_color_range_clicked();
    void on_pushButton_rescale_height_color_range_clicked();
    void on_checkBox_enable_noise_filter_clicked();
    void comboBox_point_type_filter_currentIndexChanged(int index);
    void comboBox_point_pos_filter_currentIndexChanged(int index);
    void on_pushButton_lidarid_color_0_clicked();
    void on_pushButton_lidarid_color_1_clicked();
    void on_pushButton_lidarid_color_2_clicked();
    void on_pushButton_lidarid_color_3_clicked();
    void on_pushButton_lidarid_color_4_clicked();
    void on_pushButton_lidarid_color_5_clicked();
    void on_pushButton_lidarid_color_6_clicked();
    void on_pushButton_lidarid_color_7_clicked();
    void on_pushButton_lidarid_color_8_clicked();

private:
    enum class RecomputeCause : int32_t { Colors, NoiseFilter };

    void SetRecordFolder(const QString& folder);
    // Reads two range fields; false (after the warning) when one is empty or min >= max.
    bool ReadRange(const QString& minText, const QString& maxText, float& min, float& max);
    // A Rescale button of colour bar 0 (distance) or 1 (elevation): reads its two fields, hands
    // the range to every point source in the order that bar's sources take it, recomputes and
    // tells the colour bar.
    void RescaleColorBar(int bar, const QString& minText, const QString& maxText);
    void ChooseLidarIdColor(int index);
    void SendNoiseFilterMask();
    // Makes the source of the current play mode rebuild what it shows.
    void Recompute(RecomputeCause cause);

    std::unique_ptr<Ui::options_dialog> m_ui;
    QString m_recordFolder;
    std::vector<QColor> m_colors;
};
