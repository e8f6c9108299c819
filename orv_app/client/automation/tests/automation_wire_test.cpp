// The endpoint against Python websockets peers: the 17th connection's close
// code, a browser's Origin, and a peer of another OS user.
#include "automation/qautomationserver.h"
#include "automation_peer.h"

#include "childprocess.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Runs the Python peer (optionally under `wrapper`) while the server serves.
// Started with fork and exec (ChildProcess), which the thread checker follows.
QJsonObject runPeer(quint16 port, const QString& mode, const QStringList& wrapper = {},
                    const QString& peer = QStringLiteral(ORV_TEST_WIRE_PEER))
{
    QStringList command = wrapper;
    command << QStringLiteral(ORV_TEST_PYTHON3) << peer << mode << QString::number(port);
    QTemporaryDir dir;
    const QString outFile = dir.filePath(QStringLiteral("out")), errFile = dir.filePath(QStringLiteral("err"));
    orvtest::ChildProcess process;
    const QString program = command.takeFirst();
    if (!process.start(program, command, QProcessEnvironment::systemEnvironment(), outFile, false, errFile))
        return {{"error", "not started"}};
    AutomationPeer::waitFor([&] { return !process.running(); }, 40000);
    if (process.running()) {
        process.kill();
        process.waitForFinished(5000);
        return {{"error", "timed out"}};
    }
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray out = read(outFile);
    const QJsonObject result = QJsonDocument::fromJson(out).object();
    return result.isEmpty() ? QJsonObject{{"error", QString::fromUtf8(out + read(errFile))}} : result;
}
} // namespace

TEST(AutomationWire, SeventeenthConnectionGets1013)
{
    QAutomationServer server;
    ASSERT_TRUE(server.start());
    const QJsonObject result = runPeer(server.port(), "crowd");
    EXPECT_EQ(result.value("code").toInt(), 1013) << QJsonDocument(result).toJson().constData();
    EXPECT_EQ(result.value("reason").toString(), QStringLiteral("Too many connections"));
}

TEST(AutomationWire, OriginIsRefusedWith1008)
{
    QAutomationServer server;
    ASSERT_TRUE(server.start());
    const QJsonObject result = runPeer(server.port(), "origin");
    EXPECT_EQ(result.value("code").toInt(), 1008) << QJsonDocument(result).toJson().constData();
    EXPECT_EQ(runPeer(server.port(), "plain").value("status").toString(), QStringLiteral("ok"));
}

TEST(AutomationWire, AnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs another user: runs as root, to start its peer as nobody";
    // The checkout may sit where nobody cannot read it (root's home, 0700):
    // the peer runs from a copy in a folder of its own that every user reads.
    QTemporaryDir readable;
    ASSERT_TRUE(readable.isValid());
    const QString peer = readable.filePath(QStringLiteral("automation_wire_peer.py"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_TEST_WIRE_PEER), peer));
    const auto everyoneReads = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                               QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(peer, everyoneReads));
    ASSERT_TRUE(QFile::setPermissions(readable.path(), everyoneReads | QFileDevice::ExeOwner |
                                                           QFileDevice::ExeGroup | QFileDevice::ExeOther));
    QAutomationServer server;
    ASSERT_TRUE(server.start());
    const QJsonObject result = runPeer(server.port(), "plain",
                                       {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"}, peer);
    EXPECT_EQ(result.value("code").toInt(), 1008) << QJsonDocument(result).toJson().constData();
    EXPECT_EQ(result.value("reason").toString(), QStringLiteral("Connections of other users rejected"));
}
