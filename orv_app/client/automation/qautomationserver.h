#pragma once
// Local automation endpoint: result records, the GUI-thread hand-off and the
// method permission check. The transport and dispatcher come later; start-up
// only needs the stop rule.

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QThread;
class QAutomationRightsSource;

class QAutomationServer : public QObject {
    Q_OBJECT
public:
    // An error as handlers and checks report it.
    struct ErrorPayload {
        QString code;
        QString message;
        int httpStatus = 500;
        QJsonObject toJson() const;
    };

    // Outcome of one job handed to the GUI thread.
    struct DispatchOutcome {
        enum State { Done = 0, NoGuiThread = 1, TimedOut = 2, Failed = 3 };
        int state = NoGuiThread;
        QJsonObject result;
        QString code;
        QString message;
        int httpStatus = 500;
    };

    enum RequiredRight {
        RightNone = 0,
        RightChannelVideo = 1,
        RightChannelPlayback = 2,
        RightChannelPtz = 3,
        RightChannelExport = 4,
        RightChannelBookmark = 5,
        RightViewVisible = 6,
        RightEmapVisible = 7,
        RightLogManagement = 8,
        RightChannelManagement = 9,
        RightAdmin = 10,
    };

    struct MethodPermission {
        RequiredRight requiredRight = RightNone;
        QStringList idParamNames;
        bool useActiveTile = false;
    };

    explicit QAutomationServer(QObject* parent = nullptr);
    ~QAutomationServer() override;

    // The request dispatcher is not built yet: always false ("not built").
    bool start();
    // Stops listening. Every request from now on, and every one still pending,
    // is answered with error -32603 "Server shutting down" (status 503).
    void stop();
    bool isStopped() const { return m_stopped; }

    // The JSON-RPC answer to a request with `id`, and its HTTP-like status.
    QJsonObject answer(const QJsonValue& id, int* status) const;

    // An object holding "httpStatus", "code" and "message" (types unchecked).
    static bool isErrorObject(const QJsonObject& object);
    // Runs `job` on the GUI thread, waiting at most `waitMs` when called from
    // another thread. A job that runs after its caller gave up still runs to
    // the end; its outcome is dropped. Returns `outcome` filled.
    DispatchOutcome& dispatchOnGuiThread(DispatchOutcome& outcome, std::function<QJsonObject()> job, int waitMs) const;
    static QJsonObject outcomeToJson(const DispatchOutcome& outcome);
    static QJsonObject marshalError(int state);

    // Permission table lookup; safe from any thread.
    static MethodPermission methodPermission(const QString& method, const QJsonObject& params);
    static QString requiredRightName(int right);
    // Whether the signed-in account may run `method` with `params`; on false
    // `error` holds the refusal.
    bool evaluateMethodPermission(const QString& method, const QJsonObject& params, ErrorPayload& error) const;

    // Where the rights, cameras, views, e-maps and grid tiles are read; owned
    // by the caller, read only on the GUI thread. None: checks answer NOT_READY.
    void setRightsSource(QAutomationRightsSource* source);

    QThread* guiThread() const { return m_guiThread; }

private:
    bool m_stopped = false;
    QThread* m_guiThread = nullptr;
    // Runs handed-off jobs on the GUI thread; null without an application.
    QObject* m_guiRunner = nullptr;
    // Shared with queued permission checks so a late check never reads a freed
    // source pointer holder.
    std::shared_ptr<QAutomationRightsSource*> m_rightsSource;
};
