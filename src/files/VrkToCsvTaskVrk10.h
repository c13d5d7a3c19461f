#pragma once

#include "files/ConvertOperator.h"

// Version 1.0 recorded files (both header variants) to CSV: the stored coordinates as they are, no
// transform. See ConvertOperator.
class VrkToCsvTaskVrk10 : public ConvertOperator {
    Q_OBJECT

public:
    VrkToCsvTaskVrk10();
    ~VrkToCsvTaskVrk10() override;

    void Run() override;
};
