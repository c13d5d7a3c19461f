#pragma once

// The program's name and version as its main window's title shows them. Crash dumps are named
// with the same text, so a dump can be matched to the build that wrote it.
constexpr char kViewerTitle[] = "Quend Viewer 0.10.0";
