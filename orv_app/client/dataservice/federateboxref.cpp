/*
 * Counts the references to a box apart from the shared_ptr that keeps the counting block alive, so
 * that a thread can wait for the count to fall. Creating or copying a reference adds one,
 * destroying or resetting it takes one away and signals, and moving leaves the count as it is.
 */
#include "dataservice/federateboxref.h"

#include <atomic>
#include <chrono>

namespace {
// Incremented before use, so the first box gets 1 and 0 stays free for empty references.
std::atomic<quint64> g_lastGeneration{0};
}

FederateBoxRef FederateBoxRef::create(IFederateBox* box)
{
    if (!box)
        return {};
    auto shared = std::make_shared<Shared>();
    shared->box = box;
    shared->generation = ++g_lastGeneration;
    return FederateBoxRef(std::move(shared));
}

FederateBoxRef::FederateBoxRef(std::shared_ptr<Shared> shared) : m_shared(std::move(shared))
{
    acquire();
}

FederateBoxRef::FederateBoxRef(const FederateBoxRef& other) : m_shared(other.m_shared)
{
    acquire();
}

// The moved-from reference is left empty, so its destructor counts nothing down.
FederateBoxRef::FederateBoxRef(FederateBoxRef&& other) noexcept : m_shared(std::move(other.m_shared)) {}

FederateBoxRef& FederateBoxRef::operator=(FederateBoxRef other) noexcept
{
    // `other` is this object's old value after the swap and lets it go.
    std::swap(m_shared, other.m_shared);
    return *this;
}

FederateBoxRef::~FederateBoxRef()
{
    release();
}

void FederateBoxRef::reset()
{
    release();
    m_shared.reset();
}

void FederateBoxRef::acquire()
{
    if (!m_shared)
        return;
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    ++m_shared->refs;
}

void FederateBoxRef::release()
{
    if (!m_shared)
        return;
    // The block outlives the notification: `keep` holds it while the waiter
    // may already be gone.
    std::shared_ptr<Shared> keep = std::move(m_shared);
    {
        std::lock_guard<std::mutex> lock(keep->mutex);
        --keep->refs;
    }
    keep->released.notify_all();
}

int FederateBoxRef::useCount() const
{
    if (!m_shared)
        return 0;
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->refs;
}

bool FederateBoxRef::waitUntilLast(int timeoutMs) const
{
    if (!m_shared)
        return true;
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    // The caller's own reference is counted too: with two tasks inside a call, refs is 3 and has
    // to fall to 1. After a timeout the condition is tested once more and that result is returned.
    return m_shared->released.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [this] { return m_shared->refs <= 1; });
}
