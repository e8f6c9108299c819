// Object roots, interface maps and heap/embedded shells of the zcom model.
//
// A class T of an engine library derives from its interfaces and from one
// object root, lists its interfaces in an interface map, and is instantiated
// only inside a shell, which supplies QueryInterface/AddRef/Release for all of
// T's interfaces at once:
//
//   class CThing : public IQThing, public zcom::CObjectRoot<zcom::CMultiThreadModel> {
//   public:
//       ZCOM_BEGIN_INTERFACE_MAP(CThing)
//           ZCOM_INTERFACE_ENTRY(IQThing)
//       ZCOM_END_INTERFACE_MAP()
//   };
//   zcom::CreateComObject<CThing>(iid, out);      // libzcodec / libzfisheye
//   zcom_ext::CreateComObject<CThing>(iid, out);  // libzplayer (counts live objects)
//
// T may define FinalConstruct() (after construction, before the first
// QueryInterface; a negative result aborts creation) and FinalRelease() (once,
// at the start of destruction).
#pragma once

#include "iqunknown.h"

#include <atomic>
#include <mutex>
#include <new>

namespace zcom {

// Atomic count plus a recursive mutex that the object's own operations may
// take to serialise themselves.
struct CMultiThreadModel {
    using Count = std::atomic<uint32_t>;
    using Mutex = std::recursive_mutex;
    static uint32_t Increment(Count& c) noexcept { return c.fetch_add(1, std::memory_order_relaxed) + 1; }
    static uint32_t Decrement(Count& c) noexcept { return c.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    static void Store(Count& c, uint32_t v) noexcept { c.exchange(v); }
    static uint32_t Load(const Count& c) noexcept { return c.load(std::memory_order_relaxed); }
};

// Plain count and no mutex: the object must be referenced and released from
// one thread at a time.
struct CSingleThreadModel {
    using Count = uint32_t;
    struct Mutex {
        void lock() noexcept {}
        void unlock() noexcept {}
        bool try_lock() noexcept { return true; }
    };
    static uint32_t Increment(Count& c) noexcept { return ++c; }
    static uint32_t Decrement(Count& c) noexcept { return --c; }
    static void Store(Count& c, uint32_t v) noexcept { c = v; }
    static uint32_t Load(const Count& c) noexcept { return c; }
};

// Count a dying object is parked at so that references taken and dropped
// during FinalRelease and member destruction never bring it to zero again.
inline constexpr uint32_t kDestroyingRefCount = 0xC0000001u;

template <class ThreadModel> class CObjectRoot {
public:
    using ThreadModelType = ThreadModel;

    CObjectRoot() noexcept = default;
    CObjectRoot(const CObjectRoot&) = delete;
    CObjectRoot& operator=(const CObjectRoot&) = delete;

    // Default hooks; T hides them with its own.
    ZRESULT FinalConstruct() { return ZCOM_S_OK; }
    void FinalRelease() {}

    // The object's own lock (recursive in the multi-thread model, a no-op in
    // the single-thread model).
    typename ThreadModel::Mutex& ObjectMutex() const noexcept { return m_mutex; }

    uint32_t InternalAddRef() noexcept { return ThreadModel::Increment(m_refCount); }
    uint32_t InternalRelease() noexcept { return ThreadModel::Decrement(m_refCount); }
    uint32_t InternalRefCount() const noexcept { return ThreadModel::Load(m_refCount); }
    void InternalSetDestroying() noexcept { ThreadModel::Store(m_refCount, kDestroyingRefCount); }

private:
    typename ThreadModel::Count m_refCount{0};
    mutable typename ThreadModel::Mutex m_mutex;
};

} // namespace zcom

// Interface map. Entries are searched in order; IQUnknown (and the null id,
// where listed) answers with the first entry. ZcomFindInterface returns the
// interface pointer without touching the count; the shell adds the reference.
#define ZCOM_BEGIN_INTERFACE_MAP(Class)                                                                                \
public:                                                                                                                \
    void* ZcomFindInterface(const ZIID& zcomIid) noexcept                                                              \
    {                                                                                                                  \
        void* zcomFirst = nullptr;                                                                                     \
        (void)zcomFirst;

#define ZCOM_INTERFACE_ENTRY(I)                                                                                        \
    {                                                                                                                  \
        I* zcomP = static_cast<I*>(this);                                                                              \
        if (!zcomFirst)                                                                                                \
            zcomFirst = static_cast<void*>(zcomP);                                                                     \
        if (::zcom::IsEqualGuid(zcomIid, I::kIid))                                                                     \
            return static_cast<void*>(zcomP);                                                                          \
    }

// An interface answered under another id (the id of a base interface, say).
#define ZCOM_INTERFACE_ENTRY_IID(iidValue, I)                                                                          \
    {                                                                                                                  \
        I* zcomP = static_cast<I*>(this);                                                                              \
        if (!zcomFirst)                                                                                                \
            zcomFirst = static_cast<void*>(zcomP);                                                                     \
        if (::zcom::IsEqualGuid(zcomIid, iidValue))                                                                    \
            return static_cast<void*>(zcomP);                                                                          \
    }

// Lets the all-zero id reach the first interface. Like any other successful
// query it hands out a reference, so no object is ever held at count 0.
#define ZCOM_INTERFACE_ENTRY_NULL()                                                                                    \
    if (::zcom::IsNullGuid(zcomIid))                                                                                   \
        return zcomFirst;

#define ZCOM_END_INTERFACE_MAP()                                                                                       \
    if (::zcom::IsEqualGuid(zcomIid, IID_IQUnknown))                                                                   \
        return zcomFirst;                                                                                              \
    return nullptr;                                                                                                    \
    }

namespace zcom {

namespace detail {
// Shared QueryInterface of the shells.
template <class Obj> ZRESULT QueryInterfaceImpl(Obj* self, const ZIID* iid, void** out) noexcept
{
    if (!out)
        return ZCOM_E_POINTER;
    if (!iid) {
        *out = nullptr;
        return ZCOM_E_POINTER;
    }
    void* p = self->ZcomFindInterface(*iid);
    if (!p) {
        *out = nullptr;
        return ZCOM_E_NOINTERFACE;
    }
    *out = p;
    self->AddRef();
    return ZCOM_S_OK;
}
} // namespace detail

// Heap shell of libzcodec and libzfisheye objects.
template <class T> class CComObject final : public T {
public:
    template <class... A> explicit CComObject(A&&... args) : T(std::forward<A>(args)...) {}
    ~CComObject()
    {
        this->InternalSetDestroying();
        this->FinalRelease();
    }

    ZRESULT QueryInterface(const ZIID* iid, void** out) override { return detail::QueryInterfaceImpl(this, iid, out); }
    uint32_t AddRef() override { return this->InternalAddRef(); }
    uint32_t Release() override
    {
        uint32_t c = this->InternalRelease();
        if (c == 0)
            delete this;
        return c;
    }
};

// Shell of an object that lives inside another object or on the stack: its
// count never destroys it.
template <class T> class CComObjectStackEx final : public T {
public:
    template <class... A> explicit CComObjectStackEx(A&&... args) : T(std::forward<A>(args)...) {}
    ~CComObjectStackEx() { this->FinalRelease(); }

    ZRESULT QueryInterface(const ZIID* iid, void** out) override { return detail::QueryInterfaceImpl(this, iid, out); }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
};
// Shell of an object embedded in its owner and reached only through the
// owner: it answers no QueryInterface (ZCOM_E_NOINTERFACE, out null), and AddRef and
// Release return 0 without counting.
template <class T> class CComObjectStack final : public T {
public:
    template <class... A> explicit CComObjectStack(A&&... args) : T(std::forward<A>(args)...) {}
    ~CComObjectStack() { this->FinalRelease(); }

    ZRESULT QueryInterface(const ZIID*, void** out) override
    {
        if (!out)
            return ZCOM_E_POINTER;
        *out = nullptr;
        return ZCOM_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
};

// Runs a shell's creation steps: allocate, construct, FinalConstruct, then
// QueryInterface(iid). On any failure the object is destroyed (it was never
// referenced), *out is null and the code is returned. A temporary reference
// is held around FinalConstruct so that AddRef/Release pairs inside it cannot
// destroy the object early.
template <class Shell, class... A> ZRESULT CreateShell(const ZIID* iid, void** out, A&&... args) noexcept
{
    if (!out)
        return ZCOM_E_POINTER;
    *out = nullptr;
    if (!iid)
        return ZCOM_E_POINTER;
    Shell* obj = nullptr;
    try {
        obj = new (std::nothrow) Shell(std::forward<A>(args)...);
    } catch (...) {
        obj = nullptr;
    }
    if (!obj)
        return ZCOM_E_OUTOFMEMORY;
    obj->InternalAddRef();
    ZRESULT r;
    try {
        r = obj->FinalConstruct();
    } catch (...) {
        r = ZCOM_E_FAIL;
    }
    obj->InternalRelease();
    if (ZSUCCEEDED(r))
        r = obj->QueryInterface(iid, out);
    if (ZFAILED(r)) {
        *out = nullptr;
        delete obj;
        return r;
    }
    return ZCOM_S_OK;
}

template <class T, class... A> ZRESULT CreateComObject(const ZIID* iid, void** out, A&&... args) noexcept
{
    return CreateShell<CComObject<T>>(iid, out, std::forward<A>(args)...);
}

} // namespace zcom
