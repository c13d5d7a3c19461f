#pragma once

#include <cstdint>

#include <QByteArray>
#include <QMap>
#include <QString>

#include "core/ExtrinsicPose.h"

// The extrinsic parameter file: an XML document whose root "Quend" holds one "Device" element
// per sensor with the attributes roll, pitch, yaw (degrees) and x, y, z (metres) and the
// sensor's serial as its text. No widgets; the calibration window reads and writes through it.

enum class ExtrinsicFileStatus : int32_t {
    Ok,
    BadPath,           // the path names no ".xml" file
    CannotOpen,        // the file cannot be opened for reading or writing
    NotWellFormed,     // empty, cut short or broken XML
    WrongElement,      // a root other than "Quend", a second root, or a child other than "Device"
    MissingAttribute,  // a "Device" without one of the six attributes
    WriteFailed,       // a write or the final commit of the file failed
};

// A value as the file writes it: the shortest general form with at most 6 significant digits.
QString ExtrinsicFileValueText(float value);

// Parses a whole document. poses receives every pose read (a later serial replaces an earlier
// one) only when the result is Ok; otherwise it is left untouched. Attribute values that are no
// number count as 0.
ExtrinsicFileStatus ParseExtrinsicXml(const QByteArray& bytes, QMap<QString, ExtrinsicPose>& poses);

// Reads the file at path; a path without ".xml" (case-sensitive) is refused unread. poses as
// for ParseExtrinsicXml.
ExtrinsicFileStatus ReadExtrinsicXmlFile(const QString& path, QMap<QString, ExtrinsicPose>& poses);

// The document for poses, one "Device" per entry in ascending serial order, four-space indent.
QByteArray FormatExtrinsicXml(const QMap<QString, ExtrinsicPose>& poses);

// Writes the document through a temporary file that replaces path only once everything was
// written, so a failed write leaves an earlier file as it was.
ExtrinsicFileStatus WriteExtrinsicXmlFile(const QString& path,
                                          const QMap<QString, ExtrinsicPose>& poses);
