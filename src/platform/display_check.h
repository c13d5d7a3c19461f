#pragma once

#include <QString>

// Why the windows cannot open on the display Qt's X11 platform would use: empty when they can,
// or when another platform is chosen (QT_QPA_PLATFORM or -platform), which Qt then checks
// itself. Otherwise one line for the operator, without a trailing newline. Reads "-display" from
// the arguments like Qt, else DISPLAY. Opens and closes a connection; call before the
// application object exists, where Qt would otherwise abort.
QString DisplayProblem(int argc, char** argv);
