#pragma once
// Owner-only folders and files for what the programs keep about the user:
// databases, logs, traffic dumps and crash dumps hold server replies, camera
// lists and settings that no other local user may read. Folders are made
// 0700 and files 0600 whatever the process umask; folders and files left by
// older runs with wider modes are tightened.
//
// Only entries owned by the calling user are changed, symbolic links are
// never followed, and nothing outside the given folder is touched.

#include <QString>

#include <spdlog/common.h>

namespace orv::privatefiles {

constexpr unsigned kFolderMode = 0700;
constexpr unsigned kFileMode = 0600;

// Creates `path` with every missing parent, each made 0700; an existing
// `path` is made 0700 too when `tightenExisting` is set. False when the
// folder does not exist afterwards.
bool makeFolder(const QString& path, bool tightenExisting = true);

// Walks `root` (not following symbolic links, not leaving its file system)
// and takes group and other permissions away: folders to 0700, files to
// 0600. Returns the number of entries changed; -1 when `root` is missing.
int tightenTree(const QString& root);

// File event handlers for spdlog file sinks: every file the sink opens
// (the first one and each one after a rotation) is made 0600 at once.
spdlog::file_event_handlers fileHandlers();

} // namespace orv::privatefiles
