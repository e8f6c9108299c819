/*
 * Holds the latest decoded frame of one video item and brings it on screen through Qt Quick's
 * scene graph. Frames enter through uploadSample, which stores them under m_frameMutex, sets
 * m_framePending and raises a notice; the notice ends in update(), and updatePaintNode then takes
 * the held frame, either as a converted QImage in an image node or as a sample handed to a
 * ZoltTexture. A surface can also mirror another one: it copies the source's sizes and shows the
 * source's picture. Changes of settings run into calcDstRect for the geometry, redrawTexture for
 * the held frame, and publishDisplayScale for the values displayPictureSize reads. Fields shared
 * between threads are atomic or guarded by a mutex, and work for another thread is posted or
 * scheduled as a render job.
 */
#include "videoplayer/zoltvideosurface.h"

#include "videoplayer/fisheyedewarpsource.h"
#include "videoplayer/starttrace.h"
#include "videoplayer/threadhandoff.h"
#include "videoplayer/zolttexture.h"

#include "appstate/globaldata.h"
#include "settings/zoltsetting.h"

#include <zplayer/sampleinterfaces.h>

#include <QDebug>
#include <QMetaEnum>
#include <QEventLoop>
#include <QPainter>
#include <QRunnable>
#include <QSGSimpleTextureNode>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

using zplayer::IQMediaSample;

namespace {

// Frame kinds the surface draws (the media type of a decoded sample).
constexpr int kSurfaceKindBgr24 = 1;
constexpr int kSurfaceKindBgr32 = 2;
constexpr int kSurfaceKindYuv420p = 3;
// The four kinds here are the ones convertToImage can turn into a QImage; the reduced picture
// given to uploadSample is accepted in the two BGR kinds alone.
constexpr int kKindNv12 = 5;

// One rule for every colour conversion: BT.709 for space 1, else BT.601; full
// range for range 2, else studio range.
int colourSpaceOf(IQMediaSample* sample)
{
    // A nonzero result from GetValue counts as no value, so a sample that carries no colour space
    // is converted as BT.601.
    int32_t space = 0;
    if (sample->GetValue(zplayer::SAMPLE_VALUE_COLOR_SPACE, &space, sizeof space) != 0)
        space = 0;
    return space == 1 ? SWS_CS_ITU709 : SWS_CS_ITU601;
}

bool fullRangeOf(IQMediaSample* sample)
{
    // As with the colour space, a sample without a range falls back to 0, which means studio
    // range.
    int32_t range = 0;
    if (sample->GetValue(zplayer::SAMPLE_VALUE_COLOR_RANGE, &range, sizeof range) != 0)
        range = 0;
    return range == 2;
}

} // namespace

namespace {

// Work for the render thread on a texture the surface no longer reaches:
// reset or delete it if it still exists. A job that never runs (the window
// went first) still deletes the texture with itself.
class TextureJob : public QRunnable {
public:
    enum Kind { Reset, Delete };
    TextureJob(ZoltTexture* texture, Kind kind) : m_texture(texture), m_kind(kind) {}
    ~TextureJob() override
    {
        // After run() has deleted the texture the QPointer is null and this second delete does
        // nothing; for a job dropped without running, this is the delete that counts.
        if (m_kind == Delete)
            delete m_texture.data();
    }
    void run() override
    {
        // The texture may have gone between scheduling and running, for example when
        // updatePaintNode deleted it because the content was hidden.
        if (!m_texture)
            return;
        if (m_kind == Delete) {
            delete m_texture.data();
            return;
        }
        m_texture->resetFrame();
        m_texture->clearFirstFrameEmitted();
    }

private:
    QPointer<ZoltTexture> m_texture;
    Kind m_kind;
};

} // namespace

ZoltVideoSurface::ZoltVideoSurface(QQuickItem* parent)
    : QQuickItem(parent), m_gate(std::make_shared<SurfaceGate>()), m_camera(std::make_shared<Camera360Link>()),
      m_softwareRendering(GlobalData::instance()->usingSWRender())
{
    // This starts as the software-rendering choice but can still turn true later: updatePaintNode
    // sets it when the window turns out not to run on OpenGL. It never goes back to false.
    m_convertOnArrival = m_softwareRendering;
    // The gate is shared, so it can outlive the surface; the destructor clears this pointer under
    // the gate's mutex.
    m_gate->surface = this;
    setFlag(ItemHasContents, true);
    connect(this, &ZoltVideoSurface::imageUpdated, this, &ZoltVideoSurface::onImageUpdated);
    connect(this, &ZoltVideoSurface::cropEnabledChanged, this, &QQuickItem::update);
    connect(this, &ZoltVideoSurface::cropRectChanged, this, &QQuickItem::update);
    // imageChanged fans out: it raises hasVideoChanged, which raises framePresentedChanged, and it
    // also repaints and queues a new target rectangle. Emitting it is therefore enough after a
    // change of size or kind, while imageUpdated only repaints.
    connect(this, &ZoltVideoSurface::imageChanged, this, &ZoltVideoSurface::hasVideoChanged);
    connect(this, &ZoltVideoSurface::imageChanged, this, &ZoltVideoSurface::onImageUpdated);
    connect(this, &ZoltVideoSurface::hasVideoChanged, this, &ZoltVideoSurface::framePresentedChanged);
    connect(this, &ZoltVideoSurface::contentVisibleChanged, this, &ZoltVideoSurface::framePresentedChanged);
    for (auto signal : {&ZoltVideoSurface::imageChanged, &ZoltVideoSurface::fillModeChanged,
                        &ZoltVideoSurface::ratioChanged, &ZoltVideoSurface::cropRectChanged})
        connect(this, signal, this, &ZoltVideoSurface::calcDstRect);
    connect(this, &QQuickItem::widthChanged, this, &ZoltVideoSurface::calcDstRect);
    connect(this, &QQuickItem::heightChanged, this, &ZoltVideoSurface::calcDstRect);
    // The mouse signals also reach the texture, which moves its camera (see createTexture). The
    // redraw here is needed so that the held frame is drawn through the moved camera without
    // waiting for a new one.
    connect(this, &ZoltVideoSurface::mouseMoved, this, &ZoltVideoSurface::redrawTexture);
    connect(this, &ZoltVideoSurface::mouseZoomed, this, &ZoltVideoSurface::redrawTexture);
    connect(this, &ZoltVideoSurface::dewarpTypeChanged, this, &ZoltVideoSurface::calcDstRect);
    connect(this, &ZoltVideoSurface::dewarpTypeChanged, this, &ZoltVideoSurface::redrawTexture);
    // The texture reports each change of its camera: the property follows.
    connect(this, &ZoltVideoSurface::yawChanged, this, &ZoltVideoSurface::cameraParams360Changed);
    connect(this, &ZoltVideoSurface::zoomChanged, this, &ZoltVideoSurface::cameraParams360Changed);
    // What the decoder thread reads to hand the picture at the size it is shown at.
    for (auto signal : {&ZoltVideoSurface::downScaleChanged, &ZoltVideoSurface::outputSizeChanged,
                        &ZoltVideoSurface::fillModeChanged, &ZoltVideoSurface::ratioChanged,
                        &ZoltVideoSurface::cropEnabledChanged, &ZoltVideoSurface::dewarpTypeChanged,
                        &ZoltVideoSurface::contentVisibleChanged})
        connect(this, signal, this, &ZoltVideoSurface::publishDisplayScale);
    connect(this, &QQuickItem::windowChanged, this, &ZoltVideoSurface::publishDisplayScale);
    // Publishes once now, so that displayPictureSize has this surface's values before any setting
    // changes.
    publishDisplayScale();
}

bool ZoltVideoSurface::reducedPictureAllowed() const
{
    // Zoom crops the whole picture, a dewarp or 360 view projects it, a
    // mirror crops it in its own pixels, the software scene graph converts
    // it on arrival: each of them needs all of it.
    return m_downScale >= 2 && !m_cropEnabled && m_dewarpType == NoDewarp && !m_dewarper && m_mirrorCount == 0 &&
        !m_sharedSource && !m_convertOnArrival.load();
}

// Takes a snapshot of the GUI-side settings, so that displayPictureSize can work from another
// thread without touching those fields. Whatever reducedPictureAllowed depends on must lead to a
// call of this method when it changes.
void ZoltVideoSurface::publishDisplayScale()
{
    DisplayScale scale;
    // A scale of 1 makes scaledPictureSize answer an empty size, which stands for the whole
    // picture.
    scale.downScale = reducedPictureAllowed() ? m_downScale : 1;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The output size is in item units and the picture is wanted in device pixels: 640x368 at a
    // ratio of 1.5 becomes 960x552. Rounding up avoids a picture slightly smaller than its place
    // on screen.
    scale.output = QSize(int(std::ceil(m_outputSize.width() * dpr)), int(std::ceil(m_outputSize.height() * dpr)));
    scale.mode = m_fillMode;
    scale.ratio = m_ratio;
    {
        std::lock_guard lock(m_displayScaleMutex);
        m_displayScale = scale;
    }
    // The held frame is drawn whole, or reduced again, from the next paint.
    if (std::exchange(m_reducedAllowed, scale.downScale >= 2) != (scale.downScale >= 2))
        update();
}

// Works out the size a picture is shown at, or an empty size when reducing brings nothing.
// Example: a 1920x1080 picture, an output of 640x368, KeepAspectRatio and ratio 1 give an aspect
// of 1.78 against 1.74 for the output, so the width stays 640, the height becomes 360, and the
// answer is 640x360.
QSize ZoltVideoSurface::scaledPictureSize(const QSize& picture, const QSize& output, int downScale, FillMode mode,
                                          double ratio)
{
    if (downScale < 2 || picture.isEmpty() || output.isEmpty())
        return {};
    double w = output.width();
    double h = output.height();
    if (mode != Stretch) {
        // A picture larger than the output falls through to the fitting below, just as
        // doCalcDstRect fits it instead of centring it.
        if (mode == OriginalSize && picture.width() <= output.width() && picture.height() <= output.height())
            return {}; // shown at its own size
        // The picture rectangle inside the output: the picture's aspect.
        const double aspect = (std::isfinite(ratio) && ratio > 0 ? ratio : 1.0) * picture.width() / picture.height();
        // A picture narrower than the output keeps the full height and loses width; a wider one
        // keeps the width and loses height.
        if (aspect <= w / h)
            w = aspect * h;
        else
            h = w / aspect;
    }
    // Even sides, never larger than the picture.
    const int sw = std::min(picture.width(), std::max(2, int(std::ceil(w / 2)) * 2));
    // Rounding up to an even number turns 361 into 362. The outer minimum wins over it, so a
    // picture with an odd side can still give that odd side back.
    const int sh = std::min(picture.height(), std::max(2, int(std::ceil(h / 2)) * 2));
    // The whole picture is kept only if neither side shrinks; with one side smaller, the reduced
    // size is still returned.
    if (sw >= picture.width() && sh >= picture.height())
        return {};
    return {sw, sh};
}

namespace {
// One switch for all surfaces, atomic because displayPictureSize may read it on a different thread
// from the one that sets it.
std::atomic<bool> g_reducedPictures{true};
}

void ZoltVideoSurface::setReducedPicturesEnabled(bool enabled)
{
    // This takes effect on later calls of displayPictureSize. No surface is repainted, and a
    // reduced picture already held stays in use until its frame is replaced.
    g_reducedPictures = enabled;
}

// An empty result means that the caller should hand over the whole picture. The settings are
// copied under their own mutex and the arithmetic runs outside it, so publishDisplayScale is held
// up only for the copy.
QSize ZoltVideoSurface::displayPictureSize(const QSize& picture) const
{
    if (!g_reducedPictures.load())
        return {};
    DisplayScale scale;
    {
        std::lock_guard lock(m_displayScaleMutex);
        scale = m_displayScale;
    }
    return scaledPictureSize(picture, scale.output, scale.downScale, scale.mode, scale.ratio);
}

QSize ZoltVideoSurface::heldDisplaySize() const
{
    QMutexLocker lock(&m_frameMutex);
    // m_displaySize keeps its old value when the reduced picture is released, so the pointer
    // decides whether the size still means anything.
    return m_displaySample ? m_displaySize : QSize();
}

int ZoltVideoSurface::heldDisplayKind() const
{
    QMutexLocker lock(&m_frameMutex);
    // As with the size, a stale kind is hidden behind the pointer; 0 says that no reduced picture
    // is held.
    return m_displaySample ? m_displayKind : 0;
}

// Moves this surface's single count from the old source to the new one; null just takes it away. A
// source counted by at least one mirror may not use reduced pictures, so both sides publish their
// display scale again after their count changes.
void ZoltVideoSurface::countAsMirrorOf(ZoltVideoSurface* source)
{
    if (m_countedSource == source)
        return;
    if (m_countedSource) {
        --m_countedSource->m_mirrorCount;
        // When its last mirror leaves, the old source may return to reduced pictures.
        m_countedSource->publishDisplayScale();
    }
    m_countedSource = source;
    if (source) {
        ++source->m_mirrorCount;
        source->publishDisplayScale();
        // Its reduced picture is not drawn from now on.
        source->redrawTexture();
    }
}

void ZoltVideoSurface::setDewarpType(DewarpType type)
{
    if (type == m_dewarpType)
        return;
    m_dewarpType = type;
    // The request is dropped before the signal goes out, so a view that a listener sets in answer
    // to dewarpTypeChanged survives.
    if (type == NoDewarp)
        forgetCameraRequest();
    emit dewarpTypeChanged();
    // A held hardware frame is let go here instead of being drawn again in the new projection; the
    // picture returns with the next frame.
    if (m_isHwDecode.load())
        releaseMediaSample();
}

// Returns the view the renderer really shows, which can differ from the one asked for. Without a
// texture or a 360 renderer the answer is the default view: yaw 0, pitch 0, field of view 90.
QVector3D ZoltVideoSurface::cameraParams360() const
{
    // m_texture belongs to the render thread's sync, so the atomic flag that follows it is asked
    // instead of the pointer.
    if (!m_hasTexture.load())
        return {0.0f, 0.0f, 90.0f};
    std::lock_guard lock(m_camera->mutex);
    if (!m_camera->hasRenderer)
        return {0.0f, 0.0f, 90.0f};
    return {m_camera->shown[0], m_camera->shown[1], m_camera->shown[2]};
}

bool ZoltVideoSurface::has360Renderer() const
{
    if (!m_hasTexture.load())
        return false;
    std::lock_guard lock(m_camera->mutex);
    return m_camera->hasRenderer;
}

// False has two meanings. Without a texture the view is discarded; with a texture but no 360
// renderer it is stored and passed on at the next sync, where a later renderer can take it.
bool ZoltVideoSurface::setCameraParams360(QVector3D params)
{
    if (!m_hasTexture.load())
        return false;
    bool hasRenderer = false;
    {
        std::lock_guard lock(m_camera->mutex);
        m_camera->stored = true;
        m_camera->requested = true;
        m_camera->request = {params.x(), params.y(), params.z()};
        hasRenderer = m_camera->hasRenderer;
    }
    if (!hasRenderer)
        return false;
    // This must come after the lock is released: a slot that reads cameraParams360 locks the same
    // non-recursive mutex. Such a read still gives the old view, since the shown one changes at
    // the next sync; the texture's yaw and zoom signals then raise this signal again.
    emit cameraParams360Changed();
    // The held frame is drawn again through the new view.
    redrawTexture();
    return true;
}

// Called from updateTextureNode during the sync. It hands a request over once by clearing
// `requested`, while `stored` stays set so that createTexture can offer the same view to a
// replacement texture.
void ZoltVideoSurface::passCameraRequest()
{
    std::array<float, 3> view{};
    {
        std::lock_guard lock(m_camera->mutex);
        if (!m_camera->requested)
            return;
        // The view is copied out and the lock released before setCustomView, because the texture
        // publishes its camera through this same link and its mutex cannot be locked twice by one
        // thread.
        m_camera->requested = false;
        view = m_camera->request;
    }
    // Publishes the renderer's view (its own limits applied) and reports it.
    m_texture->setCustomView(view[0], view[1], view[2]);
}

// Both flags must go: with `stored` left set, the next createTexture would raise the old request
// again.
void ZoltVideoSurface::forgetCameraRequest()
{
    std::lock_guard lock(m_camera->mutex);
    m_camera->stored = false;
    m_camera->requested = false;
}

void ZoltVideoSurface::setProjectionFlags(quint32 flags)
{
    // The atomic exchange lets a caller on another thread repeat the same flags with each frame at
    // almost no cost; work follows only when the value changes.
    if (m_projectionFlags.exchange(flags) == flags)
        return;
    // The flags are captured by value, so each posted call tells the distortion of its own change.
    // 0x10000 gives DualODistortion and 0x20000 EquirectangularDistortion; with both bits set the
    // first test wins.
    const auto apply = [this, flags] {
        const DistortionType distortion = (flags & 0x10000) ? DualODistortion
                                          : (flags & 0x20000) ? EquirectangularDistortion
                                                              : NoDistortion;
        qDebug().noquote() << "projection type changed" << m_channelID
                           << QStringLiteral("0x%1").arg(flags, 8, 16, QLatin1Char('0')) << "distortion"
                           << QMetaEnum::fromType<DistortionType>().valueToKey(distortion);
        // The view chosen for the old source may not fit the new one: it is
        // dropped before the new distortion is told, so that a view picked
        // for the new source in answer to that (a tile restoring a saved
        // one) stays.
        const bool dropView = m_dewarpType != NoDewarp;
        if (dropView) {
            m_dewarpType = NoDewarp;
            forgetCameraRequest();
        }
        // Both fields are set before either signal is emitted, so a slot of dewarpTypeChanged
        // already sees the new distortion.
        m_distortionType = distortion;
        if (dropView)
            emit dewarpTypeChanged();
        emit distortionTypeChanged();
        if (dropView && m_isHwDecode.load())
            releaseMediaSample();
    };
    // Except for the atomic flags, the fields touched by the lambda belong to the surface's own
    // thread, and its signals are meant to be raised there.
    if (QThread::currentThread() == thread())
        apply();
    else
        videoplayer::postTo(this, apply);
}

void ZoltVideoSurface::setDewarper(QObject* dewarper)
{
    // Setting the same object again makes no new connections; otherwise each change of the
    // dewarper would redraw several times.
    if (dewarper == m_dewarper) {
        // Bound before its brand type was set: the brand decides the view now.
        if (auto* source = qobject_cast<FisheyeDewarpSource*>(dewarper);
            source && source->fisheyeDewarpState().brandType == 3)
            m_dewarpType = FisheyeDewarp;
        return;
    }
    if (m_dewarper)
        disconnect(m_dewarper, nullptr, this, nullptr);
    m_dewarper = dewarper;
    auto* source = qobject_cast<FisheyeDewarpSource*>(dewarper);
    // An object that is not a FisheyeDewarpSource is treated like null: the surface ends up
    // without a dewarper.
    if (!source) {
        m_dewarper = nullptr;
        publishDisplayScale();
        redrawTexture();
        return;
    }
    publishDisplayScale();
    if (source->fisheyeDewarpState().brandType == 3)
        m_dewarpType = FisheyeDewarp; // without a notification: the dewarper drives the view
    const QMetaObject* meta = dewarper->metaObject();
    // The dewarper is known here only as a QObject, so its signals are looked up by their
    // signature text. One that it does not have is skipped. The slot names must match
    // parameterless slots declared in this class.
    const auto connectNamed = [&](const char* signal, const char* slot) {
        const int s = meta->indexOfSignal(signal);
        if (s >= 0)
            QObject::connect(dewarper, meta->method(s), this,
                             metaObject()->method(metaObject()->indexOfSlot(slot)));
    };
    // A new mount type needs the target rectangle as well as a redraw, since aspectFitRect reads
    // the dewarper's state for brand type 3.
    connectNamed("fisheyeMountTypeChanged()", "calcDstRect()");
    for (const char* signal : {"fisheyeMountTypeChanged()", "fisheyeViewTypeChanged()", "outputSizeChanged()",
                               "fisheyPTZChanged()", "dewarpedChanged()"})
        connectNamed(signal, "redrawTexture()");
    calcDstRect();
    redrawTexture();
}

ZoltVideoSurface::~ZoltVideoSurface()
{
    // The base class reports its window going while it is destroyed; this
    // object's slots are gone by then.
    disconnect(this, &QQuickItem::windowChanged, this, nullptr);
    {
        // A decoder thread inside uploadSample holds the gate: it finishes first.
        QMutexLocker gateLock(&m_gate->mutex);
        // From here on a caller that takes the gate finds no surface. This has to happen before
        // the samples are released below, or a late frame could be stored in an object being
        // destroyed.
        m_gate->surface = nullptr;
    }
    // The base class's window hand-off no longer reaches releaseResources.
    scheduleTextureDeletion();
    // Without this the source would keep counting a mirror that no longer exists and would stay on
    // whole pictures.
    countAsMirrorOf(nullptr);
    QMutexLocker lock(&m_frameMutex);
    if (m_sample)
        m_sample->Release();
    m_sample = nullptr;
    if (m_displaySample)
        m_displaySample->Release();
    m_displaySample = nullptr;
    sws_freeContext(m_sws);
}

void ZoltVideoSurface::setChannelID(const QString& id)
{
    if (id == m_channelID)
        return;
    m_channelID = id;
    emit channelIDChanged();
}

// A mirror of a mirror is followed; a chain longer than this is a loop.
constexpr int kMaxShareDepth = 8;

// Follows the chain of mirrors to its end and returns this surface when it mirrors nothing. If A
// mirrors B and B mirrors C, A gets C. If A and B mirror each other, eight steps from A end at A
// again, which callers read as having no source.
const ZoltVideoSurface* ZoltVideoSurface::lastLiveSource() const
{
    const ZoltVideoSurface* surface = this;
    for (int depth = 0; depth < kMaxShareDepth && surface->m_sharedSource; ++depth)
        surface = surface->m_sharedSource.data();
    return surface;
}

// The surface's own sample is asked first, then the one at the end of the chain. The inner braces
// release the first lock before the second surface's lock is taken.
bool ZoltVideoSurface::hasVideo() const
{
    {
        QMutexLocker lock(&m_frameMutex);
        if (m_sample)
            return true;
    }
    const ZoltVideoSurface* source = lastLiveSource();
    if (source == this)
        return false;
    QMutexLocker lock(&source->m_frameMutex);
    return source->m_sample != nullptr;
}

// Answers for the surface at the end of the chain, as its texture is the one shown. With its
// content hidden that surface paints nothing and could not report a first frame, so having video
// is enough there.
bool ZoltVideoSurface::framePresented() const
{
    const ZoltVideoSurface* source = lastLiveSource();
    return source->hasVideo() && (source->m_firstFramePresented.load() || !source->m_contentVisible);
}

// Starts mirroring: it copies the source's current frame data, announces it, and then connects to
// the source so that later frames follow. Null, an object of another class and the surface itself
// are refused with a warning, and the present source stays.
void ZoltVideoSurface::shareImageFrom(QObject* object)
{
    auto* source = qobject_cast<ZoltVideoSurface*>(object);
    if (!source || source == this) {
        qWarning() << "shareImageFrom: source surface is null";
        return;
    }
    // Cuts every connection from the old source. This also matters when the same source is shared
    // again, since most of the connections below would otherwise be doubled.
    if (m_sharedSource)
        disconnect(m_sharedSource, nullptr, this, nullptr);
    {
        // Both locks are held so that sizes, timestamp and image come from one and the same frame.
        // The source's lock is taken before this surface's own.
        QMutexLocker sourceLock(&source->m_frameMutex);
        QMutexLocker lock(&m_frameMutex);
        const qint64 previous = m_timestamp.load();
        m_sharedSource = source;
        if (source->m_sample) {
            m_textureSize = source->m_textureSize;
            m_sourceRect = source->m_sourceRect;
            m_videoSize = source->m_videoSize;
            m_timestamp = source->m_timestamp.load();
            m_sizeChanged = true;
            if (m_convertOnArrival) {
                m_image = source->m_image;
                m_imageFresh = !m_image.isNull();
                if (m_timestamp.load() != previous)
                    emit timestampChanged();
            }
            m_framePending = true;
        }
    }
    emit imageUpdated();
    emit imageChanged();
    // In the software path the mirror needs its own reference to each new image, so it runs a
    // slot. With OpenGL the source's texture is picked up at paint time, and passing the signal on
    // is enough.
    if (m_convertOnArrival)
        connect(source, &ZoltVideoSurface::imageUpdated, this, &ZoltVideoSurface::onSharedImageUpdated);
    else
        connect(source, &ZoltVideoSurface::imageUpdated, this, &ZoltVideoSurface::imageUpdated);
    connect(source, &ZoltVideoSurface::imageChanged, this, &ZoltVideoSurface::onSharedImageChanged);
    // Each new picture of the source's texture repaints the mirror (its first
    // one may come after the mirror's paint found no texture to share).
    connect(source, &ZoltVideoSurface::textureUploaded, this, &QQuickItem::update);
    connect(source, &ZoltVideoSurface::hasVideoChanged, this, &ZoltVideoSurface::hasVideoChanged);
    connect(source, &ZoltVideoSurface::framePresentedChanged, this, &ZoltVideoSurface::framePresentedChanged,
            Qt::UniqueConnection);
    // The live source draws its whole picture while this one shows it.
    countAsMirrorOf(const_cast<ZoltVideoSurface*>(lastLiveSource()));
    publishDisplayScale();
    emit framePresentedChanged();
    emit videoSrcChanged();
}

// Null ends the mirroring; any other surface goes through shareImageFrom.
void ZoltVideoSurface::setVideoSrc(ZoltVideoSurface* source)
{
    if (source == m_sharedSource.data())
        return;
    if (source) {
        shareImageFrom(source);
        return;
    }
    // Back to the surface's own frames: the next one uploaded replaces the mirrored picture.
    disconnect(m_sharedSource, nullptr, this, nullptr);
    {
        // The pointer is changed under the frame lock, as it is in shareImageFrom.
        QMutexLocker lock(&m_frameMutex);
        m_sharedSource = nullptr;
    }
    countAsMirrorOf(nullptr);
    // This has to follow the clearing of m_sharedSource, because reducedPictureAllowed refuses
    // reduced pictures while it is set.
    publishDisplayScale();
    emit videoSrcChanged();
    emit hasVideoChanged();
    update();
}

// Pulls the source's current picture on demand; if the source holds neither a sample nor an image,
// the mirror keeps what it has.
void ZoltVideoSurface::updateFromSrc()
{
    ZoltVideoSurface* source = m_sharedSource.data();
    if (!source)
        return;
    {
        QMutexLocker sourceLock(&source->m_frameMutex);
        if (!source->m_sample && source->m_image.isNull())
            return;
    }
    onSharedImageChanged();
    update();
}

// Runs when the source's size or kind may have changed, and so copies the geometry as well as the
// image. The values go through locals: the source's lock is released before this surface's own is
// taken, so the two are not held together here.
void ZoltVideoSurface::onSharedImageChanged()
{
    ZoltVideoSurface* source = m_sharedSource.data();
    if (!source)
        return;
    QSize textureSize;
    QRectF sourceRect;
    QImage image;
    qint64 timestamp = 0;
    {
        QMutexLocker sourceLock(&source->m_frameMutex);
        textureSize = source->m_textureSize;
        sourceRect = source->m_sourceRect;
        timestamp = source->m_timestamp.load();
        if (m_convertOnArrival)
            image = source->m_image;
    }
    bool timeChanged = false;
    {
        QMutexLocker lock(&m_frameMutex);
        m_textureSize = textureSize;
        m_sourceRect = sourceRect;
        m_videoSize = sourceRect.size().toSize();
        timeChanged = m_timestamp.exchange(timestamp) != timestamp;
        // With OpenGL the local image stays null, so this clears m_image, and the picture comes
        // from the shared texture.
        m_image = image;
        m_imageFresh = !image.isNull();
        m_sizeChanged = true;
        m_framePending = true;
    }
    if (m_convertOnArrival && timeChanged)
        emit timestampChanged();
    // This also carries the change on to surfaces that mirror this one.
    emit imageChanged();
}

// The software path's follower for frames of unchanged size: just the image and the timestamp are
// copied, and the geometry from the last onSharedImageChanged stays valid.
void ZoltVideoSurface::onSharedImageUpdated()
{
    ZoltVideoSurface* source = m_sharedSource.data();
    if (!source)
        return;
    QImage image;
    qint64 timestamp = 0;
    {
        QMutexLocker sourceLock(&source->m_frameMutex);
        image = source->m_image;
        timestamp = source->m_timestamp.load();
    }
    bool timeChanged = false;
    {
        QMutexLocker lock(&m_frameMutex);
        m_image = image;
        m_imageFresh = !image.isNull();
        timeChanged = m_timestamp.exchange(timestamp) != timestamp;
        m_framePending = true;
    }
    if (timeChanged)
        emit timestampChanged();
    emit imageUpdated();
}

// Hiding the content makes the next sync delete node and texture, but the sample stays held.
// Showing it again can therefore draw at once, without waiting for the decoder.
void ZoltVideoSurface::setContentVisible(bool visible)
{
    if (visible == m_contentVisible)
        return;
    m_contentVisible = visible;
    if (visible && hasVideo()) {
        // The held frame is drawn again (and reported as taken).
        QMutexLocker lock(&m_frameMutex);
        // The image node and its texture went when the content was hidden, so an image that was
        // already uploaded has to count as new again.
        m_imageFresh = true;
        m_framePending = true;
    }
    update();
    emit contentVisibleChanged();
}

// The rectangle is in fractions of the source picture, not in pixels. qFuzzyCompare is relative,
// so against 0 it accepts only exactly 0, and a tiny step away from 0 counts as a change.
void ZoltVideoSurface::setCropRect(const QRectF& rect)
{
    if (qFuzzyCompare(rect.x(), m_cropRect.x()) && qFuzzyCompare(rect.y(), m_cropRect.y()) &&
        qFuzzyCompare(rect.width(), m_cropRect.width()) && qFuzzyCompare(rect.height(), m_cropRect.height()))
        return;
    m_cropRect = rect;
    emit cropRectChanged();
}

// NaN differs from everything, itself included, so setting NaN is announced each time.
void ZoltVideoSurface::setRatio(double ratio)
{
    const bool changed = ratio != m_ratio || std::isnan(ratio) || std::isnan(m_ratio);
    m_ratio = ratio;
    if (changed)
        emit ratioChanged();
}

void ZoltVideoSurface::setOutputSize(const QSize& size)
{
    // Rounds each side up to a multiple of 16: 1920x1080 becomes 1920x1088. Comparing after the
    // rounding means that a resize within the same step raises no signal.
    const QSize rounded((size.width() + 15) / 16 * 16, (size.height() + 15) / 16 * 16);
    if (rounded == m_outputSize)
        return;
    m_outputSize = rounded;
    emit outputSizeChanged();
}

QRectF ZoltVideoSurface::sourceRect() const
{
    QMutexLocker lock(&m_frameMutex);
    return m_sourceRect;
}

// Turns the crop fractions into pixels: (0.25, 0.25, 0.5, 0.5) of a 1920x1080 picture gives a
// 960x540 rectangle at (480, 270).
QRectF ZoltVideoSurface::pixelCropRect() const
{
    const QRectF src = sourceRect();
    return QRectF(m_cropRect.x() * src.width(), m_cropRect.y() * src.height(), m_cropRect.width() * src.width(),
                  m_cropRect.height() * src.height());
}

// Makes an RGB32 image of the frame's own size, or a null image for missing planes, an empty size
// or an unknown kind. The caller must hold m_frameMutex, because the scaler context m_sws is
// shared by all conversions of this surface.
QImage ZoltVideoSurface::convertToImage(IQMediaSample* sample, int kind, int width, int height)
{
    const zplayer::MediaSampleData* data = sample->GetSampleData();
    if (!data || !data->planes || !data->strides || !data->planes[0] || width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // Rows are copied one at a time, since the sample's stride may be larger than width * 4 and
    // need not match the image's.
    if (kind == kSurfaceKindBgr32) {
        // BGR0 in memory is what QImage::Format_RGB32 holds on little-endian machines.
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), data->planes[0] + qsizetype(y) * data->strides[0], size_t(width) * 4);
        return image;
    }
    AVPixelFormat source = AV_PIX_FMT_NONE;
    switch (kind) {
    case kSurfaceKindBgr24: source = AV_PIX_FMT_BGR24; break;
    case kSurfaceKindYuv420p: source = AV_PIX_FMT_YUV420P; break;
    case kKindNv12: source = AV_PIX_FMT_NV12; break;
    default: return {};
    }
    // swscale returns the same context while the parameters match and otherwise frees it and makes
    // a new one, so the old pointer must be replaced by the result.
    m_sws = sws_getCachedContext(m_sws, width, height, source, width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                 nullptr, nullptr);
    if (!m_sws)
        return {};
    // BGR24 needs no YUV matrix. For the other kinds the details are set on every call, because
    // the cached context may still carry the matrix and range of an earlier frame. The output is
    // full range with brightness 0; 1 << 16 is a contrast and saturation of 1.0 in 16.16 fixed
    // point.
    if (kind != kSurfaceKindBgr24) {
        const int* coefficients = sws_getCoefficients(colourSpaceOf(sample));
        sws_setColorspaceDetails(m_sws, coefficients, fullRangeOf(sample) ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT),
                                 1, 0, 1 << 16, 1 << 16);
    }
    // BGRA is a packed format, so the first plane is the only one used.
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(m_sws, data->planes, data->strides, 0, height, dst, dstStride);
    return image;
}

// Replaces the held frame, from whatever thread hands it over. The surface takes its own
// references to `sample` and `display`, and the caller keeps its own. A null sample clears the
// picture; that case and a sample without frame info return false.
bool ZoltVideoSurface::uploadSample(IQMediaSample* sample, IQMediaSample* display)
{
    QMutexLocker lock(&m_frameMutex);
    const qint64 previousTimestamp = m_timestamp.load();
    // The reduced picture belongs to the frame it was made from: it goes
    // with every new frame, and a new one comes only with its frame.
    if (m_displaySample)
        m_displaySample->Release();
    m_displaySample = nullptr;
    if (!sample) {
        if (m_sample)
            m_sample->Release();
        m_sample = nullptr;
        m_timestamp = 0;
        m_isHwDecode = false;
        m_image = QImage();
        m_imageFresh = false;
        // The image notice goes out even if nothing was held. The timestamp notice is added in the
        // software path only if there was a timestamp to lose.
        notify((m_convertOnArrival && previousTimestamp != 0 ? TimestampNotice : 0u) | ImageChangedNotice);
        return false;
    }
    const zplayer::VideoSampleInfo* info = sample->GetFrameInfo();
    if (!info)
        return false;
    const int kind = info->mediaType;
    const int width = info->width;
    // The height can come with a negative sign; its magnitude is the picture's height.
    const int height = std::abs(info->height);
    // The first frame after a clear counts as a change of size even with the old dimensions, so it
    // takes the imageChanged route and the target rectangle is worked out again.
    const bool sizeChanged = !m_sample || kind != m_sampleKind || QSize(width, height) != m_videoSize;
    if (sizeChanged) {
        m_sourceRect = QRectF(0, 0, width, height);
        m_textureSize = QSize(width, height);
        m_sizeChanged = true;
        m_videoSize = QSize(width, height);
    }
    const int sampleType = sample->GetSampleType();
    if (m_convertOnArrival && sampleType == zplayer::MEDIA_SAMPLE_SOFTWARE) {
        QImage image = convertToImage(sample, kind, width, height);
        // If the conversion fails, the last good image stays in place and is not marked as new.
        if (!image.isNull()) {
            m_image = std::move(image);
            m_imageFresh = true;
        }
    }
    // The same sample handed in again keeps its one reference. For a different one the new
    // reference is taken before the old is dropped.
    if (sample != m_sample) {
        sample->AddRef();
        if (m_sample)
            m_sample->Release();
        m_sample = sample;
    }
    // The reduced picture is kept only if it is a software BGR frame with a real size. Anything
    // else is ignored without an error, and the whole frame is drawn.
    if (display && display != sample) {
        const zplayer::VideoSampleInfo* shown = display->GetFrameInfo();
        if (shown && display->GetSampleType() == zplayer::MEDIA_SAMPLE_SOFTWARE &&
            (shown->mediaType == kSurfaceKindBgr32 || shown->mediaType == kSurfaceKindBgr24) && shown->width > 0 &&
            shown->height != 0) {
            display->AddRef();
            m_displaySample = display;
            m_displaySize = QSize(shown->width, std::abs(shown->height));
            m_displayKind = shown->mediaType;
        }
    }
    m_sampleKind = kind;
    m_timestamp = info->timestamp;
    m_isHwDecode = sampleType != zplayer::MEDIA_SAMPLE_SOFTWARE;
    m_framePending = true;
    // A change of size raises imageChanged, which also recomputes the rectangle; otherwise the
    // cheaper imageUpdated is enough. Without conversion on arrival the timestamp notice is left
    // to the sync, which sends it when it takes the frame.
    notify((m_convertOnArrival && m_timestamp.load() != previousTimestamp ? TimestampNotice : 0u) |
           (sizeChanged ? ImageChangedNotice : ImageUpdatedNotice));
    return true;
}

// Raises signals on the surface's own thread and merges notices from other threads. The bits
// gather in m_pendingNotices, and only the call that finds it empty posts a delivery: ten frames
// arriving while the GUI thread is busy lead to one round of signals instead of ten.
void ZoltVideoSurface::notify(unsigned notices)
{
    if (!notices)
        return;
    if (QThread::currentThread() == thread()) {
        emitNotices(notices);
        return;
    }
    if (m_pendingNotices.fetch_or(notices) == 0)
        videoplayer::postTo(this, [this] { emitNotices(m_pendingNotices.exchange(0)); });
}

void ZoltVideoSurface::emitNotices(unsigned notices)
{
    if (notices & TimestampNotice)
        emit timestampChanged();
    if (notices & ImageChangedNotice) {
        if (videoplayer::starttrace::enabled() && !m_firstFrameUploaded.load())
            videoplayer::starttrace::mark(m_channelID, "noticed");
        emit imageChanged();
    }
    if (notices & ImageUpdatedNotice)
        emit imageUpdated();
}

// Forgets the frame entirely and puts the surface back to the state before its first picture, so
// that the next upload is reported as a first frame again.
void ZoltVideoSurface::releaseMediaSample()
{
    QMutexLocker lock(&m_frameMutex);
    const qint64 previousTimestamp = m_timestamp.exchange(0);
    if (m_sample)
        m_sample->Release();
    m_sample = nullptr;
    if (m_displaySample)
        m_displaySample->Release();
    m_displaySample = nullptr;
    m_isHwDecode = false;
    m_framePending = false;
    m_image = QImage();
    m_imageFresh = false;
    m_firstFramePresented = false;
    m_firstFrameUploaded = false;
    // Posted rather than emitted, so that the slots run after this method has let go of the frame
    // lock.
    videoplayer::postTo(this, [this] { emit framePresentedChanged(); });
    if (m_convertOnArrival && previousTimestamp != 0)
        notify(TimestampNotice);
    // The texture lets its frame go too, and its next frame counts as a first one.
    if (window() && m_texture)
        window()->scheduleRenderJob(new TextureJob(m_texture, TextureJob::Reset),
                                    QQuickWindow::BeforeSynchronizingStage);
}

void ZoltVideoSurface::onImageUpdated()
{
    update();
    if (m_convertOnArrival) {
        QMutexLocker lock(&m_frameMutex);
        m_framePending = true;
    }
}

// update() alone would lead to a paint that finds nothing new. Setting the pending flag makes
// updateTextureNode hand the held frame over for upload again.
void ZoltVideoSurface::redrawTexture()
{
    {
        QMutexLocker lock(&m_frameMutex);
        m_framePending = true;
    }
    update();
}

void ZoltVideoSurface::onFirstFrameUploaded()
{
    // Both drawing paths end here. The exchange lets the signal out once, until releaseMediaSample
    // clears the flag.
    if (m_firstFramePresented.exchange(true))
        return;
    videoplayer::starttrace::mark(m_channelID, "presented");
    qDebug() << "first frame presented" << m_channelID;
    emit framePresentedChanged();
}

// Called by the scene graph during the sync, while the GUI thread waits, which is why GUI-side
// fields can be read here. It settles the cases without a picture first and then picks the
// software or the texture path.
QSGNode* ZoltVideoSurface::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    if (!m_contentVisible) {
        bool pending = false;
        {
            QMutexLocker lock(&m_frameMutex);
            // A frame that arrives while the content is hidden is taken without being drawn, and
            // its timestamp is still reported.
            pending = std::exchange(m_framePending, false);
        }
        if (pending)
            notify(TimestampNotice);
        // The node goes first, because it refers to the texture without owning it.
        delete oldNode;
        delete m_texture;
        m_texture = nullptr;
        m_hasTexture = false;
        return nullptr;
    }
    if (!window())
        return oldNode;
    if (!m_convertOnArrival && window()->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL) {
        // The window did not get OpenGL: draw as the software scene graph does,
        // starting with the frame already held.
        m_convertOnArrival = true;
        // Reduced pictures are not allowed once frames are converted on arrival, so the published
        // scale has to change; this is posted because it belongs to the GUI thread.
        videoplayer::postTo(this, [this] { publishDisplayScale(); });
        QMutexLocker lock(&m_frameMutex);
        if (m_sample) {
            const zplayer::VideoSampleInfo* info = m_sample->GetFrameInfo();
            if (info && m_sample->GetSampleType() == zplayer::MEDIA_SAMPLE_SOFTWARE) {
                m_image = convertToImage(m_sample, info->mediaType, info->width, std::abs(info->height));
                m_imageFresh = !m_image.isNull();
            }
        }
    }
    // The two paths use different node classes; each deletes a node left over from the other.
    if (m_convertOnArrival)
        return updateSoftwareNode(oldNode);
    return updateTextureNode(oldNode);
}

QSGNode* ZoltVideoSurface::updateSoftwareNode(QSGNode* oldNode)
{
    auto* node = dynamic_cast<QSGImageNode*>(oldNode);
    if (oldNode && !node)
        delete oldNode;
    // With no video the existing node is kept and merely moved, so the last picture remains on
    // screen.
    if (!hasVideo()) {
        if (node)
            node->setRect(m_dstRect);
        return node;
    }
    QImage image;
    bool sizeChanged = false;
    {
        QMutexLocker lock(&m_frameMutex);
        // The image is uploaded only if it is new or the node has no texture yet. Any other paint,
        // such as one after a resize, just moves rectangles.
        if (m_imageFresh || !node || !node->texture()) {
            image = m_image;
            m_imageFresh = false;
        }
        m_framePending = false;
        sizeChanged = std::exchange(m_sizeChanged, false);
    }
    if (!node) {
        if (image.isNull())
            return nullptr;
        node = window()->createImageNode();
        if (!node)
            return nullptr;
        node->setFiltering(QSGTexture::Linear);
        // The node deletes its texture when it is given the next one or is destroyed, so nothing
        // else here keeps or frees it.
        node->setOwnsTexture(true);
    }
    if (!image.isNull()) {
        node->setTexture(window()->createTextureFromImage(image, QQuickWindow::TextureIsOpaque));
        m_hasTexture = true;
        // This runs during the sync, so the report is posted to the surface's thread; the exchange
        // limits it to the first picture.
        if (!m_firstFrameUploaded.exchange(true))
            videoplayer::postTo(this, [this] { onFirstFrameUploaded(); });
        videoplayer::postTo(this, [this] { emit textureUploaded(); });
        notify(TimestampNotice);
    }
    if (sizeChanged)
        node->setSourceRect(QRectF());
    node->setSourceRect(m_cropEnabled ? pixelCropRect() : sourceRect());
    node->setRect(m_dstRect);
    return node;
}

// Called from updateTextureNode, so the texture is created on the thread that renders it. With a
// threaded render loop Qt queues the signals between texture and surface, in both directions.
void ZoltVideoSurface::createTexture()
{
    m_texture = new ZoltTexture;
    m_texture->setChannelId(m_channelID);
    m_texture->setSizeMode(m_downScale);
    m_texture->setOutputSize(m_outputSize);
    connect(m_texture, &ZoltTexture::textureUploaded, this, &ZoltVideoSurface::textureUploaded);
    connect(m_texture, &ZoltTexture::firstFrameUploaded, this, &ZoltVideoSurface::onFirstFrameUploaded);
    connect(m_texture, &ZoltTexture::yawChanged, this, &ZoltVideoSurface::yawChanged);
    connect(m_texture, &ZoltTexture::zoomChanged, this, &ZoltVideoSurface::zoomChanged);
    connect(m_texture, &ZoltTexture::hwErrorOccured, this, &ZoltVideoSurface::hwErrorOccured);
    connect(this, &ZoltVideoSurface::mouseMoved, m_texture, &ZoltTexture::onMouseMoved);
    connect(this, &ZoltVideoSurface::mouseZoomed, m_texture, &ZoltTexture::onMouseZoomed);
    m_texture->setWindow(window());
    m_texture->setCameraLink(m_camera);
    {
        // A view asked for before goes to the new texture too.
        std::lock_guard lock(m_camera->mutex);
        // A view that the previous texture had already taken is marked as requested again, so the
        // replacement starts with it.
        m_camera->requested = m_camera->stored;
    }
    // Kept in step with m_texture for callers outside the sync, which must not look at the pointer
    // itself.
    m_hasTexture = true;
    videoplayer::postTo(this, [this] { emit hasVideoChanged(); });
}

// Prepares node and texture but uploads nothing itself: the texture does that shortly before
// rendering, once setUploadPending has told it to.
QSGNode* ZoltVideoSurface::updateTextureNode(QSGNode* oldNode)
{
    auto* node = dynamic_cast<QSGSimpleTextureNode*>(oldNode);
    if (oldNode && !node)
        delete oldNode;
    if (videoplayer::starttrace::enabled() && !m_firstFrameUploaded.load() && hasVideo()) {
        bool framePending = false;
        {
            QMutexLocker lock(&m_frameMutex);
            framePending = m_framePending;
        }
        videoplayer::starttrace::mark(m_channelID, !isVisible() ? "synced-hidden"
                                                   : framePending ? "synced"
                                                                  : "synced-nothing-new");
    }
    if (!hasVideo()) {
        if (node && m_texture)
            node->setRect(m_dstRect);
        return node;
    }
    if (!m_texture)
        createTexture();
    if (!node) {
        node = new QSGSimpleTextureNode;
        node->setFiltering(QSGTexture::Linear);
        // The surface owns the texture and deletes it itself or through a TextureJob; a node that
        // owned it too would free it twice.
        node->setOwnsTexture(false);
    }
    if (node->texture() != m_texture)
        node->setTexture(m_texture);
    bool sizeChanged = false;
    bool pending = false;
    QSize textureSize;
    // Mirroring: the source's texture is shown, nothing is uploaded here.
    ZoltVideoSurface* source = m_sharedSource ? const_cast<ZoltVideoSurface*>(lastLiveSource()) : nullptr;
    // A ring of mirrors can lead back to this surface, which then draws its own frame.
    if (source == this)
        source = nullptr;
    // If the source has no texture yet, the code falls through to this surface's own sample; the
    // source's textureUploaded signal brings a later paint that can share.
    if (source && source->m_texture) {
        m_texture->shareFrom(source->m_texture);
        QSize size;
        {
            QMutexLocker lock(&m_frameMutex);
            size = m_textureSize;
            m_framePending = false;
            if (std::exchange(m_sizeChanged, false))
                node->setSourceRect(QRectF());
        }
        // The source's texture and the size copied from it can disagree for a moment around a
        // change of size. The old rectangles then stay, as new ones would cut the wrong part out
        // of the texture.
        if (m_texture->textureSize() != size)
            return node;
        node->setSourceRect(m_cropEnabled ? pixelCropRect() : sourceRect());
        node->setRect(m_dstRect);
        // The node still has the same texture pointer and cannot tell that the picture behind it
        // changed, so it is marked by hand.
        node->markDirty(QSGNode::DirtyMaterial);
        return node;
    }
    // The GUI thread waits while this runs: the dewarper can be read. It is
    // read before the frame lock is taken: its state takes the player's
    // fisheye lock, which the decoding thread holds while it hands a dewarped
    // frame to this surface under the frame lock; the other order deadlocks.
    auto* dewarpSource = qobject_cast<FisheyeDewarpSource*>(m_dewarper.data());
    std::optional<FisheyeDewarpState> dewarpState =
        dewarpSource ? std::optional(dewarpSource->fisheyeDewarpState()) : std::nullopt;
    bool reduced = false;
    // A hidden surface (the tile shows it once the GUI thread has seen its
    // first picture) keeps the frame it holds waiting: taken now, it would
    // never be uploaded, and the tile would stay blank until the engine
    // hands the next picture.
    const bool visible = isVisible();
    {
        QMutexLocker lock(&m_frameMutex);
        // The reduced picture while nothing needs the whole one: the texture
        // then takes it as it is (its RGB path, as large as the frame).
        reduced = m_displaySample && reducedPictureAllowed();
        // Handed over under the frame lock: uploadSample could otherwise release the sample on
        // another thread before the texture has taken its reference.
        if (reduced)
            m_texture->setSample(m_displaySample, m_displaySize);
        else
            m_texture->setSample(m_sample, m_textureSize);
        m_texture->setChannelId(m_channelID);
        // A reduced picture already has its shown size, so the texture gets 1, the value that also
        // stands for no reduction in publishDisplayScale.
        m_texture->setSizeMode(reduced ? 1 : m_downScale);
        m_texture->setOutputSize(m_outputSize);
        m_texture->setWindow(window());
        m_texture->setProjectionFlags(int(m_projectionFlags.load()));
        m_texture->setDewarpType(m_dewarpType);
        m_texture->setDewarper(std::move(dewarpState));
        sizeChanged = std::exchange(m_sizeChanged, false);
        pending = visible && std::exchange(m_framePending, false);
        // A switch between the reduced and the whole picture uploads the held frame again.
        if (visible && std::exchange(m_shownReduced, reduced) != reduced)
            pending = true;
        textureSize = reduced ? m_displaySize : m_textureSize;
    }
    // After the dewarp type: the texture drops its view when that is none.
    passCameraRequest();
    // The node may ignore a source rectangle equal to its last one; passing through an empty one
    // makes the rectangle set below count as a change.
    if (sizeChanged)
        node->setSourceRect(QRectF());
    const QRectF src = sourceRect();
    // A reduced picture is shown whole, a crop is taken in pixels of the full picture, and without
    // downscaling the source rectangle is used as it is. Otherwise the rectangle is scaled to the
    // output size: a 1920x1080 source filling a texture size of 1920x1080, with an output of
    // 640x368, gives 640x368.
    if (reduced)
        node->setSourceRect(QRectF(QPointF(0, 0), textureSize));
    else if (m_cropEnabled)
        node->setSourceRect(pixelCropRect());
    else if (m_downScale < 2 || textureSize.isEmpty())
        node->setSourceRect(src);
    else
        node->setSourceRect(QRectF(0, 0, std::floor(m_outputSize.width() * src.width() / textureSize.width()),
                                   std::floor(m_outputSize.height() * src.height() / textureSize.height())));
    node->setRect(m_dstRect);
    if (pending) {
        if (videoplayer::starttrace::enabled() && !m_firstFrameUploaded.load())
            videoplayer::starttrace::mark(m_channelID, visible ? "paint" : "paint-hidden");
        m_texture->setUploadPending(visible);
        if (visible) {
            node->markDirty(QSGNode::DirtyMaterial);
            notify(TimestampNotice);
        }
    }
    return node;
}

void ZoltVideoSurface::scheduleTextureDeletion()
{
    // The pointer is cleared at once, so a second call, such as the destructor's after
    // releaseResources, finds nothing to delete.
    ZoltTexture* texture = std::exchange(m_texture, nullptr);
    m_hasTexture = false;
    if (!texture)
        return;
    // With a window the deletion is left to the render thread; without one there is no render job
    // to carry it, so it happens here.
    if (QQuickWindow* w = window())
        w->scheduleRenderJob(new TextureJob(texture, TextureJob::Delete), QQuickWindow::BeforeSynchronizingStage);
    else
        delete texture;
}

void ZoltVideoSurface::releaseResources()
{
    // The software path's image node owns its texture and goes with the
    // scene graph; the OpenGL texture is deleted on the render thread.
    scheduleTextureDeletion();
}

// Merges requests: a new picture and a change of width and height in one pass of the event loop
// lead to a single recalculation.
void ZoltVideoSurface::calcDstRect()
{
    if (m_dstRectQueued)
        return;
    m_dstRectQueued = true;
    QMetaObject::invokeMethod(this, &ZoltVideoSurface::doCalcDstRect, Qt::QueuedConnection);
}

// Fits the shown content into the item and centres it. Example: 1920x1080 with ratio 1 in an
// 800x600 item has an aspect of 1.78 against 1.33, so it takes the full width and a height of 450,
// starting at y = 75.
QRectF ZoltVideoSurface::aspectFitRect() const
{
    const QRectF bounds = boundingRect();
    const QRectF src = sourceRect();
    const double w = bounds.width();
    const double h = bounds.height();
    // Empty sizes are answered with the item's bounds, which also keeps the divisions below from
    // dividing by zero.
    if (w <= 0 || h <= 0 || src.width() <= 0 || src.height() <= 0)
        return bounds;
    const QRectF content = m_cropEnabled ? pixelCropRect() : src;
    double aspect = content.width() * m_ratio / content.height();
    auto* source = qobject_cast<FisheyeDewarpSource*>(m_dewarper.data());
    const FisheyeDewarpState dewarper = source ? source->fisheyeDewarpState() : FisheyeDewarpState{};
    // A projected view no longer has the frame's shape: brand type 3 brings its own aspect and
    // overrides the dewarp type, an equirectangular view is 2:1, and spherical and stereographic
    // views are square, each multiplied by the ratio.
    if (source && dewarper.brandType == 3)
        aspect = double(dewarper.outputAspectRatio) * m_ratio;
    else if (m_dewarpType == Equirectangular)
        aspect = 2 * m_ratio;
    else if (m_dewarpType == Spherical || m_dewarpType == Stereographic)
        aspect = m_ratio;
    if (aspect <= w / h)
        return QRectF((w - aspect * h) / 2, 0, aspect * h, h);
    return QRectF(0, (h - w / aspect) / 2, w, w / aspect);
}

void ZoltVideoSurface::doCalcDstRect()
{
    // Cleared first, so that a change made by a slot of dstRectChanged can queue another run.
    m_dstRectQueued = false;
    const QRectF bounds = boundingRect();
    const QRectF src = sourceRect();
    // A picture larger than the item gets negative offsets: 1920 pixels in a width of 800 start at
    // x = -560 and stick out evenly on both sides.
    const QRectF centred = src.translated((bounds.width() - src.width()) / 2, (bounds.height() - src.height()) / 2);
    switch (m_fillMode) {
    case Stretch: m_dstRect = bounds; break;
    case KeepAspectRatio: m_dstRect = aspectFitRect(); break;
    case OriginalSize:
        m_dstRect = (src.width() > bounds.width() || src.height() > bounds.height()) ? aspectFitRect() : centred;
        break;
    default: m_dstRect = centred; break;
    }
    update();
    emit dstRectChanged(m_dstRect);
}

// Converts the held sample on demand, for frames that went to the texture and so have no QImage.
// Hardware frames give a null image.
QImage ZoltVideoSurface::heldFrameImage()
{
    QMutexLocker lock(&m_frameMutex);
    if (!m_sample || m_sample->GetSampleType() != zplayer::MEDIA_SAMPLE_SOFTWARE)
        return {};
    const zplayer::VideoSampleInfo* info = m_sample->GetFrameInfo();
    return info ? convertToImage(m_sample, info->mediaType, info->width, std::abs(info->height)) : QImage();
}

// Render thread, during the sync (the texture lives there).
quint32 ZoltVideoSurface::overlayTextureId() const
{
    return m_texture ? m_texture->displayedTextureId() : 0;
}

QSize ZoltVideoSurface::overlayTextureSize() const
{
    return m_texture ? m_texture->textureSize() : QSize();
}

// Tries three ways in turn: the image already converted, a conversion of the held sample (the
// source's when mirroring), and last a grab of the item from the screen. The last one runs a
// nested event loop, so other events, even the deletion of this item, can happen before it
// returns.
QImage ZoltVideoSurface::getCurrentImage()
{
    if (!hasVideo())
        return {};
    QImage image;
    {
        QMutexLocker lock(&m_frameMutex);
        image = m_image;
    }
    // Frames drawn by the texture have no picture of their own yet.
    if (image.isNull()) {
        ZoltVideoSurface* source = m_sharedSource ? const_cast<ZoltVideoSurface*>(lastLiveSource()) : this;
        image = source->heldFrameImage();
    }
    if (!image.isNull()) {
        const QRectF src = sourceRect();
        // The crop rectangle is in pixels of the source rectangle, so it is applied only to an
        // image of that width.
        if (m_cropEnabled && image.width() == int(src.width()))
            image = image.copy(pixelCropRect().toRect());
        return image;
    }
    // No picture of our own (a hardware frame): read back what the item shows.
    // A call while a grab runs gets a null image rather than a second nested loop.
    if (m_grabbing || !window())
        return {};
    QSharedPointer<QQuickItemGrabResult> grab = grabToImage(boundingRect().size().toSize());
    if (!grab)
        return {};
    m_grabbing = true;
    QPointer<ZoltVideoSurface> self(this);
    QEventLoop loop;
    connect(grab.data(), &QQuickItemGrabResult::ready, &loop, &QEventLoop::quit, Qt::UniqueConnection);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A window that does not render may never finish the grab; after five seconds the wait ends,
    // and an image that is still null is returned as such.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // The item may have been deleted while the loop ran.
    if (!self)
        return {};
    m_grabbing = false;
    QImage grabbed = grab->image();
    if (grabbed.isNull())
        return {};
    const QSize size = sourceRect().size().toSize();
    // The grab covers the whole item in its own coordinates, so cutting out m_dstRect removes the
    // bars around the picture.
    if (m_fillMode == KeepAspectRatio)
        grabbed = grabbed.copy(m_dstRect.toRect());
    // The grab has the item's size; scaling brings it back to the frame's size, like the images
    // from the other two ways.
    return grabbed.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
}

// Draws the caption chosen in the settings onto its own copy of the image and returns it; writing
// the file is left to doSnapshot. With all three settings on, the text is the server alias, the
// camera name and the timestamp, separated by spaces.
QImage ZoltVideoSurface::saveSnapshotImage(const QString& serverAlias, const QString& cameraName, QImage image,
                                           const QString& timestamp)
{
    if (image.isNull()) {
        qWarning() << "no img for snapshot";
        return image;
    }
    ZoltSetting* settings = ZoltSetting::instance();
    QString caption;
    // The space is added only after earlier text, so a caption that starts with the camera name or
    // the timestamp has none in front.
    auto append = [&caption](const QString& part) {
        if (!caption.isEmpty())
            caption += QLatin1Char(' ');
        caption += part;
    };
    if (settings->property("snapshotWithServerName").toBool())
        caption += serverAlias;
    if (settings->property("snapshotWithChannelName").toBool())
        append(cameraName);
    if (settings->property("snapshotWithTimestamp").toBool())
        append(timestamp);
    if (!caption.isEmpty()) {
        QPainter painter(&image);
        QFont font(QStringLiteral("Roboto"));
        font.setPointSize(15);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 0, 150));
        painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignTop, caption);
    }
    return image;
}

bool ZoltVideoSurface::doSnapshot(const QString& serverAliasName, const QString& cameraName, const QString& filePath,
                                  QImage img, const QString& timestamp)
{
    const QString format = ZoltSetting::instance()->property("snapshotFormat").toString().toLower();
    QString path = filePath;
    // The configured format decides the extension: with png, "shot" becomes "shot.png" and
    // "shot.png" stays. The comparison is case-sensitive, so "shot.PNG" becomes "shot.PNG.png".
    if (!path.endsWith(QLatin1Char('.') + format))
        path += QLatin1Char('.') + format;
    // The argument is tested rather than `path`, which is no longer empty once the extension has
    // been added.
    if (filePath.isEmpty()) {
        qWarning() << "empty snapshot path";
        return false;
    }
    qDebug() << "snapshot" << path;
    const QImage captioned = saveSnapshotImage(serverAliasName, cameraName, img, timestamp);
    // A null image passes through the caption step unchanged, and QImage::save then returns false,
    // so the caller learns of it through the result.
    return captioned.save(path, format.toLatin1().constData());
}
