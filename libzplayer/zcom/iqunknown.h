// IQUnknown: the root interface of every object that crosses the boundary of
// libzplayer, libzcodec or libzfisheye.
//
// The contract, written once here; each I* header only says what differs:
// - Reference counts: whoever returns an interface pointer (through an out
//   parameter or a factory) raises the count; the holder releases it exactly
//   once. Interface pointers passed as arguments are borrowed: the callee
//   AddRefs only if it keeps them.
// - Only C-style types (integers, plain records, C strings, interface
//   pointers) and ZRESULT codes cross the boundary. No overloads in an
//   interface, no exceptions out of any operation.
// - QueryInterface by 16-byte id is the only cast between interfaces of an
//   object. Querying the all-zero id is answered only by classes that list it,
//   and then like any other id: with a reference the caller owns.
// - Slot order is part of the binary contract: QueryInterface, AddRef,
//   Release, then the derived interface's operations in declaration order.
#pragma once

#include "result_codes.h"
#include "zcom_types.h"

#include <cstddef>
#include <utility>

struct IQUnknown {
    ZCOM_INTERFACE_ID("0BF76D50-FA3E-4FA0-B468-B68027FE87E2");

    // iid: 16-byte id to look up; out: receives the interface (null on failure).
    // 0 on success, ZCOM_E_POINTER for a null out or iid, ZCOM_E_NOINTERFACE when the
    // object has no such interface.
    virtual ZRESULT QueryInterface(const ZIID* iid, void** out) = 0;
    // Returns the new count (0 for objects embedded in another object).
    virtual uint32_t AddRef() = 0;
    // Returns the new count; the object destroys itself when it reaches zero.
    virtual uint32_t Release() = 0;

protected:
    ~IQUnknown() = default;
};

inline constexpr ZIID IID_IQUnknown = IQUnknown::kIid;

namespace zcom {

// Holder of one reference: releases on reset, reassignment and scope exit.
template <class I> class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes over a reference the caller already owns.
    static ComPtr Attach(I* p) noexcept
    {
        ComPtr c;
        c.m_p = p;
        return c;
    }
    // Borrows p and takes a reference of its own.
    explicit ComPtr(I* p) noexcept : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& o) noexcept : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ComPtr& operator=(ComPtr o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset() noexcept
    {
        if (I* p = m_p) {
            m_p = nullptr;
            p->Release();
        }
    }
    I* Get() const noexcept { return m_p; }
    I* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    // Out-parameter form: releases what is held and hands out the slot.
    void** PutVoid() noexcept
    {
        Reset();
        return reinterpret_cast<void**>(&m_p);
    }
    I** Put() noexcept
    {
        Reset();
        return &m_p;
    }
    I* Detach() noexcept
    {
        I* p = m_p;
        m_p = nullptr;
        return p;
    }

    template <class J> ZRESULT As(ComPtr<J>& out) const noexcept
    {
        if (!m_p)
            return ZCOM_E_POINTER;
        return m_p->QueryInterface(&J::kIid, out.PutVoid());
    }

private:
    I* m_p = nullptr;
};

} // namespace zcom
