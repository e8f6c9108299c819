// The sound-effect worker's exit handling.
#include "sound/soundeffectengine.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

TEST(SoundEffectEngine, ExitStopsWorkerOnce)
{
    SoundEffectEngine& engine = SoundEffectEngine::instance();
    SoundEffectWorker* worker = engine.ensureWorker();
    ASSERT_NE(worker, nullptr);
    QString reason;
    QObject::connect(
        worker, &SoundEffectWorker::stopped, worker, [&](const QString& r) { reason = r; }, Qt::DirectConnection);
    engine.queueRequest();
    EXPECT_TRUE(engine.shutdownAtExit(1000));
    EXPECT_EQ(reason, QStringLiteral("exit")); // the queued stop ran before the thread ended
    EXPECT_EQ(engine.pendingRequests(), 0);
    EXPECT_TRUE(engine.isShutDown());
    EXPECT_EQ(engine.ensureWorker(), nullptr); // no new worker after exit
    EXPECT_TRUE(engine.shutdownAtExit(1000));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
