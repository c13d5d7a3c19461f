#include "IdleDisposal.h"

#include <QObject>

IdleDisposal::Scope::Scope(IdleDisposal& disposal) : m_disposal(disposal)
{
    ++m_disposal.m_depth;
}

IdleDisposal::Scope::~Scope()
{
    --m_disposal.m_depth;
    m_disposal.DeleteLaterWhenIdle();
}

void IdleDisposal::Dispose()
{
    if (IsBusy()) {
        m_disposeWhenIdle = true;
        return;
    }
    delete m_owner;
}

void IdleDisposal::SetHeld(bool held)
{
    m_held = held;
    DeleteLaterWhenIdle();
}

void IdleDisposal::DeleteLaterWhenIdle()
{
    if (m_disposeWhenIdle && !IsBusy()) {
        // Whoever ended the wait or the hold still returns through the owner's own code.
        m_disposeWhenIdle = false;
        m_owner->deleteLater();
    }
}
