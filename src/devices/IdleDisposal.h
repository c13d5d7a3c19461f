#pragma once

class QObject;

// Lets an owner drop an object while one of the object's operations waits in a local event
// loop, or while someone else still holds on to it: the object is then deleted once the last
// such operation has returned and the hold is released, instead of under their feet. Lives
// inside the object it disposes of. GUI thread.
class IdleDisposal {
public:
    explicit IdleDisposal(QObject* owner) : m_owner(owner) {}
    IdleDisposal(const IdleDisposal&) = delete;
    IdleDisposal& operator=(const IdleDisposal&) = delete;

    // Marks an operation that may wait, for as long as the scope lives.
    class Scope {
    public:
        explicit Scope(IdleDisposal& disposal);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        IdleDisposal& m_disposal;
    };

    // Deletes the owner now when no operation waits and nothing holds it (this object goes
    // with it), else once that is over. The caller must not use the owner afterwards.
    void Dispose();
    bool IsBusy() const { return m_depth > 0 || m_held; }
    void SetHeld(bool held);

private:
    void DeleteLaterWhenIdle();

    QObject* m_owner;
    int m_depth = 0;
    bool m_held = false;
    bool m_disposeWhenIdle = false;
};
