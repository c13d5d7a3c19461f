#pragma once

#include <memory>

#include <QStringList>
#include <QWidget>

class LidarVisualizer;

// The sensor-model view: a small frameless widget whose VTK view shows every connected or
// recorded sensor as its model at its pose, kept in step with the sensor-model manager while it
// is visible. The G key switches the fields of view on and off.
// GUI thread. The main window builds one, hidden in its floating dock.
class LidarVisualizerWidget : public QWidget {
    Q_OBJECT

public:
    explicit LidarVisualizerWidget(QWidget* parent = nullptr);
    ~LidarVisualizerWidget() override;

    // Brings the view in line with the manager's list; does nothing while the widget is hidden.
    void RefreshLidarObjs();
    QSize sizeHint() const override;

    // The names with a model in the view, in the order they were added.
    QStringList GetShownNames() const;
    bool IsFovShown() const;
    LidarVisualizer* GetVisualizer() const;
    // The widget that hosts the render window and receives the keys.
    QWidget* GetVtkWidget() const;

private:
    class Internal;
    std::unique_ptr<Internal> m_d;
};
