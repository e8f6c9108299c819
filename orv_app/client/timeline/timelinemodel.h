/*
 * Declares the segment object that views paint and the model that owns the segments and exposes
 * them to QML. Absolute times are kept in seconds since the epoch, while segments and the window
 * use seconds counted from startTime, so moving startTime calls for a rebuild of the lists. Views
 * read the lists through properties that point at the model's own storage and reread them when
 * segmentListUpdated or allSegmentListUpdated fires. The playing side reports its time through
 * setCurrentVideoTime, and a choice made on the timeline goes back out as
 * videoTimeChangedFromTimeline.
 */
#pragma once
// The non-visual model behind every playback timeline: the recorded
// intervals of the active channel and of the visible channels as segment
// lists, the current video time and its place in the visible window, the
// previous and next alarm recording, and the server state of the channels.
// GUI thread only.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "serverobjects/qardunchannel.h"

class ZoltDataService;

// One painted run of recordings; positions in seconds from the model's
// startTime, both ends included.
class ZoltTimelineSegment : public QObject {
    Q_OBJECT
    Q_PROPERTY(int startPos READ startPos WRITE setStartPos NOTIFY startPosChanged)
    Q_PROPERTY(int endPos READ endPos WRITE setEndPos NOTIFY endPosChanged)
    Q_PROPERTY(int type READ type WRITE setType NOTIFY recordingTypeChanged)
    Q_PROPERTY(bool isSpare READ isSpare WRITE setIsSpare NOTIFY isSpareChanged)
public:
    explicit ZoltTimelineSegment(QObject* parent = nullptr) : QObject(parent) {}
    int startPos() const { return m_startPos; }
    int endPos() const { return m_endPos; }
    // 0 normal, 1 alarm, 2 edge recording.
    int type() const { return m_type; }
    bool isSpare() const { return m_isSpare; }
    // The setters don't compare start with end; appendSegment is what decides the interval.
    void setStartPos(int v);
    void setEndPos(int v);
    void setType(int v);
    void setIsSpare(bool v);
signals:
    void startPosChanged();
    void endPosChanged();
    void recordingTypeChanged();
    void isSpareChanged();

private:
    int m_startPos = 0;
    int m_endPos = 0;
    int m_type = 0;
    bool m_isSpare = false;
};

// Uses three scales: epoch seconds for startTime, endTime and the video time, whole seconds from
// startTime for positions, and a fraction of the window from startPos to endPos for relative
// positions. With startTime 1000 and window 100 to 300, time 1200 is position 200 and relative
// position 0.5.
class ZoltTimelineModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool querying READ querying NOTIFY queryingChanged)
    Q_PROPERTY(QString activeChannelID READ activeChannelID WRITE setActiveChannelID NOTIFY activeChannelChanged)
    Q_PROPERTY(QQmlListProperty<ZoltTimelineSegment> activeNormalSegments READ activeNormalSegments NOTIFY segmentListUpdated)
    Q_PROPERTY(QQmlListProperty<ZoltTimelineSegment> activeAlarmSegments READ activeAlarmSegments NOTIFY segmentListUpdated)
    Q_PROPERTY(QQmlListProperty<ZoltTimelineSegment> allNormalSegments READ allNormalSegments NOTIFY allSegmentListUpdated)
    Q_PROPERTY(QQmlListProperty<ZoltTimelineSegment> allAlarmSegments READ allAlarmSegments NOTIFY allSegmentListUpdated)
    Q_PROPERTY(QQmlListProperty<ZoltTimelineSegment> activeSpareNormalSegments READ activeSpareNormalSegments NOTIFY segmentListUpdated)
    Q_PROPERTY(QQmlListProperty<ZoltTimelineSegment> activeSpareAlarmSegments READ activeSpareAlarmSegments NOTIFY segmentListUpdated)
    Q_PROPERTY(QQmlListProperty<ZoltTimelineSegment> allSpareNormalSegments READ allSpareNormalSegments NOTIFY allSegmentListUpdated)
    Q_PROPERTY(QQmlListProperty<ZoltTimelineSegment> allSpareAlarmSegments READ allSpareAlarmSegments NOTIFY allSegmentListUpdated)
    Q_PROPERTY(QDateTime currentVideoTime READ currentVideoTime WRITE setCurrentVideoTime NOTIFY currentVideoTimeChanged)
    Q_PROPERTY(QString currentTimeText READ currentTimeText NOTIFY currentTimeTextChanged)
    Q_PROPERTY(double currentVideoTimeRelativePos READ currentVideoTimeRelativePos NOTIFY currentVideoTimeRelativePosChanged)
    Q_PROPERTY(bool validCurrentTime READ validCurrentTime NOTIFY validCurrentTimeChanged)
    Q_PROPERTY(bool currentTimeInDisplayRange READ currentTimeInDisplayRange NOTIFY currentTimeInDisplayRangeChanged)
    Q_PROPERTY(qlonglong startTime READ startTime WRITE setStartTime NOTIFY startTimeChanged)
    Q_PROPERTY(qlonglong endTime READ endTime WRITE setEndTime NOTIFY endTimeChanged)
    Q_PROPERTY(int duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(int startPos READ startPos WRITE setStartPos NOTIFY startPosChanged)
    Q_PROPERTY(int endPos READ endPos WRITE setEndPos NOTIFY endPosChanged)
    Q_PROPERTY(int displayRange READ displayRange NOTIFY displayRangeChanged)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY channelCountChanged)
    Q_PROPERTY(bool hasPrevActiveAlarmTime READ hasPrevActiveAlarmTime NOTIFY hasPrevActiveAlarmTimeChanged)
    Q_PROPERTY(bool hasNextActiveAlarmTime READ hasNextActiveAlarmTime NOTIFY hasNextActiveAlarmTimeChanged)
    Q_PROPERTY(int activeStreamId READ activeStreamId WRITE setActiveStreamId NOTIFY activeStreamIdChanged)
public:
    // The eight lists, in the order their properties are declared.
    enum List {
        // The values index m_lists, so they have to run from 0 without gaps.
        ActiveNormal,
        ActiveAlarm,
        AllNormal,
        AllAlarm,
        ActiveSpareNormal,
        ActiveSpareAlarm,
        AllSpareNormal,
        AllSpareAlarm,
        // Sizes m_lists and bounds the loop in clearTimelineInfo, so it has to stay last.
        ListCount
    };

    explicit ZoltTimelineModel(QObject* parent = nullptr);
    // Segments are created with the model as parent, so QObject deletes those still in the lists.
    ~ZoltTimelineModel() override = default;

    bool querying() const { return m_querying; }
    QString activeChannelID() const { return m_activeChannelID; }
    void setActiveChannelID(const QString& id);
    QQmlListProperty<ZoltTimelineSegment> activeNormalSegments() { return listProperty(ActiveNormal); }
    QQmlListProperty<ZoltTimelineSegment> activeAlarmSegments() { return listProperty(ActiveAlarm); }
    QQmlListProperty<ZoltTimelineSegment> allNormalSegments() { return listProperty(AllNormal); }
    QQmlListProperty<ZoltTimelineSegment> allAlarmSegments() { return listProperty(AllAlarm); }
    QQmlListProperty<ZoltTimelineSegment> activeSpareNormalSegments() { return listProperty(ActiveSpareNormal); }
    QQmlListProperty<ZoltTimelineSegment> activeSpareAlarmSegments() { return listProperty(ActiveSpareAlarm); }
    QQmlListProperty<ZoltTimelineSegment> allSpareNormalSegments() { return listProperty(AllSpareNormal); }
    QQmlListProperty<ZoltTimelineSegment> allSpareAlarmSegments() { return listProperty(AllSpareAlarm); }
    // Refers to the live list: the pointers in it die at the next clear or rebuild.
    const QList<ZoltTimelineSegment*>& segments(List which) const { return m_lists[which]; }

    // With no time set this is the epoch itself and not an invalid QDateTime; validCurrentTime
    // tells the two apart.
    QDateTime currentVideoTime() const { return QDateTime::fromSecsSinceEpoch(m_currentVideoTime); }
    void setCurrentVideoTime(const QDateTime& value);
    QString currentTimeText() const { return m_currentTimeText; }
    // Not clamped, so it can lie below 0 or above 1, and it is infinite or NaN for a window of no
    // length.
    double currentVideoTimeRelativePos() const { return m_relativePos; }
    bool validCurrentTime() const { return m_validCurrentTime; }
    bool currentTimeInDisplayRange() const { return m_inDisplayRange; }
    qlonglong startTime() const { return m_startTime; }
    void setStartTime(qlonglong v);
    qlonglong endTime() const { return m_endTime; }
    void setEndTime(qlonglong v);
    // endTime is the last second included, so a full 24-hour day has a duration of 86399.
    int duration() const { return int(m_endTime - m_startTime); }
    int startPos() const { return m_startPos; }
    void setStartPos(int v);
    int endPos() const { return m_endPos; }
    void setEndPos(int v);
    // Can be 0 or negative, since the two window setters don't check one edge against the other.
    int displayRange() const { return m_endPos - m_startPos; }
    // Counts the distinct ids asked for, even those for which the data service has no channel.
    int channelCount() const { return int(m_channelSet.size()); }
    bool hasPrevActiveAlarmTime() const { return m_hasPrevAlarm; }
    bool hasNextActiveAlarmTime() const { return m_hasNextAlarm; }
    int activeStreamId() const { return m_activeStreamId; }
    // Stores the filter and signals it; the active lists follow at the next
    // updateActiveSegmentList.
    void setActiveStreamId(int v);

    Q_INVOKABLE QDateTime getVideoTimeByRelativePos(double fPos) const;
    Q_INVOKABLE void changeVideoTimeByRelativePos(double fPos);
    Q_INVOKABLE int getCurrentVideoPos() const;
    Q_INVOKABLE double getCurrentVideoRelativePos() const;
    // This and the next method return -86400 when the lists they look at are all empty.
    Q_INVOKABLE int getLastActiveSegmentEndPos() const;
    Q_INVOKABLE int getLastAllSegmentEndPos() const;
    // Epoch 0 means no such alarm, so callers have to test for it before seeking to the result.
    Q_INVOKABLE QDateTime prevActiveAlarmTime();
    Q_INVOKABLE QDateTime nextActiveAlarmTime();
    // Also switches querying on, so call it when new timeline data is on its way.
    Q_INVOKABLE void clearTimelineInfo();
    // The five recording checks look at the active channel's lists only, and so at what the last
    // rebuild put there.
    Q_INVOKABLE bool hasRecording(const QDateTime& time) const;
    Q_INVOKABLE bool hasAlarmRecording(const QDateTime& time) const;
    Q_INVOKABLE bool hasNormalRecording(const QDateTime& time) const;
    Q_INVOKABLE bool hasPrimaryRecording(const QDateTime& time) const;
    Q_INVOKABLE bool hasSpareRecording(const QDateTime& time) const;
    Q_INVOKABLE void checkHasActiveAlarmTime();
    Q_INVOKABLE bool isActiveChannelServerOnline() const;
    Q_INVOKABLE bool isActiveChannelTookOverAndSpareOnline() const;
    Q_INVOKABLE bool isAnyChannelServerOnline() const;
    Q_INVOKABLE bool isAnyChnnelTookOverAndSpareOnline() const;
    Q_INVOKABLE bool isAllChnnelTookOverAndSpareOnline() const;
    // Does not emit segmentListUpdated; the model's own callers do so afterwards.
    Q_INVOKABLE void updateActiveSegmentList();

    // Rebuilds the four all-channel lists from the channel set.
    virtual void updateAllSegmentList();

    // The channel set, in the order the all-channel merge visits it.
    QStringList channelSet() const { return m_channelSet; }

public slots:
    void onTimelineInfoUpdated();
    void updateRelativePos();
    // Rebuilds and signals even if the set is the same as before.
    void updateChannelSet(const QVariant& channelIds);

signals:
    void queryingChanged();
    void activeChannelChanged();
    void segmentListUpdated();
    void allSegmentListUpdated();
    // A request in epoch seconds; the model does not move its own time when it emits this.
    void videoTimeChangedFromTimeline(qlonglong time);
    void currentVideoTimeChanged();
    void currentTimeTextChanged();
    void currentVideoTimeRelativePosChanged();
    void validCurrentTimeChanged();
    void currentTimeInDisplayRangeChanged();
    void startTimeChanged();
    void endTimeChanged();
    void durationChanged();
    void startPosChanged();
    void endPosChanged();
    void displayRangeChanged();
    void channelCountChanged();
    // These four are emitted while currentVideoTime still returns the time before the step, and at
    // most one of them for a step.
    void currentVideoTimeOverEndTime();
    void currentVideoTimeOverStartTime();
    void currentVideoTimeOverEndPos();
    void currentVideoTimeOverStartPos();
    void hasPrevActiveAlarmTimeChanged();
    void hasNextActiveAlarmTimeChanged();
    void activeStreamIdChanged();

protected:
    using Segments = QList<ZoltTimelineSegment*>;
    // Adds a record to a list, extending the last segment where it joins it.
    void appendSegment(Segments& list, const QRecordingInfo& record);
    // A k-way merge by start time of the channels' merged maps.
    void mergeChannelSegments(const std::vector<const QArdunChannel::SegmentMap*>& maps, int kind, bool spare,
                              Segments& out);
    // Leaves the signalling to the caller, which may clear several lists before the views are
    // told.
    void clearList(List which);
    bool serverOnline(const QString& channelID) const;
    bool tookOverAndSpareOnline(const QString& channelID) const;

private:
    QQmlListProperty<ZoltTimelineSegment> listProperty(List which)
    {
        // Wraps the list by address and copies nothing, so a read gives what the list holds at
        // that moment.
        return QQmlListProperty<ZoltTimelineSegment>(this, &m_lists[which]);
    }
    bool contains(List a, List b, const QDateTime& time) const;
    // Both searches write pos only when they return true, which lets the caller try a second list
    // with the same variable.
    bool findPrevAlarmStart(const Segments& list, int& pos) const;
    bool findNextAlarmStart(const Segments& list, int& pos) const;
    void setValidCurrentTime(bool valid);
    void setCurrentTimeText(const QString& text);
    QString timeFormat() const;

    // Turns null by itself if the service is destroyed first, which is why the methods test it
    // before use.
    QPointer<ZoltDataService> m_dataService;
    bool m_querying = false;
    QString m_activeChannelID;
    // Indexed by List; owns its segments, which are freed by clearList or at the start of a merge.
    Segments m_lists[ListCount];
    // Epoch seconds, with 0 for no time.
    qint64 m_currentVideoTime = 0;
    QString m_currentTimeText;
    // The last value signalled, kept so that updateRelativePos can tell whether anything changed.
    double m_relativePos = 0;
    bool m_validCurrentTime = false;
    bool m_inDisplayRange = false;
    qlonglong m_startTime = 0;
    qlonglong m_endTime = 0;
    int m_startPos = 0;
    int m_endPos = 0;
    // Kept sorted and free of duplicates by updateChannelSet.
    QStringList m_channelSet;
    // Results of the last checkHasActiveAlarmTime, held so that reading the properties does not
    // run the searches.
    bool m_hasPrevAlarm = false;
    bool m_hasNextAlarm = false;
    // 0 or less lets records of all streams into the active lists.
    int m_activeStreamId = 0;
};
