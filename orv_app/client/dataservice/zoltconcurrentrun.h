// Runs a blocking call on the process-wide thread pool and hands back its
// future at once (never blocks). The object, the member function and copies
// of the arguments go into the task; a reference parameter of the member
// function is bound to the task's copy. The future may be dropped (the call
// still runs to its end), watched, polled or waited on. An exception thrown
// by the call ends up in the future.
//
// Session-box calls take a FederateBoxRef in place of the object pointer:
// the task holds that reference while the call runs and drops it on the pool
// thread as soon as the call returns, so the box's releaser waits for this
// call (and no other pool work) before it deletes the box.
//
// Each task is a pool job of ours (videoplayer::runOnPool): Qt's pool hands
// it to its thread inside the uninstrumented Qt library, so without the job's
// own order a thread checker would report every capture, and QtConcurrent's
// own task object, as a race.
#pragma once

#include "dataservice/federateboxref.h"
#include "ifederatebox.h"
#include "videoplayer/pooltask.h"

#include <QDebug>
#include <QFuture>
#include <QThreadPool>

#include <exception>
#include <tuple>
#include <type_traits>
#include <utility>

template <class T, class R, class... P, class... A>
QFuture<R> zoltConcurrentRun(T* object, R (T::*fn)(P...), A&&... args)
{
    return videoplayer::runOnPool(
        QThreadPool::globalInstance(),
        [object, fn, copies = std::make_tuple(std::decay_t<A>(std::forward<A>(args))...)]() mutable -> R {
            return std::apply([&](auto&... a) -> R { return (object->*fn)(a...); }, copies);
        });
}

template <class R, class... P, class... A>
QFuture<R> zoltConcurrentRun(FederateBoxRef box, R (IFederateBox::*fn)(P...), A&&... args)
{
    return videoplayer::runOnPool(
        QThreadPool::globalInstance(),
        [box = std::move(box), fn, copies = std::make_tuple(std::decay_t<A>(std::forward<A>(args))...)]() mutable -> R {
            FederateBoxRef held = std::move(box);
            return std::apply([&](auto&... a) -> R { return (held.get()->*fn)(a...); }, copies);
        });
}

// A lambda over the box (for calls that need more than one box operation or a
// result of their own); `call` gets the box pointer, valid while it runs.
template <class F>
auto zoltConcurrentRunOnBox(FederateBoxRef box, F&& call) -> QFuture<std::invoke_result_t<std::decay_t<F>&, IFederateBox*>>
{
    using R = std::invoke_result_t<std::decay_t<F>&, IFederateBox*>;
    return videoplayer::runOnPool(QThreadPool::globalInstance(),
                                  [box = std::move(box), call = std::forward<F>(call)]() mutable -> R {
                                      FederateBoxRef held = std::move(box);
                                      return call(held.get());
                                  });
}

// Calls made for their effect only (a removal, a request whose answer comes
// as a notice) go through zoltPoolPost: no future at all. A future dropped at
// once is freed by whichever of the caller and the pool thread lets go of it
// last, an order Qt keeps by a reference count inside its library, where a
// thread checker cannot see it; a job with nothing to hand back needs none.
// An exception the call throws is logged and dropped, as a dropped future's
// would have been.
namespace zoltpool_detail {
template <class F> void post(F&& call)
{
    videoplayer::startOnPool([call = std::forward<F>(call)]() mutable {
        try {
            call();
        } catch (const std::exception& e) {
            qWarning() << "pool call failed:" << e.what();
        } catch (...) {
            qWarning() << "pool call failed";
        }
    });
}
} // namespace zoltpool_detail

template <class T, class R, class... P, class... A> void zoltPoolPost(T* object, R (T::*fn)(P...), A&&... args)
{
    zoltpool_detail::post([object, fn, copies = std::make_tuple(std::decay_t<A>(std::forward<A>(args))...)]() mutable {
        std::apply([&](auto&... a) { (void)(object->*fn)(a...); }, copies);
    });
}

template <class R, class... P, class... A>
void zoltPoolPost(FederateBoxRef box, R (IFederateBox::*fn)(P...), A&&... args)
{
    zoltpool_detail::post(
        [box = std::move(box), fn, copies = std::make_tuple(std::decay_t<A>(std::forward<A>(args))...)]() mutable {
            FederateBoxRef held = std::move(box);
            std::apply([&](auto&... a) { (void)(held.get()->*fn)(a...); }, copies);
        });
}

template <class F> void zoltPoolPostOnBox(FederateBoxRef box, F&& call)
{
    zoltpool_detail::post([box = std::move(box), call = std::forward<F>(call)]() mutable {
        FederateBoxRef held = std::move(box);
        (void)call(held.get());
    });
}
