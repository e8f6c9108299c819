#pragma once
// Connects the server objects to this program's session: the data service,
// the user settings and GlobalData answer what channels and views ask of
// their session (ServerObjectHost).

namespace orv::registry {
// Installs the session host once; GUI thread.
void installServerObjectHost();
} // namespace orv::registry
