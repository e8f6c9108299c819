#include "sealverify.h"

#include "enginelibrary.h"

#include <zplayer/watermarkinterfaces.h>
#include <zplayer/zplayer_ids.h>

#include <QDebug>
#include <QMetaObject>

namespace {

constexpr ZRESULT kOpenFileFailed = static_cast<ZRESULT>(0xD1040001u);

} // namespace

sealverify::sealverify(QObject* parent) : QObject(parent)
{
    // One file after another: the results arrive in list order.
    m_pool.setMaxThreadCount(1);
}

sealverify::~sealverify()
{
    m_cancelled->store(true);
    m_pool.waitForDone();
}

bool sealverify::proof(const QString& userName)
{
    void* out = nullptr;
    ZRESULT r = svengine::createEngineObject(zplayer::CLSID_WatermarkToolkit, zplayer::IID_IQWatermarkToolkit, &out);
    auto* toolkit = static_cast<zplayer::IQWatermarkToolkit*>(out);
    if (r >= 0 && toolkit) {
        // The full check: every record must match its frame and place. The
        // presence check (CheckFile) would pass a file with altered frames.
        r = toolkit->VerifyFile(userName.toUtf8().constData());
        toolkit->Release();
    } else if (r >= 0) {
        r = static_cast<ZRESULT>(0xD1000005u);
    }
    if (r < 0) {
        qDebug() << "Video " << userName << " is NOT watermark. Error code ="
                 << QString::number(static_cast<uint32_t>(r), 16);
        if (r == kOpenFileFailed)
            qDebug() << "Open file fail.";
        return false;
    }
    qDebug() << "Video " << userName << " is watermark.";
    return true;
}

void sealverify::proofAsync(const QStringList& paths)
{
    // The destructor waits for this task, so `this` outlives it; results
    // posted but not yet delivered go with the object.
    m_pool.start([this, paths, cancelled = m_cancelled] {
        for (const QString& path : paths) {
            if (cancelled->load())
                return;
            const bool passed = proof(path);
            QMetaObject::invokeMethod(
                this, [this, path, passed] { emit proofFinished(path, passed); }, Qt::QueuedConnection);
        }
    });
}

QString sealverify::toLocalFile(const QUrl& url) const
{
    return url.toLocalFile();
}
