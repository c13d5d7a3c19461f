/*
 * Picks the recorded file to open at start from the command line, or returns an empty string.
 */
#include "app/command_line.h"

QString RecordedFileArgument(int argc, const char* const* argv)
{
    if (argc != 2 || argv == nullptr || argv[1] == nullptr) {
        return QString();
    }
    const QString argument = QString::fromLocal8Bit(argv[1]);
    return argument.contains(QLatin1String(".vrk")) ? argument : QString();
}
