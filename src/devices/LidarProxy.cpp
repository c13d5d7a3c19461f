/*
 * Implements the base proxy's registration of the point worker's raw-data buffer, its detached
 * flag and the default results of every setting operation. Registration and detaching both take
 * the pull mutex, so neither changes state in the middle of a pull. Each setting operation here
 * returns -1, so a derived proxy fails any operation it does not override.
 */
#include "LidarProxy.h"

LidarProxy::LidarProxy(const QString& code, QObject* parent) : QObject(parent), m_code(code) {}

LidarProxy::~LidarProxy() = default;

void LidarProxy::RegisterRawDataBuffer(uint8_t* buffer, int32_t capacity, int32_t* countTarget)
{
    {
        QMutexLocker lock(&m_pullMutex);
        m_rawData = buffer;
        // A null buffer or a non-positive capacity stores capacity 0: (nullptr, 4096) and (buf,
        // -5) both give 0.
        m_rawCapacity = buffer != nullptr && capacity > 0 ? capacity : 0;
        m_rawCount = countTarget;
    }
    // The disposal's hold follows registration, set outside the mutex: held while a buffer is
    // registered, released when null is registered.
    m_disposal.SetHeld(buffer != nullptr);
}

int32_t LidarProxy::StoreRawDataCount(int32_t count)
{
    // The count target is optional; the count is returned whether or not it was stored.
    if (m_rawCount != nullptr) {
        *m_rawCount = count;
    }
    return count;
}

void LidarProxy::Detach()
{
    QMutexLocker lock(&m_pullMutex);
    m_detached = true;
}

int LidarProxy::SetIpConfig(const IpConfig&)
{
    return -1;
}

int LidarProxy::Reboot()
{
    return -1;
}

int LidarProxy::SetCoordinateSystem(int)
{
    return -1;
}

int LidarProxy::SetWorkMode(int, int&)
{
    return -1;
}

int LidarProxy::SetReturnMode(int)
{
    return -1;
}

int LidarProxy::SetFan(bool)
{
    return -1;
}

int LidarProxy::SetRainFogSuppression(bool)
{
    return -1;
}

int LidarProxy::SetImuRate(int)
{
    return -1;
}

int LidarProxy::SetHighSensitivity(int)
{
    return -1;
}

int LidarProxy::SetScanPattern(int)
{
    return -1;
}
