/*
 * Takes a file dragged over a Qt Quick item and gives listeners the path of a cached copy.
 * Entering checks the file count and suffix and raises the hover flag; leaving or dropping lowers
 * it. A drop repeats the checks on its own data, copies the file and emits dropFile only when the
 * copy succeeded.
 */
#include "zoltdropfilearea.h"

#include "appstate/globaldata.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>

ZoltDropFileArea::ZoltDropFileArea(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemAcceptsDrops, true);
}

void ZoltDropFileArea::setSubFileNameList(const QStringList& list)
{
    if (list == m_subFileNameList)
        return;
    m_subFileNameList = list;
    for (const QString& entry : list)
        qDebug().noquote() << "setSubFileNameList:" << entry;
    emit subFileNameListChanged();
}

void ZoltDropFileArea::setDraging(bool on)
{
    if (m_draging == on)
        return;
    m_draging = on;
    emit dragingChanged();
}

// The suffix is what follows the last dot, in lower case, so list entries must be lower case
// without the dot: Photo.JPG looks up jpg. A URL that isn't a local file gives an empty path and
// can't match.
QUrl ZoltDropFileArea::firstMatch(const QList<QUrl>& urls) const
{
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        const int dot = int(path.lastIndexOf(QLatin1Char('.')));
        if (dot >= 0 && m_subFileNameList.contains(path.mid(dot + 1).toLower()))
            return url;
    }
    return {};
}

void ZoltDropFileArea::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasUrls() || data->urls().size() > m_maxFileCount)
        return;
    // With no list at all the drag may come in, but no drop will match.
    if (m_subFileNameList.isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    if (firstMatch(data->urls()).isEmpty())
        return;
    setDraging(true);
    event->acceptProposedAction();
}

void ZoltDropFileArea::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void ZoltDropFileArea::dragLeaveEvent(QDragLeaveEvent*)
{
    setDraging(false);
}

void ZoltDropFileArea::dropEvent(QDropEvent* event)
{
    // A drop ends the drag without a leave event, so the flag is cleared here, ahead of the early
    // returns.
    setDraging(false);
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasUrls() || data->urls().size() > m_maxFileCount)
        return;
    const QUrl url = firstMatch(data->urls());
    if (url.isEmpty())
        return;
    const QString source = url.toLocalFile();
    const QString dest =
        QStringLiteral("%1/%2").arg(GlobalData::instance()->cacheDirPath(), QFileInfo(source).fileName());
    // QFile::copy doesn't overwrite, so an older copy of the same name has to go first.
    if (QFile::exists(dest))
        QFile::remove(dest);
    if (!QFile::copy(source, dest)) {
        qDebug().noquote() << "dropEvent can't copy file to cache. file:" << source;
        return;
    }
    emit dropFile(dest);
}
