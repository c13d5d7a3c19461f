#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QSplashScreen>
#include <QStringList>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include "app/ViewerCoreBuilderImpl.h"
#include "app/ViewerIniter.h"
#include "app/command_line.h"
#include "core/ViewerCore.h"
#include "core/viewer_title.h"
#include "platform/crash_handler.h"
#include "ui/mainwindow/ViewerMainwindow.h"

namespace {

// The windows name the Windows font "Microsoft YaHei"; the installed CJK font stands in for it.
void SubstituteFonts()
{
    const QStringList standIns = {QStringLiteral("WenQuanYi Micro Hei")};
    QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), standIns);
    QFont::insertSubstitutions(
        QString::fromUtf8("\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91"), standIns);
}

}  // namespace

int main(int argc, char** argv)
{
    InstallTopLevelExceptionFilter();
    const QString fileToOpen = RecordedFileArgument(argc, argv);

    // The 3D view draws through Qt's OpenGL widgets, which take the surface format VTK needs only
    // when it is the default before the application object exists.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    // Destroyed in reverse order: the window, then the core, then the splash screen, the image
    // and the application object.
    QApplication app(argc, argv);
    SubstituteFonts();
    const QPixmap logo(QStringLiteral(":/Kyt View Resource/QUEND_PC_logo@256px.png"));
    QSplashScreen splash(logo);
    splash.show();
    app.processEvents();

    ViewerCoreBuilderImpl builder;
    ViewerCore core(&builder);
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
