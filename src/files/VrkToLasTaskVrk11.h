#pragma once

#include "files/ConvertOperator.h"

// Version 1.1 recorded files to LAS: every return after its device's extrinsic transform. See
// ConvertOperator.
class VrkToLasTaskVrk11 : public ConvertOperator {
    Q_OBJECT

public:
    VrkToLasTaskVrk11();
    ~VrkToLasTaskVrk11() override;

    void Run() override;
};
