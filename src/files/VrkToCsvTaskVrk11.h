#pragma once

#include "files/ConvertOperator.h"

// Version 1.1 recorded files to CSV: every return after its device's extrinsic transform. See
// ConvertOperator.
class VrkToCsvTaskVrk11 : public ConvertOperator {
    Q_OBJECT

public:
    VrkToCsvTaskVrk11();
    ~VrkToCsvTaskVrk11() override;

    void Run() override;
};
