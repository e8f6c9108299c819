#pragma once

// Publishes the audio-intelligence objects (audioAlert, audioStt, sttManager,
// audioSed) once the user's audio-intelligence switch is on, and keeps the
// services in step with the settings. Each set-up step runs at most once per
// process however often the switch is toggled.

class QQmlApplicationEngine;
class ZoltSttManager;

namespace orv::registry {

class AudioIntelWiring {
public:
    // At start-up: publish now when the switch is on, else on its first change to on.
    static void install(QQmlApplicationEngine* engine);

    // The manager published as sttManager; null before the set-up ran.
    static ZoltSttManager* sttManager();

    // Re-run steps; public so tests can observe them.
    static void keywordsStep();
    static void speechStep();
    static void soundEventStep();

private:
    static void onSwitch(QQmlApplicationEngine* engine);
    static void alertSetup(QQmlApplicationEngine* engine);
    static void speechAndSoundSetup(QQmlApplicationEngine* engine);
};

} // namespace orv::registry
