/*
 * Holds one process-wide table of pictures and the mutex guarding it, both function-local statics
 * built at first use.
 */
#include "search/objectfinderpictures.h"

#include <QMutexLocker>

namespace objectfinder {

QMutex& pictureMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, QImage>& pictures()
{
    static QHash<QString, QImage> table;
    return table;
}

QImage picture(const QString& key)
{
    QMutexLocker lock(&pictureMutex());
    return pictures().value(key);
}

} // namespace objectfinder
