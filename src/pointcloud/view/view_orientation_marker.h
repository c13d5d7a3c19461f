#pragma once

#include <vtkNew.h>
#include <vtkOrientationMarkerWidget.h>

class vtkCallbackCommand;

// The library's orientation-marker widget, whose marker camera follows the view's camera only
// when there is something to follow. The library points the marker's camera along the view's
// and fits it around the marker at the start of every render of the view; with a camera that
// stands still between live frames that is the same work with the same result each time, and
// it costs as much as drawing a few thousand points with a software rasteriser. Here it is
// done when the view's camera, the marker's size in pixels, its zoom or the marker itself
// changed since it was last done.
class ViewOrientationMarker : public vtkOrientationMarkerWidget {
public:
    static ViewOrientationMarker* New();
    vtkTypeMacro(ViewOrientationMarker, vtkOrientationMarkerWidget);

    void SetEnabled(int enabling) override;

    // The renderer the marker is drawn by.
    vtkRenderer* GetMarkerRenderer() const { return Renderer; }

    ViewOrientationMarker(const ViewOrientationMarker&) = delete;
    ViewOrientationMarker& operator=(const ViewOrientationMarker&) = delete;

protected:
    ViewOrientationMarker();
    ~ViewOrientationMarker() override;

private:
    struct Followed {
        const void* camera = nullptr;
        vtkMTimeType cameraTime = 0;
        vtkMTimeType markerTime = 0;
        int size[2] = {-1, -1};
        double zoom = 0.0;
        bool operator==(const Followed& other) const;
    };

    static void OnViewRenderStart(vtkObject* caller, unsigned long event, void* self, void* data);
    void FollowCamera();

    vtkNew<vtkCallbackCommand> m_onViewRenderStart;
    Followed m_followed;
};
