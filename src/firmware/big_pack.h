#pragma once

#include <memory>

#include <QMap>
#include <QString>
#include <QStringList>

#include "devices/hub_sub_lidar_info.h"

class DeviceHub;
class QTemporaryDir;

// The hub's combined package: written into a folder private to the user (owner-only, under the
// system's temporary folder), never beside the program, whose folder may be read-only or
// shared; without a temporary folder there is no package. Resetting or destroying the holder
// removes the folder and the package with it.
struct BigPackFile {
    BigPackFile();
    ~BigPackFile();
    BigPackFile(BigPackFile&&) noexcept;
    BigPackFile& operator=(BigPackFile&&) noexcept;

    std::unique_ptr<QTemporaryDir> folder;
    QString path;  // ".../big-pack-temp.bin" once built
};

constexpr const char* kBigPackFileName = "big-pack-temp.bin";

// Packs one entry per distinct image for the children (codes in the hub's sensor records) and
// returns 1 with pack holding the written file, or -1 with pack empty. Only checked inputs are
// packed: every child must be a sensor behind the hub of a first-generation sensor type (1, 2
// or 3), and its type's image a valid first-generation image named
// "QUEND_<model word>_FW_NN.NN.NNNN.bin" with the header's version. Every write, seek, flush
// and the close are checked: any that fails (a full disk) fails the build.
// Images are copied in chunks. Blocks the calling thread for the file work.
int BuildBigPack(const QMap<QString, HubSubLidarInfo>& subLidars, const QStringList& children,
                 const QMap<int, QString>& imagePaths, BigPackFile& pack);
// The same with a copy of the hub's sensor records; any thread.
int BuildBigPack(const DeviceHub& hub, const QStringList& children,
                 const QMap<int, QString>& imagePaths, BigPackFile& pack);
