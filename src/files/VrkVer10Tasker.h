#pragma once

#include "files/PlayTasker.h"

// Plays version 1.0 recorded files through a VrkVer10File reader. See PlayTasker.
class VrkVer10Tasker : public PlayTasker {
    Q_OBJECT

public:
    VrkVer10Tasker();
};
