/*
 * Builds the sensor-model view and keeps it in step with the sensor-model manager. Internal fills
 * the form, adds a native OpenGL VTK widget to the stacked widget and hands its renderer and
 * window to a LidarVisualizer. The manager's MsgObjChanged signal drives RefreshLidarObjs, which
 * brings the visualizer in line with the manager's list. RefreshLidarObjs and the G-key filter
 * share m_shownNames and m_fovShown. The public methods only forward to Internal.
 */
#include "lidar_visualizer/ui/LidarVisualizerWidget.h"

#include <algorithm>

#include <QEvent>
#include <QKeyEvent>
#include <QMap>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include "lidar_visualizer/LidarObjManager.h"
#include "lidar_visualizer/LidarVisualizer.h"
#include "ui_lidar_visualizer_widget.h"

namespace {

constexpr QSize kSizeHint(600, 400);

// Used both to move a sensor that stays and to place one just added.
void ApplyPose(LidarVisualizer& visualizer, const QString& name, const ExtrinsicPose& pose)
{
    visualizer.SetLidarObjPose(name.toStdString(), pose.x, pose.y, pose.z, pose.roll, pose.pitch,
                               pose.yaw);
}

}  // namespace

// A QObject so that it can take the manager's signal and filter the VTK widget's events.
class LidarVisualizerWidget::Internal : public QObject {
    Q_OBJECT

public:
    explicit Internal(LidarVisualizerWidget* owner);
    ~Internal() override;

    void RefreshLidarObjs();
    bool eventFilter(QObject* watched, QEvent* event) override;

    LidarVisualizerWidget* m_owner;
    Ui::lidar_visualizer_widget m_form;
    QVTKOpenGLNativeWidget* m_vtkWidget = nullptr;  // owned by m_owner
    std::shared_ptr<LidarVisualizer> m_visualizer;
    // Sensors that stayed come first, then new ones in the QMap's key order.
    QStringList m_shownNames;
    // Applied to every newly added sensor; flipped only by the G key.
    bool m_fovShown = false;
};

LidarVisualizerWidget::Internal::Internal(LidarVisualizerWidget* owner) : m_owner(owner)
{
    // Without a manager instance the connection is never made, and only an explicit
    // RefreshLidarObjs call fills the view.
    if (LidarObjManager* manager = LidarObjManager::GetInstance()) {
        connect(manager, &LidarObjManager::MsgObjChanged, this, &Internal::RefreshLidarObjs);
    }
    // Must run before stackedWidget is used below, since setupUi creates it.
    m_form.setupUi(m_owner);
    // VTK 9 has no QVTKWidget; the native OpenGL widget hosts a generic OpenGL window.
    m_vtkWidget = new QVTKOpenGLNativeWidget(m_owner);
    m_vtkWidget->setObjectName(QStringLiteral("vtk_widget"));
    m_form.stackedWidget->addWidget(m_vtkWidget);

    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    auto window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    window->AddRenderer(renderer);
    m_vtkWidget->setRenderWindow(window);
    // Lets eventFilter see the VTK widget's key presses.
    m_vtkWidget->installEventFilter(this);

    m_visualizer = std::make_shared<LidarVisualizer>(renderer, window);
    m_visualizer->SetInteractor(m_vtkWidget->interactor(), m_vtkWidget->renderWindow());
    m_visualizer->SetGroundVisible(true);
    m_visualizer->SetBackground(0.0, 0.0, 0.0, 0.0, 0.0, 0.2);
    m_visualizer->ResetCameraTop();
    m_vtkWidget->update();
}

LidarVisualizerWidget::Internal::~Internal()
{
    // The widget lets go of the window while its context still exists; the visualizer then
    // releases its actors without drawing.
    m_vtkWidget->setRenderWindow(static_cast<vtkGenericOpenGLRenderWindow*>(nullptr));
    // The names go before the visualizer, so GetShownNames never lists sensors of a released
    // visualizer.
    m_shownNames.clear();
    m_visualizer.reset();
}

void LidarVisualizerWidget::Internal::RefreshLidarObjs()
{
    // While the dock is hidden the manager's changes cost nothing; showing it refreshes.
    LidarObjManager* manager = LidarObjManager::GetInstance();
    if (!m_owner->isVisible() || manager == nullptr) {
        return;
    }
    QMap<QString, LidarObjInfo> infos;
    manager->GetObjInfos(infos);

    // Sensors that stay are only posed again, so they keep their bodies and FOV state.
    QStringList kept;
    // Example: shown [A, B], manager {A, C}. A is posed again and kept, B is removed, and the next
    // loop adds C, giving [A, C].
    for (const QString& name : m_shownNames) {
        const auto it = infos.constFind(name);
        if (it != infos.cend()) {
            ApplyPose(*m_visualizer, name, it->pose);
            kept.append(name);
        } else {
            m_visualizer->RemoveLidarObj(name.toStdString());
        }
    }
    for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
        const QString& name = it.key();
        if (kept.contains(name, Qt::CaseSensitive)) {
            continue;
        }
        const std::string key = name.toStdString();
        m_visualizer->AddLidarObj(key, manager->GetModelSet(it->modelCode));
        ApplyPose(*m_visualizer, name, it->pose);
        // A new sensor takes the current G state, so it matches those already shown.
        m_visualizer->SetLidarObjFovVisible(key, m_fovShown);
        kept.append(name);
    }
    // Replaces the list only after both loops, so it holds exactly the names now in the
    // visualizer.
    m_shownNames = kept;
    m_vtkWidget->update();
}

bool LidarVisualizerWidget::Internal::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the VTK widget count; the same key elsewhere in the form does nothing.
    if (watched == m_vtkWidget && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_G) {
        m_fovShown = !m_fovShown;
        m_visualizer->SetAllFovVisible(m_fovShown);
        m_vtkWidget->update();
    }
    // The VTK widget still receives every key, G included.
    return QObject::eventFilter(watched, event);
}

LidarVisualizerWidget::LidarVisualizerWidget(QWidget* parent)
    : QWidget(parent), m_d(std::make_unique<Internal>(this))
{
    // Adds the flag to the existing flags rather than replacing them.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

// m_d is destroyed before the QWidget base, so the VTK child widget still exists when Internal's
// destructor detaches its window.
LidarVisualizerWidget::~LidarVisualizerWidget() = default;

void LidarVisualizerWidget::RefreshLidarObjs()
{
    m_d->RefreshLidarObjs();
}

QSize LidarVisualizerWidget::sizeHint() const
{
    return kSizeHint;
}

QStringList LidarVisualizerWidget::GetShownNames() const
{
    return m_d->m_shownNames;
}

bool LidarVisualizerWidget::IsFovShown() const
{
    return m_d->m_fovShown;
}

LidarVisualizer* LidarVisualizerWidget::GetVisualizer() const
{
    // Owned by Internal; valid only while this widget lives.
    return m_d->m_visualizer.get();
}

QWidget* LidarVisualizerWidget::GetVtkWidget() const
{
    return m_d->m_vtkWidget;
}

#include "LidarVisualizerWidget.moc"
