#pragma once

#include "files/PlayTasker.h"

// Plays version 1.1 recorded files through a VrkVer11File reader. See PlayTasker.
class VrkVer11Tasker : public PlayTasker {
    Q_OBJECT

public:
    VrkVer11Tasker();
};
