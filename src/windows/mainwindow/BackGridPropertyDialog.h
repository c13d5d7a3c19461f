#pragma once

#include <memory>

#include <QDialog>

class Kyt_pcl_visualizer;

namespace Ui {
class back_grid_property_dialog;
}

// The ground grid under the points: rings around the origin, a square grid or both, the ring
// spacing in three distance bands, the square grid's extent and cell, and the grid colour. Keeps
// its ten values in the settings group "grid" and hands them to the 3D view on Apply. A stored
// value the dialog does not offer stays in force (its combo shows the first item until the
// operator chooses one); only a value that would stall or break the grid build (zero, negative,
// not a number, too large) is replaced by the default. GUI thread; one instance lives as long as
// the main window.
class BackGridPropertyDialog : public QDialog {
    Q_OBJECT

public:
    BackGridPropertyDialog();
    ~BackGridPropertyDialog() override;

    // Remembers the view, gives it the stored grid type and applies the stored grid once.
    void AttachVisualizer(Kyt_pcl_visualizer* visualizer);
    // Forgets the view before it goes; a later Apply only writes the settings.
    void DetachVisualizer();

signals:
    // After every successful Apply, so the view is repainted.
    void MsgUpdateVtkWidget();

private slots:
    void on_pushButton_grid_color_clicked();
    void comboBox_grid_type_currentIndexChanged(int index);
    void on_pushButton_ok_clicked();
    void on_pushButton_cancel_clicked();
    void comboBox_circle_max_radius_currentIndexChanged(int index);
    void comboBox_circle_100_step_currentIndexChanged(int index);
    void comboBox_circle_100_200_step_currentIndexChanged(int index);
    void comboBox_circle_200_500_step_currentIndexChanged(int index);
    void comboBox_grid_range_currentIndexChanged(int index);
    void comboBox_grid_size_currentIndexChanged(int index);

private:
    void ReadSettings();
    void ShowGroupsOfType(int type);

    std::unique_ptr<Ui::back_grid_property_dialog> m_ui;
    Kyt_pcl_visualizer* m_visualizer = nullptr;
    int m_gridType = 0;
    int m_circleMaxRadius = 300;
    int m_circleDivisions100 = 10;
    int m_circleDivisions100To200 = 2;
    int m_circleDivisions200To500 = 3;
    int m_recRange = 300;
    int m_recSize = 10;
    int m_red = 77;
    int m_green = 77;
    int m_blue = 77;
};
