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
