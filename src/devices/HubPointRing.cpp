/*
 * Passes storage, writes and takes straight through to the ByteRingBuffer, and holds the read
 * mutex only around Clear and ReadAll so those two never interleave.
 */
#include "HubPointRing.h"

#include <QMutexLocker>

bool HubPointRing::Allocate(uint32_t size)
{
    return m_ring.Allocate(size);
}

int HubPointRing::Write(const uint8_t* packet, uint32_t count)
{
    return m_ring.Write(packet, count);
}

void HubPointRing::Clear()
{
    QMutexLocker lock(&m_readMutex);
    m_ring.Clear();
}

int HubPointRing::ReadAll(uint8_t* destination, uint32_t capacity)
{
    QMutexLocker lock(&m_readMutex);
    return m_ring.ReadAll(destination, capacity);
}
