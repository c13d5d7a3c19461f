#include "IdleDisposal.h"

#include <QObject>

IdleDisposal::Scope::Scope(IdleDisposal& disposal) : m_disposal(disposal)
{
    ++m_disposal.m_depth;
}

IdleDisposal::Scope::~Scope()
{
    if (--m_disposal.m_depth == 0 && m_disposal.m_disposeWhenIdle) {
        // The waiting operation still returns through the owner's own code: delete later.
        m_disposal.m_owner->deleteLater();
    }
}

void IdleDisposal::Dispose()
{
    if (m_depth > 0) {
        m_disposeWhenIdle = true;
        return;
    }
    delete m_owner;
}
