#pragma once

#include <functional>

#include <boost/signals2/signal.hpp>
#include <pcl/visualization/interactor_style.h>

#include "pointcloud/view/KytAreaPickingEvent.h"

class Kyt_PointPickingCallback;

// Interactor style of the main 3D view. Keeps the library style's mouse navigation and point
// picking and its character keys; of its key-down handling only camera save and restore,
// handler switching by digit and the zoom keys remain. Area picking is switched only by
// setAreaPickingMode and reports, per pickable actor under the rubber band, the indices of the
// points inside it. Created by Kyt_pcl_visualizer; GUI thread only.
class Kyt_pcl_visualizer_interactor_style
    : public pcl::visualization::PCLVisualizerInteractorStyle {
public:
    static Kyt_pcl_visualizer_interactor_style* New();
    vtkTypeMacro(Kyt_pcl_visualizer_interactor_style,
                 pcl::visualization::PCLVisualizerInteractorStyle);

    // The library's set-up, with Kyt_PointPickingCallback observing the left button.
    void Initialize() override;

    // The callback runs synchronously in the GUI thread after every rubber band while area
    // picking is on, until the style is destroyed.
    boost::signals2::connection registerKytAreaPickingCallback(
        std::function<void(const KytAreaPickingEvent&)> callback);

    // On: the left button draws a rubber band and the interactor picks with an area picker;
    // off: the left button orients again and the interactor gets its previous picker back.
    void setAreaPickingMode(bool on);

protected:
    Kyt_pcl_visualizer_interactor_style() = default;
    ~Kyt_pcl_visualizer_interactor_style() override = default;

    void OnKeyDown() override;

private:
    friend class Kyt_PointPickingCallback;

    // The rubber-band style's modes of the left button, which its header does not name.
    static constexpr int kOrientMode = 0;
    static constexpr int kSelectMode = 1;

    void SwitchHandlers(int index, bool geometry);

    boost::signals2::signal<void(const KytAreaPickingEvent&)> m_areaPickingSignal;
};
