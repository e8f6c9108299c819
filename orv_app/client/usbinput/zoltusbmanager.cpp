#include "usbinput/zoltusbmanager.h"

#include "usbinput/zoltwinjoystick.h"

#include "storage/removablevolumes.h"

#include <QFileInfo>

#include <QDebug>

namespace {
template <typename From, typename To>
void relaySignals(From* from, To* to)
{
    QObject::connect(from, &From::sendCmd, to, &To::sendCmd);
    QObject::connect(from, &From::sendPresetCmd, to, &To::sendPresetCmd);
    QObject::connect(from, &From::sendPlaybackCmd, to, &To::sendPlaybackCmd);
    QObject::connect(from, &From::sendPlaybackFrameCmd, to, &To::sendPlaybackFrameCmd);
    QObject::connect(from, &From::sendChangeActiveChannel, to, &To::sendChangeActiveChannel);
    QObject::connect(from, &From::usbDiskChanged, to, &To::usbDiskChanged);
}
} // namespace

JoystickImpl::JoystickImpl(QObject* parent, ZoltWinJoystick* joystick) : QObject(parent)
{
    qRegisterMetaType<ZoltPtzControler::PTZPanelButtonType>("ZoltPtzControler::PTZPanelButtonType");
    m_joystick = joystick ? joystick : new ZoltWinJoystick(this);
    m_joystick->setParent(this);
    // Axis events arrive on the thread that delivers them; these relays then
    // queue to this object's (the GUI) thread.
    relaySignals(static_cast<IJoystick*>(m_joystick), this);
    startInit();
}

JoystickImpl::~JoystickImpl()
{
    releaseDevices();
    delete m_joystick; // before the DirectInput manager, a sibling child
    m_joystick = nullptr;
}

void JoystickImpl::startInit()
{
    m_initialized = true;
    ZoltWinJoystick* joystick = m_joystick;
    // A pool job whose end the release waits for in our own order (what the
    // set-up wrote is seen by the release, also by a thread checker).
    m_init = videoplayer::PoolTask::start([joystick] { joystick->initDevices(); });
}

void JoystickImpl::waitForInit() { m_init.waitForFinished(); }

bool JoystickImpl::init()
{
    if (m_initialized) {
        qDebug() << "Axis manager is already initialized.";
        return false;
    }
    startInit();
    return true;
}

void JoystickImpl::uninit() { releaseDevices(); }

void JoystickImpl::releaseDevices()
{
    // The pool's set-up must be over before anything it created is released.
    m_init.waitForFinished();
    if (m_joystick)
        m_joystick->releaseDevices();
    m_initialized = false;
}

ZoltUsbManager::ZoltUsbManager(QObject* parent) : ZoltUsbManager(parent, nullptr) {}

ZoltUsbManager::ZoltUsbManager(QObject* parent, JoystickImpl* impl) : QObject(parent)
{
    m_impl = impl ? impl : new JoystickImpl(this);
    m_impl->setParent(this);
    qRegisterMetaType<ZoltPtzControler::PTZPanelButtonType>("ZoltPtzControler::PTZPanelButtonType");
    relaySignals(m_impl, this);
}

orv::platform::RemovableVolumes* ZoltUsbManager::volumes()
{
    if (!m_volumes)
        setVolumes(new orv::platform::RemovableVolumes());
    return m_volumes;
}

void ZoltUsbManager::setVolumes(orv::platform::RemovableVolumes* volumes)
{
    delete m_volumes;
    m_volumes = volumes;
    m_volumes->setParent(this);
    connect(m_volumes, &orv::platform::RemovableVolumes::volumesChanged, this, &ZoltUsbManager::usbDiskChanged);
    connect(m_volumes, &orv::platform::RemovableVolumes::unmountFinished, this, &ZoltUsbManager::unmountFinished);
}

QStringList ZoltUsbManager::usbMountList()
{
    return volumes()->mountPoints();
}

bool ZoltUsbManager::folderExists(const QString& path) const
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

void ZoltUsbManager::unmountUsb(const QString& mountPoint)
{
    volumes()->unmount(mountPoint);
}

ZoltUsbManager::~ZoltUsbManager()
{
    if (m_impl)
        m_impl->uninit();
}
