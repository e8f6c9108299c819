#pragma once
// The object finder's pictures by key ("<a>/<b>"), shared with the image
// provider's image threads. Take pictureMutex() around every use of
// pictures().

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

namespace objectfinder {

QMutex& pictureMutex();
QHash<QString, QImage>& pictures();
// A copy of the picture under `key`, taken under the mutex; null when none.
QImage picture(const QString& key);

} // namespace objectfinder
