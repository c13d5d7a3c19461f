/*
 * Replaces parts of the library's interactor style for the main view. Initialize swaps the
 * library's left-button picking callback for Kyt_PointPickingCallback. setAreaPickingMode swaps
 * the interactor's picker and the rubber-band mode together. OnKeyDown handles camera save and
 * restore, digit handler switching and the zoom keys, and passes every other key on to
 * keyboard_signal_. The area-picking signal is private: it is connected through
 * registerKytAreaPickingCallback and is reachable by the friend Kyt_PointPickingCallback.
 * SwitchHandlers rebuilds each cloud actor's mapper input from the chosen geometry or colour
 * handler.
 */
#include "Kyt_pcl_visualizer_interactor_style.h"

#include <string>

#include <boost/filesystem.hpp>
#include <pcl/console/print.h>
#include <pcl/visualization/keyboard_event.h>
#include <vtkAreaPicker.h>
#include <vtkCellArray.h>
#include <vtkDataSetMapper.h>
#include <vtkLODActor.h>
#include <vtkObjectFactory.h>
#include <vtkPNGWriter.h>
#include <vtkPointData.h>
#include <vtkPointPicker.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkWindowToImageFilter.h>

#include "pointcloud/view/Kyt_PointPickingCallback.h"
#include "pointcloud/view/view_compat.h"

// Gives the class the New() that VTK object creation expects; the constructor is protected, so
// instances come only from New().
vtkStandardNewMacro(Kyt_pcl_visualizer_interactor_style);

namespace {

// Hands `data` to a cloud actor's mapper, whichever of the two data mappers it is.
void SetMapperInput(vtkMapper* mapper, vtkDataSet* data)
{
    // The two mapper kinds take different input types; a mapper of any other kind keeps its input
    // unchanged.
    if (auto* dataSetMapper = vtkDataSetMapper::SafeDownCast(mapper)) {
        dataSetMapper->SetInputData(data);
    } else if (auto* polyDataMapper = vtkPolyDataMapper::SafeDownCast(mapper)) {
        polyDataMapper->SetInputData(vtkPolyData::SafeDownCast(data));
    }
}

}  // namespace

void Kyt_pcl_visualizer_interactor_style::Initialize()
{
    pcl::visualization::PCLVisualizerInteractorStyle::Initialize();
    // The library has just put its own picking callback on the left button; ours takes its
    // place, so each press and release is handled once.
    RemoveObserver(mouse_callback_);
    mouse_callback_ = vtkSmartPointer<Kyt_PointPickingCallback>::New();
    AddObserver(vtkCommand::LeftButtonPressEvent, mouse_callback_);
    AddObserver(vtkCommand::LeftButtonReleaseEvent, mouse_callback_);
}

boost::signals2::connection Kyt_pcl_visualizer_interactor_style::registerKytAreaPickingCallback(
    std::function<void(const KytAreaPickingEvent&)> callback)
{
    // The slot stays connected until the returned connection is disconnected or the signal is
    // destroyed with the style.
    return m_areaPickingSignal.connect(std::move(callback));
}

void Kyt_pcl_visualizer_interactor_style::setAreaPickingMode(bool on)
{
    // Without an interactor there is no picker to swap, so the call does nothing and the mode
    // stays as it was.
    if (Interactor == nullptr) {
        return;
    }
    if (on) {
        // A second switch-on would store the area picker as point_picker_ and lose the original
        // picker, so a repeated call returns here.
        if (CurrentMode == kSelectMode) {
            return;
        }
        // SafeDownCast gives null when the current picker is not a point picker; switching off
        // then hands that null back to the interactor.
        point_picker_ = vtkPointPicker::SafeDownCast(Interactor->GetPicker());
        Interactor->SetPicker(vtkSmartPointer<vtkAreaPicker>::New());
        CurrentMode = kSelectMode;
    } else {
        // Likewise, switching off while already orienting returns before the interactor's picker
        // is overwritten with point_picker_.
        if (CurrentMode == kOrientMode) {
            return;
        }
        CurrentMode = kOrientMode;
        Interactor->SetPicker(point_picker_);
    }
}

void Kyt_pcl_visualizer_interactor_style::OnKeyDown()
{
    // Keys are ignored until Initialize and SetRendererCollection have run.
    if (!init_) {
        pcl::console::print_error(
            "[PCLVisualizerInteractorStyle] Interactor style not initialized. Please call "
            "Initialize () before continuing.\n");
        return;
    }
    if (!rens_) {
        pcl::console::print_error(
            "[PCLVisualizerInteractorStyle] No renderer collection given! Use "
            "SetRendererCollection () before continuing.\n");
        return;
    }

    // Finds the renderer under the cursor, so that later camera operations act on the viewport the
    // key was pressed in.
    FindPokedRenderer(Interactor->GetEventPosition()[0], Interactor->GetEventPosition()[1]);
    // The window-to-image filter gets its input lazily, on the first key press, once the
    // interactor's render window exists.
    if (wif_->GetInput() == nullptr) {
        wif_->SetInput(Interactor->GetRenderWindow());
        wif_->Modified();
        snapshot_writer_->Modified();
    }
    // A value of -1 marks a window size that has not been read yet; it is read once, on the first
    // key press.
    if (win_height_ == -1 || win_width_ == -1) {
        const int* size = Interactor->GetRenderWindow()->GetSize();
        win_height_ = size[0];
        win_width_ = size[1];
    }

    const bool shift = Interactor->GetShiftKey() != 0;
    const bool ctrl = Interactor->GetControlKey() != 0;
    const bool alt = Interactor->GetAltKey() != 0;
    bool keymod = false;
    // keymod is true only while the configured modifier is held; it decides below whether a digit
    // switches geometry handlers or colour handlers.
    switch (modifier_) {
        case pcl::visualization::INTERACTOR_KB_MOD_ALT:
            keymod = alt;
            break;
        case pcl::visualization::INTERACTOR_KB_MOD_CTRL:
            keymod = ctrl;
            break;
        case pcl::visualization::INTERACTOR_KB_MOD_SHIFT:
            keymod = shift;
            break;
    }

    const std::string key = Interactor->GetKeySym() != nullptr ? Interactor->GetKeySym() : "";
    const char first = key.empty() ? '\0' : key[0];
    // Ctrl+S and Ctrl+R act only when Ctrl is held alone. These branches do not return, so the key
    // still reaches keyboard_signal_ below.
    const bool plainCtrl = ctrl && !alt && !shift;

    if ((first == 's' || first == 'S') && plainCtrl) {
        // Without a camera file, the parameters are kept in camera_, and camera_saved_ tells
        // Ctrl+R that there is something to restore.
        if (camera_file_.empty()) {
            getCameraParameters(camera_);
            camera_saved_ = true;
            pcl::console::print_info(
                "Camera parameters saved, you can press CTRL + R to restore.\n");
        } else if (saveCameraParameters(camera_file_)) {
            pcl::console::print_info(
                "Save camera parameters to %s, you can press CTRL + R to restore.\n",
                camera_file_.c_str());
        } else {
            pcl::console::print_error(
                "[PCLVisualizerInteractorStyle::OnKeyDown] Failed to save camera parameters to "
                "%s!\n",
                camera_file_.c_str());
        }
    }

    if ((first == 'r' || first == 'R') && plainCtrl) {
        if (camera_file_.empty()) {
            if (camera_saved_) {
                setCameraParameters(camera_);
                pcl::console::print_info("Camera parameters restored.\n");
            } else {
                pcl::console::print_info("No camera parameters saved for restoring.\n");
            }
        } else if (boost::filesystem::exists(camera_file_)) {
            if (loadCameraParameters(camera_file_)) {
                pcl::console::print_info("Restore camera parameters from %s.\n",
                                         camera_file_.c_str());
            } else {
                pcl::console::print_error("Failed to restore camera parameters from %s!\n",
                                          camera_file_.c_str());
            }
        } else {
            pcl::console::print_info("No camera parameters saved in %s for restoring.\n",
                                     camera_file_.c_str());
        }
    }

    if (first >= '0' && first <= '9') {
        // 1..9 pick handlers 0..8 and 0 picks handler 9; with Ctrl the next ten.
        int index = first - '0' - 1;
        if (index == -1) {
            index = 9;
        }
        // With Ctrl and '0': 0 - 0 - 1 = -1, which becomes 9 and then 19.
        if (ctrl) {
            index += 10;
        }
        SwitchHandlers(index, keymod);
        Interactor->Render();
        // Digits return here and never reach keyboard_signal_.
        return;
    }

    // find matches the zoom keysyms anywhere in the key name. After zooming, the key still goes on
    // to keyboard_signal_.
    if (key.find("XF86ZoomIn") != std::string::npos) {
        zoomIn();
    } else if (key.find("XF86ZoomOut") != std::string::npos) {
        zoomOut();
    }

    // The key reaches the library's keyboard listeners as a key-down event; then the renderer
    // collection and the window are both rendered.
    const pcl::visualization::KeyboardEvent event(true, key, Interactor->GetKeyCode(), alt, ctrl,
                                                  shift);
    keyboard_signal_(event);
    rens_->Render();
    Interactor->Render();
}

void Kyt_pcl_visualizer_interactor_style::SwitchHandlers(int index, bool geometry)
{
    // Without the cloud actor map there is nothing to switch.
    if (!cloud_actors_) {
        return;
    }
    for (auto& entry : *cloud_actors_) {
        pcl::visualization::CloudActor& cloud = entry.second;
        vtkMapper* mapper = cloud.actor != nullptr ? cloud.actor->GetMapper() : nullptr;
        if (mapper == nullptr) {
            continue;
        }
        if (geometry) {
            // A cloud with fewer handlers than index is skipped, so one key can switch some clouds
            // and leave others as they were.
            if (index >= static_cast<int>(cloud.geometry_handlers.size())) {
                continue;
            }
            cloud.geometry_handler_index_ = index;
            vtkSmartPointer<vtkPoints> points;
            cloud.geometry_handlers[index]->getGeometry(points);
            if (points == nullptr) {
                continue;
            }
            // VTK draws no points without cells, so the rebuilt poly data gets one vertex cell per
            // point of the handler's geometry.
            vtkNew<vtkCellArray> vertices;
            for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
                vertices->InsertNextCell(1, &i);
            }
            vtkNew<vtkPolyData> data;
            data->SetPoints(points);
            data->SetVerts(vertices);
            SetMapperInput(mapper, data);
        } else {
            if (index >= static_cast<int>(cloud.color_handlers.size())) {
                continue;
            }
            cloud.color_handler_index_ = index;
            vtkSmartPointer<vtkDataArray> scalars =
                quend::view_compat::HandlerColors(*cloud.color_handlers[index]);
            // The colour branch keeps the mapper's current data set and only replaces its point
            // scalars.
            vtkDataSet* data = mapper->GetInput();
            if (scalars == nullptr || data == nullptr) {
                continue;
            }
            double range[2];
            scalars->GetRange(range);
            data->GetPointData()->SetScalars(scalars);
            // The scalar range is taken from the new colours, so the mapper maps their full span.
            mapper->SetScalarRange(range);
            mapper->SetScalarModeToUsePointData();
            SetMapperInput(mapper, data);
        }
        // Marks the actor modified so the next render picks up the change; rendering is left to
        // the caller.
        cloud.actor->Modified();
    }
}
