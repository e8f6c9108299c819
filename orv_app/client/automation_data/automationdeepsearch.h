#pragma once
// search.deep: people found by how they look (a question or attribute
// filters) by deep-search jobs on the recording servers' AI services. The
// cameras in scope are grouped into one job per recording server and AI
// service, all jobs run at once (automationdeepsearchjob.h), their rows are
// merged, ordered and paged, and the first page is mirrored in the client's
// Deep Search tab. Nothing blocks the GUI thread: the operation answers a
// pending result.

#include <memory>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "automation/qautomationbridge.h"

class ZoltDataService;

namespace automationdata {

class DeepSearchClock;

// One channel of the scope that takes part: its id, the recording server
// that records it (empty for the signed-in one) and its AI subject.
struct DeepSearchChannel {
    QString channelId;
    QString server;
    QString subject;
};

// One job: the channels of one AI service on one server, in scope order;
// the subject is the last channel's.
struct DeepSearchGroup {
    QString server;
    QString key;
    QString subject;
    QStringList channels;
};

// The service field of a subject name: its third "."-separated field when
// it has three or more (empty fields kept), else the whole name.
QString deepSearchGroupKey(const QString& subject);
// The jobs of the accepted channels, keyed by (server, service field), in the
// order of each group's first channel.
QList<DeepSearchGroup> groupDeepSearchChannels(const QList<DeepSearchChannel>& channels);

struct DeepSearchQuery {
    QString question;      // question mode when not empty
    QJsonArray attributes; // attribute mode
    bool hasStart = false, hasEnd = false;
    qint64 startMs = 0, endMs = 0;
    int timeoutMs = 30000;
    int offset = 0;
    int limit = 50;
    bool questionMode() const { return !question.isEmpty(); }
};

// The submission body of one group's job ("limit" at most 2000,
// "max_duration_sec" the started seconds of the timeout).
QJsonObject deepSearchBody(const DeepSearchQuery& query, const QStringList& channels);

// One server row as a result item; `subjects` maps the searched channels to
// their subject, `groupSubject` stands in for a channel not among them.
QJsonObject deepSearchItemFromRow(const QJsonObject& row, const QMap<QString, QString>& subjects,
                                  const QString& groupSubject);

// Orders merged items: question mode by score, then time, newest first;
// attribute mode by time, newest first; ties by channel id, then result id,
// so that pages stay put between calls.
void sortDeepSearchItems(QList<QJsonObject>& items, bool questionMode);

// Opens the Deep Search tab on `frame` and runs the same search there; each
// missing entry point is skipped.
void mirrorDeepSearch(QObject* frame, const DeepSearchQuery& query, const QStringList& channels);

// The request's params with "attributes" and "channelIDs" as JSON array
// text: an array as its compact text, a text kept, any other value dropped.
QAutomationParams deepSearchParamsFromJson(const QJsonObject& raw);

// search.deep. `clock` replaces the job runners' clock (tests).
QAutomationBridge::OperationResult deepSearch(ZoltDataService* service, const QString& requestId,
                                              const QAutomationParams& params);
QAutomationBridge::OperationResult deepSearchWithClock(ZoltDataService* service, const QString& requestId,
                                                       const QAutomationParams& params,
                                                       std::shared_ptr<DeepSearchClock> clock);

} // namespace automationdata
