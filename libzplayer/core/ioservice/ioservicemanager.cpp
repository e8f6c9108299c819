/*
 * Creates boost.asio contexts on demand, one per kind, and runs each on its own managed threads.
 * GetIoService builds a CIoServiceObject under the manager's lock, starts its threads and hands
 * out a context pointer that owns the whole object. A work guard keeps idle threads inside
 * run_asio_io_service. When the slot and the last user have let go, the object's destructor drops
 * the guard and the threads leave once their work is done. Enable must come before the first
 * request, since a disabled manager returns an empty pointer.
 */
#include "core/ioservice/ioservicemanager.h"

#include "core/threads/threadmanagerservice.h"
#include "core/threads/threadutils.h"
#include "playbackclient/mediatexts.h"

#include <zcom/result_codes.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/system/system_error.hpp>

#include <fmt/format.h>

#include <optional>
#include <vector>

namespace zplayer {
using namespace zplayer::threadutil;
namespace {

// One row per kind: thread name, logger name and priority level.
struct KindInfo {
    const char* name;
    const char* logger;
    int level;
};

const KindInfo& Info(int kind)
{
    // Indexed directly by kind, so the rows must stay in IoServiceKind order and a new kind needs
    // its row here; the bounds check below relies on IO_SERVICE_KIND_COUNT matching the table.
    static const KindInfo kinds[] = {
        {"bg srv", "srv.bg", THREAD_PRIORITY_LEVEL_IDLE},
        {"nw srv", "srv.nw", THREAD_PRIORITY_LEVEL_BELOW_NORMAL},
        {"stream srv", "srv.stream", THREAD_PRIORITY_LEVEL_BELOW_NORMAL},
        {"ss srv", "srv.ss", THREAD_PRIORITY_LEVEL_BELOW_NORMAL},
        {"ann srv", "srv.ann", THREAD_PRIORITY_LEVEL_IDLE},
        {"mss srv", "srv.mss", THREAD_PRIORITY_LEVEL_BELOW_NORMAL},
    };
    static const KindInfo unknown{"unknown", "srv", THREAD_PRIORITY_LEVEL_NORMAL};
    return (kind >= 0 && kind < IO_SERVICE_KIND_COUNT) ? kinds[kind] : unknown;
}

} // namespace

const char* IoServiceName(int kind) noexcept
{
    return Info(kind).name;
}

class CIoServiceManager::CIoServiceObject {
public:
    CIoServiceObject(int kind, uint32_t threads)
        : m_log(Info(kind).logger, static_cast<uint32_t>(kind)), m_kind(kind), m_threadCount(threads),
          m_context(std::make_shared<boost::asio::io_context>(static_cast<int>(threads))),
          m_guard(std::in_place, m_context->get_executor())
    {
        m_log.Trace("Construct(0x%p)", static_cast<void*>(this));
    }

    ~CIoServiceObject()
    {
        m_log.Debug("stop %s io service.", Info(m_kind).name);
        // Without the guard, run returns in each thread as soon as the queued work is finished.
        // The threads are not joined here; they hold their own reference to the context, so it
        // outlives this object until the last one leaves.
        m_guard.reset();
        m_context.reset();
        m_log.Trace("Destruct(0x%p)", static_cast<void*>(this));
    }

    ZRESULT Start()
    {
        // New threads wait at this gate until the loop has ended, so none runs a handler before it
        // is known whether the whole pool could be made.
        auto gate = std::make_shared<std::promise<void>>();
        std::shared_future<void> opened = gate->get_future().share();
        ZRESULT result = ZCOM_S_OK;
        for (uint32_t i = 0; i < m_threadCount; ++i) {
            // A single thread is called "nw srv"; a stream pool of three gets "stream srv [#0]" to
            // "stream srv [#2]".
            const std::string name =
                m_threadCount == 1 ? std::string(Info(m_kind).name) : fmt::format("{} [#{}]", Info(m_kind).name, i);
            // Captures copies and not this, because the thread may still be running after the
            // service object is gone.
            std::packaged_task<void()> task([log = m_log, ctx = m_context, name, opened] {
                opened.wait();
                run_asio_io_service(log, ctx, name);
            });
            auto th = CThreadManagerService::GetInstance().CreateThread(std::move(task));
            if (!th) {
                m_log.Error("failed to create %s", name.c_str());
                result = ZCOM_E_FAILED;
                m_log.Error("create %s: 0x%08x", name.c_str(), static_cast<uint32_t>(result));
                break;
            }
            th->SetName(name.c_str());
            // A refused priority is only logged; the thread is still used.
            if (!th->SetPriority(Info(m_kind).level))
                m_log.Warn("set thread priority %s: fail", zplay::GetThreadPriorityName(Info(m_kind).level));
            th->Ready();
            // No handle is kept, so a thread's end depends solely on run returning.
            th.reset();
            m_log.Debug("create %s: ok", name.c_str());
        }
        if (ZFAILED(result))
            m_guard.reset(); // threads already made return at once
        // Must happen on failure too, otherwise the threads already made would wait forever.
        gate->set_value();
        return result;
    }

    const std::shared_ptr<boost::asio::io_context>& Context() const { return m_context; }

private:
    CLogger1 m_log;
    int m_kind;
    uint32_t m_threadCount;
    std::shared_ptr<boost::asio::io_context> m_context;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_guard;
};

CIoServiceManager& CIoServiceManager::GetInstance()
{
    // Allocated once and not deleted, so no destructor runs at process exit while service threads
    // may still be using it.
    static CIoServiceManager* inst = new CIoServiceManager();
    return *inst;
}

std::shared_ptr<boost::asio::io_context> CIoServiceManager::GetIoService(int kind)
{
    if (kind < 0 || kind >= IO_SERVICE_KIND_COUNT)
        return {};
    // Held through creation, so two callers asking for the same kind at once get one service and
    // not two.
    std::lock_guard lock(m_mutex);
    if (!m_enabled)
        return {};
    std::shared_ptr<CIoServiceObject>& slot = m_slots[static_cast<size_t>(kind)];
    if (!slot) {
        auto obj = std::make_shared<CIoServiceObject>(kind, kind == IO_SERVICE_STREAM ? m_streamThreadCount : 1u);
        // A service that failed to start is not stored, so the next call tries again from scratch.
        if (ZFAILED(obj->Start()))
            return {};
        slot = std::move(obj);
    }
    // Aliasing reference: points at the context, owns the service object.
    return std::shared_ptr<boost::asio::io_context>(slot, slot->Context().get());
}

void CIoServiceManager::Enable()
{
    std::lock_guard lock(m_mutex);
    m_enabled = true;
}

void CIoServiceManager::Disable()
{
    std::array<std::shared_ptr<CIoServiceObject>, IO_SERVICE_KIND_COUNT> old;
    {
        std::lock_guard lock(m_mutex);
        // Users still holding a context keep the old service running. After a new Enable, the next
        // request builds a second, separate service for that kind.
        old.swap(m_slots);
        m_enabled = false;
    }
    // Released outside the lock: destruction logs and may take a while.
}

bool CIoServiceManager::IsEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

void CIoServiceManager::SetStreamThreadCount(uint32_t count)
{
    std::lock_guard lock(m_mutex);
    m_streamThreadCount = count < 1 ? 1 : count;
}

uint32_t CIoServiceManager::GetStreamThreadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_streamThreadCount;
}

void run_asio_io_service(const CLogger1& log, const std::shared_ptr<boost::asio::io_context>& ctx,
                         const std::string& name)
{
    const unsigned id = static_cast<unsigned>(CurrentThreadId());
    const void* addr = ctx.get();
    const char* n = name.c_str();
    // The thread id is printed twice, in decimal and in hex: 4660 appears as [#4660, 0x1234].
    log.Debug("Enter %s service (0x%p) [#%u, 0x%04x]", n, addr, id, id);
    // Only a run that returns without an error ends the loop. After an exception the same context
    // is run again, so one throwing handler does not cost the service its thread.
    for (;;) {
        try {
            boost::system::error_code ec;
            ctx->run(ec);
            if (ec) {
                log.Error("%s service (0x%p) [#%u, 0x%04x] error: %s: %s (%d)", n, addr, id, id, ec.category().name(),
                          ec.message().c_str(), ec.value());
                continue;
            }
            break;
        } catch (const boost::system::system_error& e) {
            log.Error("%s service (0x%p) [#%u, 0x%04x] catch system_error_t: %s, %s", n, addr, id, id, e.what(),
                      e.code().message().c_str());
        } catch (const std::exception& e) {
            log.Error("%s service (0x%p) [#%u, 0x%04x] catch std::exception: %s", n, addr, id, id, e.what());
        } catch (...) {
            log.Error("%s service (0x%p) [#%u, 0x%04x] catch exception: ...", n, addr, id, id);
        }
    }
    log.Debug("Leave %s service (0x%p) [#%u, 0x%04x]", n, addr, id, id);
}

} // namespace zplayer
