#pragma once

#include <QString>

// The recorded file to open at start: the program's only argument when there is exactly one and
// it contains ".vrk" anywhere (case-sensitive), converted from the local 8-bit encoding; empty
// otherwise.
QString RecordedFileArgument(int argc, const char* const* argv);
