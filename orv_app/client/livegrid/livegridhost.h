#pragma once
// What the live grid needs of the session: channel and view look-ups, view
// creation and storage, the user settings that steer placement and stream
// choice, and the audit log. The default host reads the data service and the
// settings by member name, so the grid keeps building while those grow; tests
// install their own host or register views with the default one.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class QArdunChannel;
class QArdunView;

class LiveGridHost {
public:
    virtual ~LiveGridHost() = default;

    // The installed host, or the default one; never null. GUI thread.
    static LiveGridHost* instance();
    // Installs `host` (not owned); null goes back to the default host.
    static void install(LiveGridHost* host);

    virtual QArdunChannel* channel(const QString& channelId) const;
    virtual QArdunView* view(const QString& viewId) const;
    // A new local view; its id, empty when the session cannot make one.
    virtual QString addEmptyView(const QString& name, const QString& parentId);
    // Stores the view on the server.
    virtual void saveView(const QString& viewId);

    // A user setting by name; `fallback` when the settings do not have it.
    virtual QVariant setting(const char* name, const QVariant& fallback) const;
    // Stores a user setting by name (ignored when the settings lack it).
    virtual void setSetting(const char* name, const QVariant& value);

    virtual bool isFederate() const;
    virtual QString username() const;
    virtual bool supportUserActionLog() const;
    virtual QObject* userActionLog() const;
    // The user-action log when the session keeps one (it supports the log
    // and has the object); null otherwise.
    QObject* keptUserActionLog() const;
    // One entry in `log` under its numeric action id; a log that takes none
    // is reported.
    static void recordUserAction(QObject* log, int action, const QStringList& args, const QString& resource);

    // Views the session does not list (yet): the default host finds them by
    // id after the data service. Not owned; a deleted view drops out.
    void registerView(QArdunView* view);
    void unregisterView(const QString& viewId);

private:
    QHash<QString, QPointer<QArdunView>> m_views;
};
