/*
 * Takes a model folder from configured to checked and publishes the progress as one state with one
 * error text. begin() reads the manifest and starts the verification job, whose result arrives in
 * onFinished(). After verified() the owner fetches its file paths with rolePaths(), announces the
 * start and reports the outcome through engineReady().
 */
#include "engineloadstate.h"

#include <QDebug>

EngineLoadState::EngineLoadState(const char* tag, const char* feature, QObject* parent)
    : QObject(parent), m_tag(tag), m_feature(feature)
{
    connect(&m_job, &ModelVerifyJob::finished, this, &EngineLoadState::onFinished);
}

void EngineLoadState::begin(bool enabled, const QString& modelDir)
{
    m_modelDir = modelDir;
    // Comes before the early returns, so that a job started for the previous folder cannot report
    // into the new state.
    m_job.invalidate();
    if (!enabled || modelDir.isEmpty()) {
        qInfo().noquote() << m_tag << "service disabled or no model dir;" << m_feature << "off";
        set(Idle, {});
        return;
    }
    m_manifest = ModelStore::loadManifestFromDir(modelDir);
    if (m_manifest.files.isEmpty()) {
        qWarning().noquote() << m_tag << "unusable manifest.json in" << modelDir << "; refusing to start";
        set(Failed, QStringLiteral("unusable manifest.json"));
        return;
    }
    qInfo().noquote() << m_tag << "verifying model off the GUI thread, dir:" << modelDir;
    set(Verifying, {});
    m_job.start(modelDir, m_manifest);
}

void EngineLoadState::onFinished(const ModelVerifyResult& result)
{
    if (!result.ok) {
        qWarning().noquote() << m_tag << "model verify FAILED:" << result.error << "dir:" << m_modelDir;
        set(Failed, result.error);
        return;
    }
    // The state is still Verifying here and stays so until the owner's next call moves it on.
    emit verified();
}

// On false, paths may still hold the roles found before the missing one, so go by the return
// value.
bool EngineLoadState::rolePaths(const QStringList& roles, QStringList* paths)
{
    paths->clear();
    for (const QString& role : roles) {
        const QString path = m_manifest.pathOf(role);
        if (path.isEmpty()) {
            qWarning().noquote() << m_tag
                                 << QStringLiteral("manifest is missing a required role (%1); refusing to start. dir:")
                                        .arg(roles.join(QLatin1Char('/')))
                                 << m_modelDir;
            set(Failed, QStringLiteral("manifest is missing a required role"));
            return false;
        }
        paths->append(path);
    }
    return true;
}

void EngineLoadState::engineReady(bool ok)
{
    if (ok)
        set(Ready, {});
    else
        set(Failed, QStringLiteral("engine failed to load the model"));
}

void EngineLoadState::set(State state, const QString& message)
{
    // Failed with a different text counts as a change and is signalled again.
    if (state == m_state && message == m_error)
        return;
    m_state = state;
    m_error = message;
    emit changed();
}
