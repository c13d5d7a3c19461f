/*
 * Links a pool of frames from m_anchor through m_poolLink, and threads a circle through the first
 * m_size frames of the pool with m_next and m_previous. Resize grows the pool and relinks the
 * circle, Advance moves the current frame on, and Trim and Clear delete pool frames. The ring owns
 * its pool frames, and only Trim and Clear delete them; the destructor does so through Clear.
 */
#include "PointFrameRing.h"

#include <QDebug>

PointFrameRing::~PointFrameRing()
{
    Clear();
}

void PointFrameRing::Resize(int32_t n)
{
    if (n == m_size) {
        return;
    }
    // The pool is kept, so a later Resize reuses its frames.
    if (n <= 0) {
        m_size = 0;
        m_last = nullptr;
        m_current = nullptr;
        return;
    }
    PointFrame* tail = &m_anchor;
    while (tail->m_poolLink != nullptr) {
        tail = tail->m_poolLink;
    }
    // Extends the pool from its tail up to n frames, so that the linking loop below finds a frame
    // at every step.
    for (; m_poolCount < n; ++m_poolCount) {
        tail->m_poolLink = new PointFrame;
        tail = tail->m_poolLink;
    }
    PointFrame* first = nullptr;
    PointFrame* previous = nullptr;
    PointFrame* link = &m_anchor;
    for (int32_t i = 0; i < n; ++i) {
        if (link->m_poolLink == nullptr) {
            qDebug() << "allock!";
            link->m_poolLink = new PointFrame;
            ++m_poolCount;
        }
        PointFrame* node = link->m_poolLink;
        if (first == nullptr) {
            first = node;
        } else {
            previous->m_next = node;
            node->m_previous = previous;
        }
        previous = node;
        link = node;
    }
    // This closes the circle. For n = 3, the pool's first three frames become A→B→C→A, with A
    // current and C last.
    previous->m_next = first;
    first->m_previous = previous;
    m_last = previous;
    m_current = first;
    m_size = n;
}

void PointFrameRing::Clear()
{
    PointFrame* node = m_anchor.m_poolLink;
    while (node != nullptr) {
        PointFrame* next = node->m_poolLink;
        delete node;
        node = next;
    }
    m_anchor.m_poolLink = nullptr;
    m_poolCount = 0;
    m_size = 0;
    m_last = nullptr;
    m_current = nullptr;
}

void PointFrameRing::Trim()
{
    PointFrame* keep = &m_anchor;
    // Stops after m_size frames or at the end of the pool, whichever comes first; every frame
    // behind that point is deleted.
    for (int32_t i = 0; i < m_size && keep->m_poolLink != nullptr; ++i) {
        keep = keep->m_poolLink;
    }
    PointFrame* node = keep->m_poolLink;
    keep->m_poolLink = nullptr;
    while (node != nullptr) {
        PointFrame* next = node->m_poolLink;
        delete node;
        node = next;
    }
    m_poolCount = m_size;
}

void PointFrameRing::ClearFrames()
{
    PointFrame* node = First();
    for (int32_t i = 0; i < m_size; ++i, node = node->m_next) {
        node->ClearBoth();
    }
}

void PointFrameRing::Advance()
{
    if (m_current == nullptr) {
        return;
    }
    // The halves are swapped before moving on, so the frame just closed holds its points in its
    // finished half.
    m_current->SwapBuffers();
    m_current = m_current->m_next;
}

PointFrame* PointFrameRing::LastClosed() const
{
    return m_current != nullptr ? m_current->m_previous : nullptr;
}

PointFrame* PointFrameRing::WindowFrame(int32_t k) const
{
    if (m_current == nullptr || k < 0 || k >= m_size) {
        return nullptr;
    }
    // k steps on from the current frame is (p + k) mod size steps from the first frame, p being
    // the current frame's position.
    PointFrame* node = m_current;
    for (int32_t i = 0; i < k; ++i) {
        node = node->m_next;
    }
    return node;
}
