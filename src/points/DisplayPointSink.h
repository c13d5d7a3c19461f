#pragma once

#include <cstddef>

#include "points/point_records.h"

// Where a point source appends display points when the caller's cloud is not a DisplayCloud
// (the view's cloud type, laid out the same). Append is called under the source's lock, in the
// caller's thread, with points that stay valid only for the call.
class DisplayPointSink {
public:
    virtual void Append(const DisplayPoint* points, size_t count) = 0;

protected:
    ~DisplayPointSink() = default;
};
