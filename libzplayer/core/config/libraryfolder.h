#pragma once

#include <string>

namespace zplayer {

// Folder of the file that holds the engine's code (libzplayer.so, or the
// program that links the engine statically), without trailing separator.
// Computed once per process.
const std::string& GetLibraryFolder();

} // namespace zplayer
