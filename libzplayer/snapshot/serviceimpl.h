// The construction, the release and the sink of a snapshot service whose
// state lives in a shared `Impl` run on one I/O thread. `Impl` has `gate` (its EventGate),
// `stopped` (an atomic flag), `io` (the thread's io_context) and `Stop()`
// (aborts what is pending, on the I/O thread). The service logs under its
// own name.
#pragma once

#include "core/ioservice/ioservicemanager.h"
#include "core/utils/log_utils.h"

#include <zcom/result_codes.h>
#include <zcom/iqunknown.h>

#include <boost/asio/dispatch.hpp>

#include <memory>
#include <mutex>
#include <new>

namespace zplayer {

// Makes the impl (`make(io)`) on I/O thread `ioKind` and readies it
// (`start(impl)`, false: ZCOM_E_FAIL). ZCOM_E_FAIL also while the engine's
// I/O services are off, ZCOM_E_FAILED without that thread,
// ZCOM_E_OUTOFMEMORY.
template <class Impl, class Make, class Start>
ZRESULT ConstructServiceImpl(const CLogger1& log, int ioKind, std::shared_ptr<Impl>& slot, Make make, Start start)
{
    ZRESULT rc = ZCOM_S_OK;
    if (!CIoServiceManager::GetInstance().IsEnabled()) {
        rc = ZCOM_E_FAIL;
    } else if (auto io = CIoServiceManager::GetInstance().GetIoService(ioKind); !io) {
        rc = ZCOM_E_FAILED;
    } else {
        try {
            slot = make(io);
            if (!start(*slot)) {
                slot.reset();
                rc = ZCOM_E_FAIL;
            }
        } catch (const std::bad_alloc&) {
            rc = ZCOM_E_OUTOFMEMORY;
        }
    }
    if (rc < 0)
        log.Error("FinalConstruct: failed cuz cannot create impl obj.");
    return rc;
}

// Takes the impl out under the object mutex. No event reaches a client that
// let the service go, one being delivered now is waited for, and the pending
// requests are aborted on the I/O thread (which keeps the impl alive until
// then).
template <class Impl, class Mutex>
void ReleaseServiceImpl(const CLogger1& log, Mutex& objectMutex, std::shared_ptr<Impl>& slot)
{
    log.Trace("FinalRelease()");
    std::shared_ptr<Impl> impl;
    {
        std::lock_guard lock(objectMutex);
        impl.swap(slot);
    }
    if (!impl)
        return;
    log.Trace("FinalRelease: stop service");
    impl->gate.Close();
    if (!impl->stopped.load())
        boost::asio::dispatch(*impl->io, [impl] { impl->Stop(); });
}

// SetEvent of a running service (`impl` null once released: ZCOM_E_FAIL).
template <class Impl>
ZRESULT SetServiceSink(const CLogger1& log, const std::shared_ptr<Impl>& impl, IQUnknown* sink)
{
    log.Debug("SetEvent(%p)", static_cast<const void*>(sink));
    if (!impl)
        return ZCOM_E_FAIL;
    const ZRESULT rc = impl->gate.SetSink(sink);
    if (rc < 0)
        log.Warn("SetEvent: return invalid arg.");
    return rc;
}

} // namespace zplayer
