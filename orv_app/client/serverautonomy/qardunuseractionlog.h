#pragma once
// The client side of the servers' audit trail: QML and the live grid report
// an operator action, the object posts one entry through the session box on
// the thread pool. Opening the same resource again within an hour is not
// posted again; once an hour the UI is asked to report what is still open.
//
// A pair (id, resource) counts as posted from the moment its post starts;
// when there is no session box or the post fails it is forgotten again, so
// the next report of it is posted.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace ArdunAgentData {
struct UserActionLog;
}

class QArdunUserActionLog : public QObject {
    Q_OBJECT
public:
    enum UserActionLog {
        ExportVideo = 0x40030001,
        SnapshotDownload = 0x40030002,
        OpenEmap = 0x40030003,
        OpenView = 0x40030004,
        OpenLive = 0x40030005,
        OpenPlayback = 0x40030006,
        CenterExportVideo = 0x40030007,
        CenterSnapshotDownload = 0x40030008,
        CenterOpenLive = 0x40030009,
        CenterOpenPlayback = 0x4003000A,
        CreateExportByServerTask = 0x4003000B,
        CancelExportByServerTask = 0x4003000C,
        ClearExportByServerTask = 0x4003000D,
        DismissDiskAlert = 0x4003000E,
        CenterOpenEmap = 0x6F010001,
        CenterOpenView = 0x6F010002,
    };
    Q_ENUM(UserActionLog)

    static constexpr qint64 RepeatWindowMs = 3600 * 1000;

    // Posts one entry; its result (0 success) is reported back on the
    // object's thread. Empty: no session box.
    using Poster = std::function<void(std::shared_ptr<ArdunAgentData::UserActionLog> entry,
                                      std::function<void(uint32_t result)> done)>;

    explicit QArdunUserActionLog(QObject* parent = nullptr);

    Q_INVOKABLE void addUserActionLog(int logID, QStringList arguments, QString resourceID);
    // Whether an id is posted every time (exports, downloads, task and
    // alert actions) rather than once per hour per resource.
    static bool isAlwaysPosted(int logID);

    QTimer* recheckTimer() { return &m_recheckTimer; }
    // Logout: the timer stops and every pair is forgotten.
    void reset();
    // Tests: the monotonic clock (ms) and the way entries are posted.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    // An empty poster stands for a session without box.
    void setPoster(Poster poster)
    {
        m_poster = std::move(poster);
        m_posterSet = true;
    }

signals:
    void recheckAllUserAction();

private:
    Poster defaultPoster() const;

    QTimer m_recheckTimer;
    QHash<int, QHash<QString, qint64>> m_sent;
    std::function<qint64()> m_clock;
    Poster m_poster;
    bool m_posterSet = false;
};
