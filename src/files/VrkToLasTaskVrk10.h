#pragma once

#include "files/ConvertOperator.h"

// Version 1.0 recorded files (both header variants) to LAS: the stored coordinates as they are, the
// buffer written at the end of every frame. See ConvertOperator.
class VrkToLasTaskVrk10 : public ConvertOperator {
    Q_OBJECT

public:
    VrkToLasTaskVrk10();
    ~VrkToLasTaskVrk10() override;

    void Run() override;
};
