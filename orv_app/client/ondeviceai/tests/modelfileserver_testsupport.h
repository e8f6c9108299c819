#pragma once
// A loopback HTTPS file server for the speech model manager's tests
// (model_file_server.py with the simulator's test authority) and helpers that
// publish artifacts on it: their files and a manifest in either form.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace modelfiletest {

inline QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The file server, one per test program.
class ModelServer {
public:
    ModelServer()
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(ORV_MODEL_FILE_SERVER), m_served.path(), m_state.path()});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        QByteArray line;
        while (!line.endsWith('\n') && m_process.waitForReadyRead(30000))
            line += m_process.readAllStandardOutput();
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 3 && words[0] == "READY") {
            m_port = words[1].toInt();
            m_caFile = QString::fromLocal8Bit(words[2]);
        }
    }
    ~ModelServer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool up() const { return m_port > 0; }
    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1/base").arg(m_port); }
    QString caFile() const { return m_caFile; }
    // A path below the base URL, on disk.
    QString served(const QString& relative) const { return m_served.filePath(QStringLiteral("base/") + relative); }

private:
    QTemporaryDir m_served;
    QTemporaryDir m_state;
    QProcess m_process;
    int m_port = 0;
    QString m_caFile;
};

inline ModelServer* g_server = nullptr;

struct Published {
    QString name;
    QByteArray data;
};

enum class Form { Object, Array };

// Writes an artifact's files and its manifest into the served folder; `edit`
// may change each entry (by its file name) before the manifest is written.
inline void publish(const QString& folder, const QList<Published>& files, Form form = Form::Object,
             const std::function<void(const QString&, QJsonObject&)>& edit = {},
             const QJsonObject& extra = QJsonObject{{"modelId", "m"}})
{
    QJsonObject byRole;
    QJsonArray list;
    for (const Published& f : files) {
        ASSERT_TRUE(writeFile(g_server->served(folder + "/" + f.name), f.data));
        QJsonObject entry{{"path", f.name}, {"size", double(f.data.size())}, {"sha256", QString(sha256Hex(f.data))}};
        if (edit)
            edit(f.name, entry);
        byRole.insert("role-" + f.name, entry);
        list.append(entry);
    }
    QJsonObject manifest = extra;
    manifest.insert("files", form == Form::Object ? QJsonValue(byRole) : QJsonValue(list));
    ASSERT_TRUE(writeFile(g_server->served(folder + "/manifest.json"), QJsonDocument(manifest).toJson()));
}

// Trusts the server's authority for the process's TLS default.
inline void trustServer(const ModelServer& server)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(server.caFile()));
    QSslConfiguration::setDefaultConfiguration(tls);
}

} // namespace modelfiletest
