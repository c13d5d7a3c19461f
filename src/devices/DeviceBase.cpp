#include "DeviceBase.h"

DeviceBase::DeviceBase(const QString& code, const QString& codeText, int32_t kind, int32_t type)
    : m_codeText(codeText), m_code(code), m_kind(kind), m_type(type)
{
}

DeviceBase::~DeviceBase() = default;

bool DeviceBase::ChangeStateGuarded(int32_t state)
{
    if (!StateChangeAllowed(m_statePriorities, m_state, state)) {
        return false;
    }
    m_state = state;
    return true;
}

void DeviceBase::DisposeWhenIdle()
{
    if (m_busyDepth > 0) {
        m_disposeWhenIdle = true;
        return;
    }
    delete this;
}

DeviceBase::BusyScope::BusyScope(DeviceBase* device) : m_device(device)
{
    ++m_device->m_busyDepth;
}

DeviceBase::BusyScope::~BusyScope()
{
    if (--m_device->m_busyDepth == 0 && m_device->m_disposeWhenIdle) {
        // The waiting operation still has to return through the object's own code.
        m_device->deleteLater();
    }
}
