/*
 * Carries two engine-related calls over to GlobalData: the HEVC check at start-up and the release
 * of players at shutdown. The second also blocks its caller until the players have stopped or the
 * time limit is reached.
 */
#include "startup/enginecalls.h"

#include "appstate/globaldata.h"

#include <zplayer/mediaservice.h>
#include <zplayer/propertystore.h>

#include "videoplayer/zoltplayerwencodec.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

void checkIsHEVCInstalled(zplayer::IQMediaService* service)
{
    GlobalData* gd = GlobalData::instance();
    // A null service leaves the one already in GlobalData in place.
    if (service && service != gd->mediaService())
        gd->setMediaService(service);
    gd->checkIsHEVCInstalled();
}

void checkPlayersReleased(int waitMs)
{
    GlobalData::instance()->checkPlayersReleased();
    // Releasing schedules each engine player's stop on the thread pool; the
    // media service may go only once those stops are through.
    QElapsedTimer waited;
    waited.start();
    int left = ZoltPlayerWenCodec::liveEnginePlayers();
    if (left == 0)
        return;
    qDebug() << "waiting for" << left << "engine players to stop";
    // The count is read again every 10 ms, so a value above 0 after the loop means waitMs ran out;
    // the function then warns and returns.
    while ((left = ZoltPlayerWenCodec::liveEnginePlayers()) > 0 && waited.elapsed() < waitMs)
        QThread::msleep(10);
    if (left > 0)
        qWarning() << left << "engine players still running after" << waited.elapsed() << "ms";
    else
        qDebug() << "engine players stopped after" << waited.elapsed() << "ms";
}
