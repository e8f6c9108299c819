#include "voiceinputhelper.h"

#include <QDebug>

using orv::platform::InjectedKey;

VoiceInputHelper::VoiceInputHelper(std::unique_ptr<orv::platform::KeyInjector> injector, QObject* parent)
    : QObject(parent), m_injector(injector ? std::move(injector) : orv::platform::createSystemKeyInjector())
{
}

VoiceInputHelper::~VoiceInputHelper() = default;

bool VoiceInputHelper::isSupported() const
{
    return m_injector->voiceTypingAvailable();
}

bool VoiceInputHelper::triggerOSVoiceInput()
{
    const std::vector<InjectedKey> batch{
        {kVkLeftWindows, false}, {kVkH, false}, {kVkH, true}, {kVkLeftWindows, true}};
    const int sent = m_injector->inject(batch);
    if (sent == int(batch.size())) {
        qDebug().noquote() << "[VoiceInput] Dispatched Win+H to launch Voice Typing.";
        m_started = true;
        return true;
    }
    qWarning().noquote() << "[VoiceInput] SendInput failed, sent" << sent << "events, GetLastError="
                         << m_injector->lastError();
    return false;
}

void VoiceInputHelper::stopOSVoiceInput()
{
    if (!m_started)
        return;
    m_injector->inject({{kVkEscape, false}, {kVkEscape, true}});
    qDebug().noquote() << "[VoiceInput] Dispatched Esc to dismiss Voice Typing.";
    m_started = false;
}
