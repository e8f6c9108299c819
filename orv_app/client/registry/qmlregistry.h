#pragma once

// The one place where native classes become visible to the QML documents:
// Qt 5 import aliases, the com.zolt.* types, the meta-types of queued signals,
// the root-context properties and the engine-wide services.

#include "qt5compat.h" // registerQt5CompatModules, shared with SealVerify

class QQmlApplicationEngine;

namespace orv::registry {

// The value meta-types carried by queued signals between worker threads and
// the GUI thread; before any worker can emit them.
void registerMetaTypes();

// Every com.zolt.* type except the translator (registered with its context
// property, see below).
void registerQmlTypes();

// Root-context properties in their fixed order, the translator type, the
// image provider, the shutdown hook and the audio-intelligence objects.
// smoke: the command line held -smoke (usage analytics off).
void registerContextProperties(QQmlApplicationEngine* engine, bool smoke);

// The whole registry in start-up order.
void registerAll(QQmlApplicationEngine* engine, bool smoke);

// Module URIs, in registration order.
inline constexpr const char* kModules[] = {
    "com.zolt.video",         "com.zolt.emap",         "com.zolt.canvas",          "com.zolt.ptz",
    "com.zolt.exportControl", "com.zolt.smartSearch",  "com.zolt.usbmanager",      "com.zolt.timeline",
    "com.zolt.ardundata",     "com.zolt.soundeffect",  "com.zolt.dynamicgridview", "com.zolt.websocketclient",
    "com.zolt.dragFileArea",  "com.zolt.fileuploader", "com.zolt.translator",
};

} // namespace orv::registry
