#pragma once
// SealVerify's start-up, kept in the library so that tests can register the
// same QML types and find the same folders.

#include <QString>

namespace sealverifyapp {

// The QML types of zolt.sealverify and zolt.fileplayer 1.0.
void registerTypes();

// The client's log folder as seen from this program: the per-user
// application-data folder's parent + "/OrvProClient/log", cleaned. Needs the
// organisation and application names set.
QString clientLogFolder();

// The whole program: environment, log, translation, media service, windows,
// event loop. The event loop's exit code, or 1 when the window cannot load.
int run(int argc, char** argv);

} // namespace sealverifyapp
