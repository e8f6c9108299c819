/*
 * Turns QML properties, mouse input and cruise ticks into calls on the engine's fisheye control,
 * and passes dewarped frames on to the output surface. Binding a player or changing the brand
 * fills m_attachment with a control; the steering methods test for that control first and do
 * nothing without it. Engine interfaces are called under the control's lock, while the frame
 * handler reaches the surface through m_gate under m_gateMutex. Mouse, wheel, parent and cruise
 * moves end with RefreshPolygonData for the outlines and refreshPicture for a paused picture.
 * release() takes the bindings apart in order, and the destructor relies on it.
 */
#include "livegrid/fisheye/zoltfisheyedewarper.h"

#include "videoplayer/fisheye/fisheyehookup.h"
#include "videoplayer/zoltplayerwencodec.h"
#include "videoplayer/zoltvideosurface.h"

#include <zplayer/fisheyeinterfaces.h>

#include <QDebug>

#include <cmath>

ZoltFisheyeDewarper::ZoltFisheyeDewarper(QObject* parent)
    : QObject(parent), m_sink([this](zplayer::IQMediaSample* sample) { onFrame(sample); })
{
    // Registered under the name sendPolygon uses, so that a queued connection can carry the
    // outlines from the frame thread to the GUI thread.
    qRegisterMetaType<FisheyePolygonsPtr>("FisheyePolygonsPtr");
    // Single shot: OnCrusingTimer arms the next tick itself after its step, so slow steps never
    // pile up and a new speed takes effect at once.
    m_cruiseTimer.setSingleShot(true);
    connect(&m_cruiseTimer, &QTimer::timeout, this, &ZoltFisheyeDewarper::OnCrusingTimer);
}

ZoltFisheyeDewarper::~ZoltFisheyeDewarper()
{
    release();
}

// ------------------------------------------------------------ bindings

void ZoltFisheyeDewarper::setParentID(const QString& id)
{
    if (id == m_parentID)
        return;
    m_parentID = id;
    emit parentIDChanged();
}

ZoltVideoSurface* ZoltFisheyeDewarper::output() const
{
    return m_output.data();
}

void ZoltFisheyeDewarper::setOutput(ZoltVideoSurface* surface)
{
    if (m_output) {
        // The old surface gives up its sample first, and loses its dewarper only if that is still
        // this object: another dewarper may have taken the surface over since.
        m_output->releaseMediaSample();
        if (m_output->dewarper() == this)
            m_output->setDewarper(nullptr);
    }
    m_output = surface;
    {
        // onFrame holds this mutex for a whole upload, so the swap waits for a running upload and
        // the next frame goes to the new surface, or nowhere when the gate is null.
        QMutexLocker lock(&m_gateMutex);
        m_gate = surface ? surface->gate() : nullptr;
    }
    if (surface)
        surface->setDewarper(this);
    emit outputChanged();
}

// Collects the state for drawing. Without an initialised control, the aspect ratio and viewer keep
// the defaults of FisheyeDewarpState; a ratio of 0 or less from the engine is ignored too.
FisheyeDewarpState ZoltFisheyeDewarper::fisheyeDewarpState() const
{
    FisheyeDewarpState state;
    state.dewarped = m_dewarped;
    state.brandType = m_brandType;
    state.viewType = m_viewType;
    state.mountType = m_mountType;
    if (CZoltFishEyeCtrl* control = m_attachment.control.get(); control && control->IsInitialized()) {
        std::lock_guard lock(*control->lock());
        if (zplayer::IQZoltFisheyeCtrl* maker = control->makerControl()) {
            const float ratio = maker->GetOutputAspectRatio();
            if (ratio > 0)
                state.outputAspectRatio = ratio;
        }
        state.viewer = zcom::ComPtr<zplayer::IQZoltFisheyeOGLViewer>(control->oglViewer());
    }
    return state;
}

// The size is remembered even without a control, because the next attach passes m_outputSize on.
void ZoltFisheyeDewarper::setOutputSize(const QSize& size)
{
    if (size == m_outputSize)
        return;
    m_outputSize = size;
    if (isInitialized())
        m_attachment.control->SetOutputSize(size.width(), size.height());
    emit outputSizeChanged();
}

ZoltPlayerWenCodec* ZoltFisheyeDewarper::input() const
{
    return m_input.data();
}

void ZoltFisheyeDewarper::unbindInput()
{
    QObject::disconnect(m_inputConnection);
    // Needs the player to find the slot, so it comes before m_input is cleared. It also drops the
    // control, after which isInitialized() is false.
    detachFisheyeDewarper(m_input.data(), &m_sink, m_attachment);
    m_input = nullptr;
}

void ZoltFisheyeDewarper::setInput(ZoltPlayerWenCodec* player)
{
    if (m_input)
        unbindInput();
    if (!player)
        return;
    // Does nothing while the brand type is 0. A player bound before its brand is known gets its
    // control later, from setFishEyeBrandType.
    attachFisheyeDewarper(player, &m_sink, m_attachment, m_brandType, m_outputSize);
    m_input = player;
    // Direct, so the sample is given up before the player's emit returns, on whichever thread
    // emits.
    m_inputConnection = connect(player, &ZoltPlayerWenCodec::requestChildResource, this,
                                &ZoltFisheyeDewarper::releaseMediaSample, Qt::DirectConnection);
}

// Changes the brand by detaching, reconfiguring the player's processing system and attaching
// again. m_brandType is set first because the new attachment is made from it.
void ZoltFisheyeDewarper::setFishEyeBrandType(int brand)
{
    if (brand == m_brandType)
        return;
    m_brandType = brand;
    ZoltPlayerWenCodec* player = m_input.data();
    detachFisheyeDewarper(player, &m_sink, m_attachment);
    if (player) {
        {
            // The configuration is changed under the player's lock, and only if a processing
            // system exists. The lens name is set for brand 1 alone, and only when a profile is
            // found for the player's fisheye type.
            std::lock_guard lock(player->fisheyeLock());
            if (zprocsys::FisheyeProcessSystemHandle* system = player->fisheyeProcessSystem()) {
                system->config->SetDewarpMethod(brand);
                if (brand == 1)
                    if (const char* lens = zprocsys::panomorphLensProfile(player->fisheyeType()))
                        system->config->SetLensName(lens);
            }
        }
        player->updateFisheyeConfig();
        attachFisheyeDewarper(player, &m_sink, m_attachment, m_brandType, m_outputSize);
    }
    if (m_attachment.control) {
        m_attachment.control->setBrandType(brand);
        if (m_output)
            m_output->setDewarper(brand == 3 ? this : nullptr);
    }
    emit fishEyeBrandTypeChanged();
}

void ZoltFisheyeDewarper::setIsFisheyeROIChild(bool on)
{
    if (on == m_regionChild)
        return;
    m_regionChild = on;
    emit isFisheyeROIChildChanged();
}

// Goes through the gate instead of m_output because the player's signal may call it on another
// thread. Takes m_gateMutex before the gate's own mutex, the same order as onFrame; reversing one
// of them could deadlock.
void ZoltFisheyeDewarper::releaseMediaSample()
{
    QMutexLocker lock(&m_gateMutex);
    if (m_gate) {
        QMutexLocker surfaceLock(&m_gate->mutex);
        if (m_gate->surface)
            m_gate->surface->releaseMediaSample();
    }
}

void ZoltFisheyeDewarper::release()
{
    // The cruise and the output go first, so no tick moves a control that is being taken down and
    // no frame reaches the surface during the rest.
    stopCruise();
    setOutput(nullptr);
    if (m_input)
        unbindInput();
    m_sink.Uninitialize();
    if (m_attachment.control) {
        m_attachment.control->ReleaseInterfaces();
        m_attachment.control.reset();
    }
}

// ------------------------------------------------------------ frames and outlines

void ZoltFisheyeDewarper::onFrame(zplayer::IQMediaSample* sample)
{
    if (!sample)
        return;
    {
        QMutexLocker lock(&m_gateMutex);
        if (m_gate) {
            QMutexLocker surfaceLock(&m_gate->mutex);
            if (m_gate->surface)
                m_gate->surface->uploadSample(sample);
        }
    }
    // exchange clears the flag as it reads it, so one setDewarped(true) sends outlines once, with
    // the first dewarped frame after it.
    if (m_polygonRefreshPending.exchange(false))
        RefreshPolygonData();
}

// Called on the GUI thread and, through onFrame, on the frame thread. The view and mount types are
// sent from the snapshot, so they match its outlines even if the properties have changed
// meanwhile.
void ZoltFisheyeDewarper::RefreshPolygonData()
{
    CZoltFishEyeCtrl* control = m_attachment.control.get();
    if (m_parentID.isEmpty() || !control)
        return;
    FisheyePolygonsPtr polygons = control->SnapshotPolygons();
    if (!polygons)
        return;
    emit sendPolygon(m_parentID, polygons, polygons->viewType, polygons->mountType);
}

// A playing player shows a change with its next frame; a paused one has none coming, so its
// current frame is processed again. Applies to region children only.
void ZoltFisheyeDewarper::refreshPicture()
{
    if (m_regionChild && m_input && m_input->playState() == ZoltPlayer::Paused)
        m_input->reprocessFisheyeFrame();
}

// ------------------------------------------------------------ dewarping, mount and view

void ZoltFisheyeDewarper::setDewarped(bool on)
{
    if (on == m_dewarped || !m_attachment.control)
        return;
    CZoltFishEyeCtrl* control = m_attachment.control.get();
    {
        // The engine decides first: if it has no fisheye control or refuses, m_dewarped keeps its
        // value and no signal is sent.
        std::lock_guard lock(*control->lock());
        if (!control->fisheyeControl() || control->fisheyeControl()->SetDewarpEnabled(on ? 1 : 0) < 0)
            return;
    }
    m_dewarped = on;
    m_polygonRefreshPending = on;
    refreshPicture();
    emit dewarpedChanged();
}

void ZoltFisheyeDewarper::setFisheyeMountType(int mount)
{
    if (mount == m_mountType || !isInitialized())
        return;
    CZoltFishEyeCtrl* control = m_attachment.control.get();
    {
        std::lock_guard lock(*control->lock());
        // A refused mount type leaves the property and the outlines as they were.
        if (control->fisheyeControl()->SetMountType(mount) < 0)
            return;
    }
    m_mountType = mount;
    emit fisheyeMountTypeChanged();
    RefreshPolygonData();
    refreshPicture();
}

void ZoltFisheyeDewarper::setFisheyeViewType(int view)
{
    if (view == m_viewType || !isInitialized())
        return;
    m_viewType = view;
    CZoltFishEyeCtrl* control = m_attachment.control.get();
    // The control keeps its own copy, which onRecvFisheyeParentModifyChild reads to choose the
    // quadrant; m_viewType serves the cruise step and the surface.
    control->setViewType(view);
    {
        std::lock_guard lock(*control->lock());
        control->fisheyeControl()->SetViewType(view);
    }
    emit fisheyeViewTypeChanged();
}

// The index lives in the control, so it reads 0 without one, and a newly made control starts at 0
// again.
int ZoltFisheyeDewarper::quadIdx() const
{
    return m_attachment.control ? m_attachment.control->quadIndex() : 0;
}

void ZoltFisheyeDewarper::setQuadIdx(int index)
{
    if (!m_attachment.control || index == m_attachment.control->quadIndex())
        return;
    m_attachment.control->setQuadIndex(index);
    emit quadIdxChanged();
}

// ------------------------------------------------------------ PTZ

QVector3D ZoltFisheyeDewarper::getFishEyePTZ(int iIdx)
{
    if (!isInitialized())
        return {};
    float pan = 0, tilt = 0, zoom = 0;
    // Only negative results are failures; 1, returned while dewarping is off, still yields the
    // values. A failure gives (0, 0, 0), which looks the same as a camera at zero.
    if (m_attachment.control->GetPTZ(&pan, &tilt, &zoom, iIdx) < 0)
        return {};
    return {pan, tilt, zoom};
}

void ZoltFisheyeDewarper::setFishEyePTZ(int iIdx, QVector3D vecPTZ)
{
    if (!isInitialized())
        return;
    m_attachment.control->SetPTZ(vecPTZ.x(), vecPTZ.y(), vecPTZ.z(), iIdx);
    emit fisheyPTZChanged();
}

void ZoltFisheyeDewarper::setFisheyePTZ(const QVector3D& ptz)
{
    setFishEyePTZ(0, ptz);
}

void ZoltFisheyeDewarper::onRecvFisheyeParentModifyChild(QString id, float pan, float tilt, float zoom,
                                                         bool absolute)
{
    // Ignores changes meant for the children of another parent.
    if (id != m_parentID || !isInitialized())
        return;
    CZoltFishEyeCtrl* control = m_attachment.control.get();
    // An absolute position goes to the selected quadrant in the quad view and to index 0 in other
    // views. A relative move takes no index.
    if (absolute)
        control->SetPTZ(pan, tilt, zoom, control->viewType() == QUADVCAM ? control->quadIndex() : 0);
    else
        control->MovePTZ(pan, tilt, zoom);
    RefreshPolygonData();
    refreshPicture();
}

void ZoltFisheyeDewarper::onSetMousePressed(bool bPressed, int iMouseX, int iMouseY)
{
    // Only the change from released to pressed sets the drag's start; a repeated press leaves it
    // alone.
    if (bPressed && !m_mousePressed) {
        m_lastMouseX = iMouseX;
        m_lastMouseY = iMouseY;
    }
    m_mousePressed = bPressed;
}

bool ZoltFisheyeDewarper::onSetMouseMove(int iMouseX, int iMouseY)
{
    if (!m_attachment.control || !m_mousePressed || !isInitialized())
        return false;
    const int dx = iMouseX - m_lastMouseX, dy = iMouseY - m_lastMouseY;
    // A tenth of a unit per pixel, with each axis ignored below 10 pixels. From (100, 100) to
    // (115, 96), dx = 15 pans by 1.5 and dy = -4 leaves the tilt alone. Tilt is negated because
    // screen y grows downwards.
    const float dPan = std::abs(dx) >= 10 ? float(dx) * 0.1f : 0.0f;
    const float dTilt = std::abs(dy) >= 10 ? -float(dy) * 0.1f : 0.0f;
    m_attachment.control->MovePTZ(dPan, dTilt, 0);
    RefreshPolygonData();
    refreshPicture();
    m_lastMouseX = iMouseX;
    m_lastMouseY = iMouseY;
    return true;
}

void ZoltFisheyeDewarper::onSetMouseWheel(int iWheelAngleY)
{
    if (!isInitialized())
        return;
    // Only the sign of the angle counts: each event zooms by 0.1, however far the wheel turned.
    m_attachment.control->MovePTZ(0, 0, iWheelAngleY > 0 ? 0.1f : -0.1f);
    RefreshPolygonData();
    refreshPicture();
}

void ZoltFisheyeDewarper::setPTZCommand(int iCommand)
{
    if (!isInitialized())
        return;
    // Pan, tilt and zoom steps indexed by command: 0 to 3 move along one axis, 4 to 7 diagonally,
    // 8 and 9 zoom. Any other command becomes a move of zero.
    static const float kMoves[10][3] = {{0, 1, 0},  {0, -1, 0},  {-1, 0, 0}, {1, 0, 0},  {-1, 1, 0},
                                        {1, 1, 0},  {-1, -1, 0}, {1, -1, 0}, {0, 0, 0.1f}, {0, 0, -0.1f}};
    const float* m = iCommand >= 0 && iCommand < 10 ? kMoves[iCommand] : nullptr;
    m_attachment.control->MovePTZ(m ? m[0] : 0, m ? m[1] : 0, m ? m[2] : 0);
}

QVector3D ZoltFisheyeDewarper::getPtzByRegionIdx(int iRegionIdx, int iMaxRegionCount, int iMountType)
{
    qDebug() << "getPtzByRegionIdx" << iRegionIdx << iMaxRegionCount << iMountType;
    if (iMaxRegionCount == 0 || (iMountType != WALL && iMountType != CEILING && iMountType != TABLE))
        return {};
    // Regions are numbered two steps away from pan 0. With 8 regions the step is 45, so region 0
    // has k = 2: pan 90 on a ceiling, and 180 - 90 = 90 with tilt -70 on a table.
    const int k = (iRegionIdx + 2) % iMaxRegionCount;
    const double step = 360.0 / iMaxRegionCount;
    if (iMountType == CEILING)
        return {float(k * step), 70, 7};
    // A wall view covers no full circle, so its first 12 regions come from a table around the
    // picture's edge; further ones use the formula below.
    if (iMountType == WALL && iRegionIdx >= 0 && iRegionIdx < 12) {
        static const float kPan[12] = {70, 70, 70, 70, 0, -70, -70, -70, -70, -70, 0, 70};
        static const float kTilt[12] = {35, 0, -35, -55, -70, -55, -35, 0, 35, 55, 70, 55};
        return {kPan[iRegionIdx], kTilt[iRegionIdx], 7};
    }
    return {float(180 - k * step), -70, 7};
}

void ZoltFisheyeDewarper::setQuadVCamPTZ()
{
    if (!isInitialized())
        return;
    static const float kWall[4][3] = {{0, 0, 0}, {0, 0, 5}, {60, 0, 5}, {-60, 0, 5}};
    static const float kCeiling[4][3] = {{0, 0, 0}, {0, 0, 5}, {60, 60, 5}, {240, 0, 5}};
    static const float kTable[4][3] = {{0, 0, 0}, {0, 0, 5}, {60, -60, 5}, {240, 0, 5}};
    // One row per quadrant, chosen by the current mount type; set the mount first, as without a
    // known one nothing moves.
    const float(*table)[3] = m_mountType == WALL      ? kWall
                             : m_mountType == CEILING ? kCeiling
                             : m_mountType == TABLE   ? kTable
                                                      : nullptr;
    if (!table)
        return;
    for (int i = 0; i < 4; ++i)
        m_attachment.control->SetPTZ(table[i][0], table[i][1], table[i][2], i);
}

QVector3D ZoltFisheyeDewarper::getCvtRectToVCamPanTiltZoom(const QRectF& rect)
{
    if (!isInitialized() || !m_attachment.control->makerControl())
        return {};
    CZoltFishEyeCtrl* control = m_attachment.control.get();
    std::lock_guard lock(*control->lock());
    float pan = 0, tilt = 0, zoom = 1;
    // Takes two corners, not a size: x 0.25 with width 0.5 is passed as 0.25 and 0.75.
    if (control->makerControl()->MapRectToPTZ(float(rect.x()), float(rect.y()), float(rect.x() + rect.width()),
                                              float(rect.y() + rect.height()), &pan, &tilt, &zoom) < 0)
        return {};
    return {pan, tilt, zoom};
}

// Asks about the mount type passed in, which need not be the current one. 0 means no control or a
// failed query.
int ZoltFisheyeDewarper::getSupportViewList(int iMountType)
{
    CZoltFishEyeCtrl* control = m_attachment.control.get();
    if (!control)
        return 0;
    std::lock_guard lock(*control->lock());
    int32_t mask = 0;
    if (!control->fisheyeControl() || control->fisheyeControl()->GetSupportedViewTypes(iMountType, &mask) < 0)
        return 0;
    return mask;
}

// ------------------------------------------------------------ cruising

int ZoltFisheyeDewarper::cruisePeriod(FishEyeCrusingSpeed speed)
{
    switch (speed) {
    case Fastest: return 50;
    case Faster: return 100;
    case Medium: return 150;
    case Slower: return 300;
    case Slowest: return 500;
    // Callers stop the timer for Off and never start it with this 0, which would fire without
    // pause.
    default: return 0;
    }
}

void ZoltFisheyeDewarper::setCrusingSpeed(FishEyeCrusingSpeed speed)
{
    if (speed == m_cruiseSpeed)
        return;
    m_cruiseSpeed = speed;
    // Any other speed restarts the wait, so the first step comes one full new period later.
    if (speed == Off)
        m_cruiseTimer.stop();
    else
        m_cruiseTimer.start(cruisePeriod(speed));
    emit crusingSpeedChanged();
}

void ZoltFisheyeDewarper::setCrusingDirection(FishEyeCrusingDirection direction)
{
    if (direction == m_cruiseDirection)
        return;
    m_cruiseDirection = direction;
    emit crusingDirectionChanged();
}

void ZoltFisheyeDewarper::stopCruise()
{
    m_cruiseTimer.stop();
}

void ZoltFisheyeDewarper::OnCrusingTimer()
{
    CZoltFishEyeCtrl* control = m_attachment.control.get();
    // Sets the property to Off and signals it, so QML doesn't show a cruise that has ended.
    const auto switchOff = [this] {
        if (m_cruiseSpeed != Off) {
            m_cruiseSpeed = Off;
            m_cruiseTimer.stop();
            emit crusingSpeedChanged();
        }
    };
    if (!control) {
        switchOff();
        return;
    }
    // Wider views take bigger steps: a full turn of 360 needs 15, 30 or 120 steps. At Medium, 150
    // ms each, the last takes 18 seconds.
    const float step = m_viewType == FULL_PANORAMA_WIDE ? 24.0f : m_viewType == DUAL_PANORAMA ? 12.0f : 3.0f;
    switch (m_mountType) {
    // The signs are mirrored between ceiling and table, since one camera looks down and the other
    // up.
    case CEILING: control->MovePTZ(m_cruiseDirection == Counterclockwise ? -step : step, 0, 0); break;
    case TABLE: control->MovePTZ(m_cruiseDirection == Counterclockwise ? step : -step, 0, 0); break;
    case WALL: {
        float pan = 0, tilt = 0, zoom = 0;
        // Read before the move, so it shows what the previous tick achieved. The wall cruise
        // swings back and forth and ignores the chosen direction.
        control->GetPTZ(&pan, &tilt, &zoom, 0);
        control->MovePTZ(m_wallCruiseForward ? step : -step, 0, 0);
        // An unchanged pan means the last step hit the limit. With a limit of 60, reads of 57, 60,
        // 60 flip the direction on the third tick and the fourth moves back. Without the reset to
        // -999 that fourth tick, which reads 60 again, would flip it a second time.
        if (m_wallCruiseLastPan == double(pan)) {
            m_wallCruiseForward = !m_wallCruiseForward;
            m_wallCruiseLastPan = -999;
        } else {
            m_wallCruiseLastPan = pan;
        }
        break;
    }
    default: switchOff(); return;
    }
    RefreshPolygonData();
    refreshPicture();
    // Checked again because a slot run by the signal above may have switched the cruise off.
    if (m_cruiseSpeed == Off)
        m_cruiseTimer.stop();
    else
        m_cruiseTimer.start(cruisePeriod(m_cruiseSpeed));
}
