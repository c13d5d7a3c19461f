#include "LidarProxy.h"

LidarProxy::LidarProxy(const QString& code, QObject* parent) : QObject(parent), m_code(code) {}

LidarProxy::~LidarProxy() = default;

void LidarProxy::RegisterRawDataBuffer(uint8_t* buffer, int32_t capacity, int32_t* countTarget)
{
    m_rawData = buffer;
    m_rawCapacity = buffer != nullptr && capacity > 0 ? capacity : 0;
    m_rawCount = countTarget;
}

int32_t LidarProxy::StoreRawDataCount(int32_t count)
{
    if (m_rawCount != nullptr) {
        *m_rawCount = count;
    }
    return count;
}
