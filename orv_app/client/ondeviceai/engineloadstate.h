#pragma once

// The load state both live engine services share: the model folder's
// manifest, its verification off the GUI thread and the state and error the
// settings page shows. The service tears its engine down and starts it; this
// does the steps in between and their log lines under the service's tag.

#include "modelstore.h"

#include <QObject>
#include <QString>

class EngineLoadState : public QObject {
    Q_OBJECT
public:
    // The services' LoadState values.
    enum State { Idle = 0, Verifying = 1, Starting = 2, Ready = 3, Failed = 4 };

    // `tag` begins the log lines ("[AudioStt]"), `feature` names the feature
    // in the line of a disabled service ("STT").
    EngineLoadState(const char* tag, const char* feature, QObject* parent = nullptr);

    State state() const { return m_state; }
    QString error() const { return m_error; }
    QString modelDir() const { return m_modelDir; }
    const ModelManifest& manifest() const { return m_manifest; }

    // Forgets a verification under way, then, for an enabled service with a
    // model folder, reads its manifest and verifies it (Verifying), else
    // Idle, or Failed for an unusable manifest.
    void begin(bool enabled, const QString& modelDir);
    void invalidate() { m_job.invalidate(); }
    // The role paths of the manifest, or false after the warning and Failed
    // when one is missing.
    bool rolePaths(const QStringList& roles, QStringList* paths);
    void engineStarting() { set(Starting, {}); }
    void engineReady(bool ok);

signals:
    // State or error changed.
    void changed();
    // The newest verification passed.
    void verified();

private:
    void onFinished(const ModelVerifyResult& result);
    void set(State state, const QString& message);

    const char* m_tag;
    const char* m_feature;
    State m_state = Idle;
    QString m_error;
    QString m_modelDir;
    ModelManifest m_manifest;
    ModelVerifyJob m_job;
};
