#pragma once

class QObject;

// Lets an owner drop an object while one of the object's operations waits in a local event
// loop: the object is then deleted once the last such operation has returned, instead of
// under its feet. Lives inside the object it disposes of. GUI thread.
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

    // Deletes the owner now when no operation waits (this object goes with it), else once
    // the last one has returned. The caller must not use the owner afterwards.
    void Dispose();
    bool IsBusy() const { return m_depth > 0; }

private:
    QObject* m_owner;
    int m_depth = 0;
    bool m_disposeWhenIdle = false;
};
