// docs.index, docs.guide and docs.method over the contract catalogue; each
// documents only the methods this instance dispatches (and the handshake).
#include "automation/qautomationcatalogue.h"
#include "automation/qautomationserver.h"

void QAutomationServer::registerDocsHandlers()
{
    // The table's keys when the call runs: the client's methods, installed
    // after construction, are documented once they are there.
    auto dispatched = [this] {
        const QStringList names = m_handlers.keys();
        return QSet<QString>(names.begin(), names.end());
    };
    m_handlers.insert(QStringLiteral("docs.index"), [this, dispatched](const QString&, const QJsonObject&) {
        return buildDocsIndex(dispatched(), m_docsVersion);
    });
    m_handlers.insert(QStringLiteral("docs.guide"),
                      [this](const QString&, const QJsonObject&) { return buildDocsGuide(m_docsVersion); });
    m_handlers.insert(QStringLiteral("docs.method"), [dispatched](const QString&, const QJsonObject& params) {
        QJsonObject data;
        ErrorPayload error{QString(), QString(), 500};
        if (!buildDocsMethod(dispatched(), params, data, error))
            return error.toJson();
        return QJsonObject{{"ok", true}, {"code", "DOCS_OK"}, {"data", data}};
    });
}
