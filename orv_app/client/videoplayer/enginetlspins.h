#pragma once

namespace zplayer {
struct IQMediaService;
}

// Hands the media engine every certificate pin of the local database, so
// that its own connections (live, playback, sessions) to a pinned
// self-signed server are accepted as the client's are. Called at start and
// after each new pin; false without a service or when the engine refused
// the list.
bool publishEngineTlsPins(zplayer::IQMediaService* service);
