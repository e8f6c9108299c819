#pragma once
// The server-log archive a recording server collects for support, as the
// client downloads it.

#include <string>

namespace ArdunAgentData {

struct ServerLogDownloadData {
    std::string file_name; // out: the server's name for the archive (last path part only)
    std::string content;   // out: the archive's bytes when no target folder is given
    // In: when not empty, the archive streams into a file of this folder
    // (named file_name on success, nothing left behind on failure) and content
    // stays empty. Out: the saved file's full path.
    std::string target_folder;
    std::string saved_path;
};

} // namespace ArdunAgentData
