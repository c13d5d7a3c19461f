#pragma once

#include <memory>

#include <QToolBar>

class QAction;

namespace Ui {
class pcl_property_widget;
}

// How points are drawn: the colour coding handed to every point source (the source of the
// current play mode recolours what is on screen), the point size and the colour-bar legend,
// which reach the view through the main window. Nothing is stored; every run starts with
// reflectivity, 1-pixel points and the legend shown.
// GUI thread; built once by the main window without parent.
class PclPropertyToolbar : public QToolBar {
    Q_OBJECT

public:
    PclPropertyToolbar();
    ~PclPropertyToolbar() override;

signals:
    // 1 to 5 pixels.
    void MsgPointSizeChanged(int point_size);
    // type: the colour-coding index, 0 solid, 1 reflectivity, 2 sensor id, 3 distance,
    // 4 elevation.
    void MsgColorBarChanged(int type, bool visible);

public slots:
    // The play tool bar's sampling state; nothing depends on it here.
    void MsgSampleStatusChangedHandle(bool sample_status);

private slots:
    void ComboboxColorCodingIndexChanged(int index);
    void ComboboxPointSizeIndexChanged(int index);
    void ActionColorbarHandle();

private:
    QWidget* m_container = nullptr;
    QAction* m_actionColorBar = nullptr;
    std::unique_ptr<Ui::pcl_property_widget> m_ui;
    // Whether the legend is meant to be shown; kept while a coding without legend is chosen, so
    // the legend comes back with the next coding that has one.
    bool m_isColorBarShown = false;
};
