#include <cstdio>

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QSplashScreen>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include "app/ViewerCoreBuilderImpl.h"
#include "app/ViewerIniter.h"
#include "app/command_line.h"
#include "core/ViewerCore.h"
#include "core/viewer_title.h"
#include "lidar_visualizer/LidarObjManager.h"
#include "platform/crash_handler.h"
#include "platform/display_check.h"
#include "widgets/UiResources.h"
#include "windows/devicepanel/ExternalParamWindow.h"
#include "windows/mainwindow/ViewerMainwindow.h"

int main(int argc, char** argv)
{
    InstallTopLevelExceptionFilter();
    const QString fileToOpen = RecordedFileArgument(argc, argv);
    // Without a display Qt would abort, and the crash handler would leave a dump for what is
    // no crash.
    const QString displayProblem = DisplayProblem(argc, argv);
    if (!displayProblem.isEmpty()) {
        std::fprintf(stderr, "quend-viewer: %s\n", qPrintable(displayProblem));
        return 1;
    }

    // The 3D view draws through Qt's OpenGL widgets, which take the surface format VTK needs only
    // when it is the default before the application object exists.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    // Destroyed in reverse order: the window, then the core, then the splash screen, the image
    // and the application object.
    QApplication app(argc, argv);
    SubstituteFonts();
    LoadUiResources();
    const QPixmap logo(QStringLiteral(":/Kyt View Resource/QUEND_PC_logo@256px.png"));
    QSplashScreen splash(logo);
    splash.show();
    app.processEvents();

    ViewerCoreBuilderImpl builder;
    ViewerCore core(&builder);
    // The calibration tool's library builds without the 3D libraries the sensor-model manager
    // needs, so its poses reach the manager through here.
    ExternalParamWindow::SetModelPoseSink([](const QMap<QString, ExtrinsicPose>& poses) {
        if (LidarObjManager* models = LidarObjManager::GetInstance()) {
            models->UpdateExtrinsics(poses);
        }
    });
    ViewerMainwindow window;
    ViewerIniter::GetInstance()->Start();

    window.setWindowIcon(QIcon(logo));
    window.setWindowTitle(QString::fromLatin1(kViewerTitle));
    // Without a window manager (a bare X server) nothing maximises the window, so it starts
    // with the screen's free area as its normal size.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window.setGeometry(screen->availableGeometry());
    }
    window.showMaximized();
    splash.finish(&window);
    app.processEvents();

    window.ShowBeforeUseNotice();
    if (!fileToOpen.isEmpty()) {
        window.OpenFileByPath(fileToOpen);
    }
    return app.exec();
}
