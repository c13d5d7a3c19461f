/*
 * Resolves the platform and display the way Qt would, then tries a throwaway xcb connection before
 * the application object exists.
 */
#include "platform/display_check.h"

#include <cstring>

#include <xcb/xcb.h>

#include <QByteArray>

namespace {

// The value after option in the arguments, or null.
const char* Argument(int argc, char** argv, const char* option)
{
    // Stops one short of the end, so an option given last without a value is ignored; the first
    // occurrence wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0) {
            return argv[i + 1];
        }
    }
    return nullptr;
}

}  // namespace

QString DisplayProblem(int argc, char** argv)
{
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (const char* chosen = Argument(argc, argv, "-platform")) {
        platform = chosen;
    }
    // Qt takes the plugin name up to the first colon; options follow it.
    platform = platform.left(platform.indexOf(':')).trimmed();
    // An empty name means Qt's default, treated as xcb here. With no colon, indexOf gives -1 and
    // left(-1) keeps the whole name, so "xcb" stays "xcb".
    if (!platform.isEmpty() && platform != "xcb") {
        return QString();
    }
    QByteArray display = qgetenv("DISPLAY");
    if (const char* chosen = Argument(argc, argv, "-display")) {
        display = chosen;
    }
    if (display.isEmpty()) {
        return QStringLiteral("no display to open the windows on: DISPLAY is not set");
    }
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    // xcb_connect returns a connection object even on failure, so the error is read from it and it
    // is disconnected in both cases.
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) {
        return QStringLiteral("cannot open the display \"%1\" to show the windows on")
            .arg(QString::fromLocal8Bit(display));
    }
    return QString();
}
