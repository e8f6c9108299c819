#pragma once
// Process-wide clients of the media engine (the announce controller, the live
// snapshot controller, the snapshot probes) hold engine objects that must be
// released before the media service is uninitialised. Each such client
// registers its release operation when it is first created.

#include <functional>

// Registers `release`; returns the id to unregister it with. Any thread.
int registerSharedMediaController(std::function<void()> release);
// Forgets a registration (the client was destroyed on its own).
void unregisterSharedMediaController(int id);

// Runs every registered release operation once, in registration order, and
// forgets them. Called with the media service holder's mutex held, before the
// media service is uninitialised.
void releaseSharedMediaControllers();
