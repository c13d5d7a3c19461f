/*
 * Binds a new VrkVer10File reader and the V10 tag to PlayTasker.
 */
#include "files/VrkVer10Tasker.h"

#include "files/VrkVer10File.h"

VrkVer10Tasker::VrkVer10Tasker() : PlayTasker(new VrkVer10File(), VrkFileVersion::V10) {}
