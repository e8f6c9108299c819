// A counted reference to a session box, with the box's generation number.
//
// The data service holds one for its current box; every pool task that calls
// into the box holds a copy of its own for as long as the call runs. Copies
// never delete the box: its releaser (FederateBoxReleaser) holds the last
// one, waits until every other copy is gone, and only then uninitialises and
// deletes it. So a task started just before a logout finishes its call on a
// box that is still alive, and the release waits for that task alone, not
// for the whole thread pool.
//
// The generation number tells boxes apart where a pointer cannot: a new box
// may be allocated at the address of one released a moment ago, but it never
// gets an old box's number. Completions compare numbers, not addresses.
//
// Thread-safe: copies may be made and dropped on any thread.
#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class IFederateBox;

class FederateBoxRef {
public:
    FederateBoxRef() = default;
    // The first reference to `box` (null gives an empty reference), under a
    // new generation number (never 0).
    static FederateBoxRef create(IFederateBox* box);

    FederateBoxRef(const FederateBoxRef& other);
    FederateBoxRef(FederateBoxRef&& other) noexcept;
    FederateBoxRef& operator=(FederateBoxRef other) noexcept;
    ~FederateBoxRef();

    IFederateBox* get() const { return m_shared ? m_shared->box : nullptr; }
    IFederateBox* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    // 0 for an empty reference.
    quint64 generation() const { return m_shared ? m_shared->generation : 0; }
    // References to this box that exist now (this one counted).
    int useCount() const;
    // Drops this reference at once (the box is not touched).
    void reset();
    // Waits until this is the only reference left or `timeoutMs` passed;
    // true when it is the last one.
    bool waitUntilLast(int timeoutMs) const;

private:
    struct Shared {
        IFederateBox* box = nullptr;
        quint64 generation = 0;
        mutable std::mutex mutex;
        mutable std::condition_variable released;
        int refs = 0; // guarded by mutex
    };
    explicit FederateBoxRef(std::shared_ptr<Shared> shared);
    void acquire();
    void release();

    std::shared_ptr<Shared> m_shared;
};
