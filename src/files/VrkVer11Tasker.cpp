/*
 * Binds a new VrkVer11File reader and the V11 tag to PlayTasker.
 */
#include "files/VrkVer11Tasker.h"

#include "files/VrkVer11File.h"

VrkVer11Tasker::VrkVer11Tasker() : PlayTasker(new VrkVer11File(), VrkFileVersion::V11) {}
