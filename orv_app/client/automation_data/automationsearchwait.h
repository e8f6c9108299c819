#pragma once
// The wait of a data operation on a client search control: without a nested
// event loop, the operation goes on in a continuation once the search ends.

#include <functional>

#include "automation/qautomationserver.h"

class QArdunSearchBaseControl;
class QObject;

namespace automationdata {

using SearchWaitDone = std::function<void(const QAutomationServer::ErrorPayload&)>;

// Clears `error`. Answers at once (returns true, `error` holding the outcome)
// when there is no controller (NOT_READY 503), it timed out (SEARCH_TIMEOUT
// 504 "Search request timed out") or it is not searching (success: empty
// code). Otherwise returns false and calls `done` on this thread once the
// status leaves Searching (success, or "Search request timed out" for
// Timeout) or after `timeoutMs` (SEARCH_TIMEOUT "Search request did not
// complete before timeout"); not at all when `context` or the controller is
// destroyed first. The wait never cancels the search.
bool waitForSearchController(QArdunSearchBaseControl* controller, int timeoutMs,
                             QAutomationServer::ErrorPayload* error, QObject* context, SearchWaitDone done);

} // namespace automationdata
