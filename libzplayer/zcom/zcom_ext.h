// libzplayer's shells: like zcom's, plus a process-wide count of live objects
// (tests and shutdown checks read it) and the release of the logging back
// end's per-thread state when an object dies, so host threads that release
// engine objects keep no per-thread logging buffers.
#pragma once

#include "zcom_object.h"

#include <atomic>

namespace zcom_ext {

// Per-library count: with hidden visibility every library has its own.
inline std::atomic<int64_t> g_liveObjectCount{0};

// Set by the library that links a logging back end; called as each heap
// object is destroyed, before its members go.
using ThreadCleanupFn = void (*)();
inline std::atomic<ThreadCleanupFn> g_threadCleanup{nullptr};

class CComBaseObject {
public:
    CComBaseObject() noexcept { g_liveObjectCount.fetch_add(1, std::memory_order_relaxed); }
    virtual ~CComBaseObject() { g_liveObjectCount.fetch_sub(1, std::memory_order_relaxed); }
    virtual uint32_t GetRefCount() const = 0;

    static int64_t LiveObjectCount() noexcept { return g_liveObjectCount.load(); }

    CComBaseObject(const CComBaseObject&) = delete;
    CComBaseObject& operator=(const CComBaseObject&) = delete;
};

// Heap shell. CComBaseObject is the first base, so it is built first and
// destroyed last: the live count falls only after T's members are gone.
template <class T> class CComObject final : public CComBaseObject, public T {
public:
    template <class... A> explicit CComObject(A&&... args) : T(std::forward<A>(args)...) {}
    ~CComObject() override
    {
        this->InternalSetDestroying();
        this->FinalRelease();
        if (ThreadCleanupFn fn = g_threadCleanup.load())
            fn();
    }

    uint32_t GetRefCount() const override { return this->InternalRefCount(); }

    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        return zcom::detail::QueryInterfaceImpl(this, iid, out);
    }
    uint32_t AddRef() override { return this->InternalAddRef(); }
    uint32_t Release() override
    {
        uint32_t c = this->InternalRelease();
        if (c == 0)
            delete this;
        return c;
    }
};

// Embedded shell that still counts as a live object.
template <class T> class CComObjectStackEx final : public CComBaseObject, public T {
public:
    template <class... A> explicit CComObjectStackEx(A&&... args) : T(std::forward<A>(args)...) {}
    ~CComObjectStackEx() override { this->FinalRelease(); }

    uint32_t GetRefCount() const override { return 0; }
    ZRESULT QueryInterface(const ZIID* iid, void** out) override
    {
        return zcom::detail::QueryInterfaceImpl(this, iid, out);
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
};

// Factory body of every libzplayer class (see zcom::CreateShell).
template <class T, class... A> ZRESULT CreateComObject(const ZIID* iid, void** out, A&&... args) noexcept
{
    return zcom::CreateShell<CComObject<T>>(iid, out, std::forward<A>(args)...);
}

} // namespace zcom_ext
