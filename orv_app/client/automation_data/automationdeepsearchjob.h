#pragma once
// One deep-search job of search.deep on a server's AI service, from its first
// poll to its release: polls, result parts, the cancel at the caller's
// budget, the retries of failed commands and the job records. Runs on the
// GUI thread without blocking it: every command is an asynchronous request
// and every wait a timer of the runner's clock (tests give a virtual one).

#include <functional>
#include <memory>

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include "aiservices/deepsearchprotocol.h"

class ZoltDataService;

namespace automationdata {

// What one job gave.
struct DeepSearchJobOutcome {
    bool ok = false;
    QJsonArray rows;        // without the "__part" tag, in collected order
    bool truncated = false; // the last good poll said the server cut the result set
    bool partial = false;   // cancelled at the deadline, or gone on the server
    quint32 errorCode = 0;
    QString message;
};

// The runner's time: a monotonic clock in milliseconds and the waits between
// commands. The system clock waits on timers; a test clock can jump.
class DeepSearchClock {
public:
    virtual ~DeepSearchClock() = default;
    virtual qint64 nowMs() = 0;
    // Calls `next` on `context`'s thread after `ms` (never inside this call);
    // not at all when `context` is destroyed first.
    virtual void sleep(int ms, QObject* context, std::function<void()> next) = 0;
};
std::shared_ptr<DeepSearchClock> systemDeepSearchClock();

// The fixed intervals of the job loop, in milliseconds.
namespace deepsearchjob {
constexpr int kCommandBoundMs = 15000;
constexpr int kGraceMs = 20000;
constexpr int kNoGoodPollMs = 60000;
constexpr int kFastPollMs = 1000;
constexpr int kSlowPollMs = 2500;
constexpr int kFastWindowMs = 5000;
constexpr int kBackoffBaseMs = 2000; // 2000, 4000, 8000
constexpr int kMaxBackoffRetries = 3;
constexpr int kQuickRetryMs = 500;
} // namespace deepsearchjob

using DeepSearchCommandDone = std::function<void(bool ok, quint32 code, const QJsonObject& reply, const QString& message)>;

// One job command in the AI command envelope ({"cmd", "subject_name",
// "method", "body": {}}) posted to `url`, bounded by 15000 ms. `done` gets ok
// when the reply's "error_code" is 0 (missing counts as 0); a failed request
// gives code 0 and its message, and is logged to the channel's network log.
void sendDeepSearchJobCommand(ZoltDataService* service, const QString& channelId, const QString& url,
                              const QString& subject, const QString& cmd, const QString& method, QObject* context,
                              DeepSearchCommandDone done);

class DeepSearchJobRunner : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const DeepSearchJobOutcome&)>;

    // Starts at once (the first pass runs through the event loop). `done` is
    // called once when the job is released or forgotten; the runner then
    // deletes itself. `budgetMs` is the caller's time budget T.
    static DeepSearchJobRunner* start(ZoltDataService* service, const QString& channelId, const QString& url,
                                      const QString& subject, const QString& jobId, int budgetMs, Done done,
                                      std::shared_ptr<DeepSearchClock> clock = {});

    // Ends the job early (another job of the same call failed): the loop
    // stops at its next step, the job is cancelled and released; `done`
    // still comes.
    void stop();

private:
    DeepSearchJobRunner() = default;
    qint64 elapsed() const;
    void pass();
    void poll();
    void onPoll(bool ok, quint32 code, const QJsonObject& reply, const QString& message);
    void fetchParts(bool drain, std::function<void(bool)> then);
    void fetchFrom(bool drain, std::function<void(bool)> then);
    void sleepThen(int ms, void (DeepSearchJobRunner::*next)());
    void fail(quint32 code, const QString& message);
    void endLoop();
    void release();
    void finish();
    void log(const QString& line) const;

    ZoltDataService* m_service = nullptr;
    QString m_channelId, m_url, m_subject, m_jobId;
    qint64 m_budgetMs = 0;
    Done m_done;
    std::shared_ptr<DeepSearchClock> m_clock;
    qint64 m_startMs = 0;
    bool m_hadGoodPoll = false;
    qint64 m_lastGoodPollMs = 0;
    int m_attempts = 0;
    int m_fetchAttempts = 0;
    bool m_cancelSent = false;
    bool m_gone = false;
    bool m_stopRequested = false;
    bool m_busy = false;   // a command or a wait is in progress
    bool m_ending = false; // the loop is over: release and finish
    quint64 m_wait = 0;    // the current wait; a stale one is ignored
    DeepSearchJobStatus m_status;
    DeepSearchResultBuffer m_parts;
    DeepSearchJobOutcome m_outcome;
};

} // namespace automationdata
