#pragma once
// The schedule operations of the automation bridge: schedule.list,
// schedule.get, schedule.create, schedule.update and schedule.delete over
// the data service's schedule calls. Each checks its parameters in order and
// answers the first error at once; otherwise it answers pending and resolves
// on the data service's answer for the requested profile (GUIDs compared
// without braces, hyphens and letter case) or at the time-out. Every answer
// is {success, data}.

#include <QJsonArray>
#include <QString>
#include <QVariantList>

#include "automation/qautomationbridge.h"

class ZoltDataService;

namespace automationdata {

constexpr int kScheduleAnswerWaitMs = 30000;
constexpr int kScheduleFetchBeforeUpdateMs = 15000;
constexpr int kScheduleNameMaxLength = 256;

// Whether two texts name the same profile: equal once braces and hyphens are
// removed, ignoring letter case; an empty text names none.
bool sameProfileGuid(const QString& a, const QString& b);
// A built-in profile, by its GUID or else its name (exact comparisons).
bool isBuiltInSchedule(const QString& guid, const QString& name);

// The 7 x 24 grid of raw content (seven day records {name, content} of 288
// five-minute slots, by position): an hour is active when one of its slots
// is.
QJsonArray rawContentToGrid(const QVariantList& raw);
// Raw content of a 7 x 24 grid of JSON booleans (only true is active). An
// hour whose value equals what `stored` reads as keeps its stored slots, so
// a grid read and written back changes nothing; other hours become twelve
// active or inactive slots. The grid's shape is checked by the caller.
QVariantList gridToRawContent(const QJsonArray& grid, const QVariantList& stored = QVariantList());

QAutomationBridge::OperationResult listSchedules(ZoltDataService* service, const QString& requestId,
                                                 const QAutomationParams& params);
QAutomationBridge::OperationResult getSchedule(ZoltDataService* service, const QString& requestId,
                                               const QAutomationParams& params);
// One create at a time: a second one while the first waits is refused
// (CREATE_IN_PROGRESS 409), since the data service's answer does not say
// which request made the profile.
QAutomationBridge::OperationResult createSchedule(ZoltDataService* service, const QString& requestId,
                                                  const QJsonObject& params);
// Reads the stored profile first: what the request leaves out (the name, the
// grid, always the description) is kept as stored.
QAutomationBridge::OperationResult updateSchedule(ZoltDataService* service, const QString& requestId,
                                                  const QJsonObject& params);
QAutomationBridge::OperationResult deleteSchedule(ZoltDataService* service, const QString& requestId,
                                                  const QAutomationParams& params);

} // namespace automationdata
