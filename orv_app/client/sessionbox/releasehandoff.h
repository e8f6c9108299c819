#pragma once

// The hand-off of a box released from another thread to its own thread.
//
// The releasing thread posts the box a release event; the box deletes itself
// when its own thread delivers it. Qt orders the post and the delivery with
// locks inside its own library, which a thread checker cannot see in the
// distribution's uninstrumented build. This flag states the same order in our
// code: a release store before the post, an acquire load before the box looks
// at an event. Everything the releaser did to the box before (Stop, Uninit,
// the event's construction) is then visibly ordered before its deletion.

#include <QEvent>

#include <atomic>

class ReleaseHandOff {
public:
    // On the releasing thread, once the release event is built and right
    // before it is posted.
    void posting() { m_posted.store(true, std::memory_order_release); }
    // On the box's thread: whether e is the release event. No release event
    // can arrive before posting(), so nothing else is read until then.
    bool isRelease(const QEvent* e, QEvent::Type releaseType) const
    {
        return m_posted.load(std::memory_order_acquire) && e->type() == releaseType;
    }

private:
    std::atomic<bool> m_posted{false};
};
