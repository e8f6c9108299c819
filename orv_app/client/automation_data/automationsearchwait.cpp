/*
 * Turns the status signal of a search control into a single callback, raced against a timer. An
 * outcome known at entry goes back through the return value and `error`. For a running search, the
 * status connection and the timeout connection each hold a copy of `finish`; the first to fire
 * reports and schedules the timer for deletion, and the timer's end drops the status connection.
 */
#include "automationsearchwait.h"

#include <memory>

#include <QTimer>

#include "search/qardunsearchcontrols.h"

namespace automationdata {
namespace {

using ErrorPayload = QAutomationServer::ErrorPayload;

ErrorPayload timedOut(const QString& message)
{
    return {QStringLiteral("SEARCH_TIMEOUT"), message, 504};
}

} // namespace

bool waitForSearchController(QArdunSearchBaseControl* controller, int timeoutMs, ErrorPayload* error,
                             QObject* context, SearchWaitDone done)
{
    ErrorPayload local;
    ErrorPayload& out = error ? *error : local;
    out = ErrorPayload();
    if (!controller) {
        out = {QStringLiteral("NOT_READY"), QStringLiteral("Search controller is not available"), 503};
        return true;
    }
    const auto status = controller->searchStatus();
    if (status == QArdunSearchBaseControl::Timeout) {
        out = timedOut(QStringLiteral("Search request timed out"));
        return true;
    }
    // An empty `done` also ends here with true and no error, even while the search is still
    // running, as there is nobody to tell later.
    if (status != QArdunSearchBaseControl::Searching || !done)
        return true;

    // The timer lives under the controller, so the controller's end ends the
    // wait too; `finish` runs at most once.
    auto* timer = new QTimer(controller);
    timer->setSingleShot(true);
    // Shared, because both connections below own a copy of `finish` and must see the same flag.
    auto finished = std::make_shared<bool>(false);
    auto finish = [finished, timer, done = std::move(done)](const ErrorPayload& outcome) {
        if (*finished)
            return;
        *finished = true;
        timer->deleteLater();
        done(outcome);
    };
    QObject* receiver = context ? context : controller;
    // Tied to the timer alone, so the timer is deleted even when `context` is gone and `finish`
    // can no longer run.
    QObject::connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    QObject::connect(timer, &QTimer::timeout, receiver, [finish] {
        finish(timedOut(QStringLiteral("Search request did not complete before timeout")));
    });
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(controller, &QArdunSearchBaseControl::searchStatusChanged, receiver,
                                   [controller, finish, connection] {
                                       const auto now = controller->searchStatus();
                                       if (now == QArdunSearchBaseControl::Searching)
                                           return;
                                       QObject::disconnect(*connection);
                                       finish(now == QArdunSearchBaseControl::Timeout
                                                  ? timedOut(QStringLiteral("Search request timed out"))
                                                  : ErrorPayload());
                                   });
    QObject::connect(timer, &QObject::destroyed, controller, [connection] { QObject::disconnect(*connection); });
    // A timeout of 0 or below counts as 1 ms, so the wait stays bounded.
    timer->start(qMax(1, timeoutMs));
    return false;
}

} // namespace automationdata
