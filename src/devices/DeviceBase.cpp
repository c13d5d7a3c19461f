/*
 * Holds the fields every device shares and the two atomic ways of changing its state.
 */
#include "DeviceBase.h"

DeviceBase::DeviceBase(const QString& code, const QString& codeText, int32_t kind, int32_t type)
    : m_codeText(codeText), m_code(code), m_kind(kind), m_type(type)
{
}

DeviceBase::~DeviceBase() = default;

bool DeviceBase::ChangeStateGuarded(int32_t state)
{
    int32_t current = m_state.load();
    // When an exchange fails, current is reloaded, so the rule is tested again against the state
    // another thread just wrote. Spurious failures of the weak exchange are retried the same way.
    do {
        if (!StateChangeAllowed(m_statePriorities, current, state)) {
            return false;
        }
    } while (!m_state.compare_exchange_weak(current, state));
    return true;
}

bool DeviceBase::ChangeStateUnlessKept(int32_t state, int32_t kept)
{
    int32_t current = m_state.load();
    do {
        if (current == kept) {
            return false;
        }
    } while (!m_state.compare_exchange_weak(current, state));
    return true;
}
