/*
 * Builds one session lock per process, ignoring the id on later calls.
 */
#include "startup/zoltlockfile.h"

#include "appstate/globaldata.h"

ZoltLockFile* ZoltLockFile::instance(const QString& sessionId)
{
    static ZoltLockFile lock(sessionId, GlobalData::instance()->dataDirPath());
    return &lock;
}
