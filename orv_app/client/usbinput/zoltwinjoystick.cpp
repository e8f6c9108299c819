/*
 * Turns events of the Axis control layer into preset and PTZ commands, and chooses between that
 * layer and a game controller. The constructor sets up the DirectInput manager; if that yields a
 * mapping, initDevices and releaseDevices return at once. Otherwise initDevices creates the layer
 * and registers onAxisEvent, which passes model 8311 events to handleJoystick. m_axisMutex keeps
 * set-up and release apart, since JoystickImpl runs initDevices on a pool thread.
 */
#include "usbinput/zoltwinjoystick.h"

#include <QDebug>

ZoltWinJoystick::ZoltWinJoystick(QObject* parent, std::unique_ptr<orv::platform::AxisControlLayer> axis,
    std::unique_ptr<orv::platform::JoystickInput> input)
    : IJoystick(parent)
{
    m_axis.layer = std::move(axis);
    m_directInput = new ZoltDirectInputManager(parent, this, std::move(input));
}

ZoltWinJoystick::~ZoltWinJoystick()
{
    releaseDevices();
    m_axis.layer.reset();
    // The DirectInput manager shares this object's parent; it must not
    // outlive the object its mapping signals.
    delete m_directInput;
    m_directInput = nullptr;
}

void ZoltWinJoystick::initDevices()
{
    if (m_directInput && m_directInput->mapping())
        return;
    std::lock_guard lock(m_axisMutex);
    if (m_axis.initialized) {
        qWarning() << "Axis manager is already initialized.";
        return;
    }
    if (!m_axis.layer || !m_axis.layer->create()) {
        qWarning() << "Axis manager init failed.";
        return;
    }
    // Set before connecting, so that releaseDevices still releases the created layer when
    // connectDevices answers with a negative value. If create fails, the flag stays false and a
    // later call can try again.
    m_axis.initialized = true;
    const long hr = m_axis.layer->connectDevices(
        [this](int model, int kind, int v1, int v2, int v3, int v4) { onAxisEvent(model, kind, v1, v2, v3, v4); });
    if (hr < 0)
        qWarning() << "Axis manager cannot detect devices.";
}

void ZoltWinJoystick::releaseDevices()
{
    if (m_directInput && m_directInput->mapping())
        return;
    std::lock_guard lock(m_axisMutex);
    if (!m_axis.initialized)
        return;
    m_axis.layer->release();
    m_axis.initialized = false;
}

void ZoltWinJoystick::onAxisEvent(int model, int kind, int value1, int value2, int value3, int value4)
{
    switch (model) {
    case 8311:
        handleJoystick(kind, value1, value2, value3, value4);
        break;
    case 8312:
    case 8313:
        break; // keypad and jog dial events have no effect
    default:
        qDebug() << "Get wrong joystick cmd";
        break;
    }
}

void ZoltWinJoystick::handleJoystick(int kind, int value1, int value2, int value3, int value4)
{
    if (kind == 1) {
        emit sendPresetCmd(value1);
        return;
    }
    if (kind != 0)
        return;
    const int x = value2, y = value3, z = value4;
    int32_t direction = -1;
    // The first match wins and directions come before zoom, so z counts only while x and y lie
    // strictly between their limits. With z at m_zCenter too, direction stays -1: no movement.
    if (x <= m_xMin && y < m_yMin)
        direction = ZoltPtzControler::PTZUpLeftBtn;
    else if (x <= m_xMin && y <= m_yMax)
        direction = ZoltPtzControler::PTZLeftBtn;
    else if (x < m_xMin)
        direction = ZoltPtzControler::PTZDownLeftBtn;
    else if (x <= m_xMax && y <= m_yMin)
        direction = ZoltPtzControler::PTZUpBtn;
    else if (x >= m_xMax && y <= m_yMin)
        direction = ZoltPtzControler::PTZUpRightBtn;
    else if (x >= m_xMax && y <= m_yMax)
        direction = ZoltPtzControler::PTZRightBtn;
    else if (x >= m_xMax)
        direction = ZoltPtzControler::PTZDownRightBtn;
    else if (y >= m_yMax)
        direction = ZoltPtzControler::PTZDownBtn;
    else if (z > m_zCenter)
        direction = ZoltPtzControler::PTZZoomInBtn;
    else if (z < m_zCenter)
        direction = ZoltPtzControler::PTZZoomOutBtn;
    // Repeated events for one direction send nothing. On a change the old command is released
    // before the new one is pressed: going from up to up-right sends PTZUpBtn false, then
    // PTZUpRightBtn true; returning to the centre sends only PTZUpRightBtn false.
    if (direction == m_activeDirection)
        return;
    if (m_activeDirection != -1)
        emit sendCmd(static_cast<ZoltPtzControler::PTZPanelButtonType>(m_activeDirection), false);
    m_activeDirection = direction;
    if (direction != -1)
        emit sendCmd(static_cast<ZoltPtzControler::PTZPanelButtonType>(direction), true);
}
