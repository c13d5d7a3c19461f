#pragma once

#include <cstdint>

#include <QMetaType>
#include <QString>

// What one conversion of a recorded file is asked to do and how it ended. The request travels
// by value with the start signal, so the converter thread never reads fields the GUI thread
// writes.

enum class ConvertType : int32_t { Las = 0, Csv = 1 };

enum class ConvertResult : int32_t {
    Succeeded = 0,
    SourceNotOpened = 1,
    // Also: the target is the source, or a write to it failed.
    TargetNotOpened = 2,
    NotConvertible = 3,
    // Also: the conversion finished but had to leave out frames or records it could not read.
    SourceDamaged = 4,
    TooManyPoints = 5,
    Stopped = 6,
};

// The point count of a LAS header is 32 bits wide: the LAS operators end there with
// TooManyPoints; the 1.1 CSV operator writes no row past it and the 1.0 CSV operator has none.
constexpr uint64_t kConvertMaxPointCount = 0xFFFFFFFFu;

struct ConvertRequest {
    int32_t type = static_cast<int32_t>(ConvertType::Las);
    QString sourcePath;
    QString targetPath;
    // The point limit above; smaller only in tests.
    uint64_t pointLimit = kConvertMaxPointCount;
    // Threads that convert frames side by side; 0 for as many as pay off. The output is the
    // same for any number.
    uint32_t threads = 0;
};
Q_DECLARE_METATYPE(ConvertRequest)
