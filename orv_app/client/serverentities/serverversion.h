// Whether a server's version texts fit this client: the three-part version
// comparison, the built-in table of lowest accepted versions, and the checks
// of a recording server and of a Center. A nonzero check result makes the
// caller refuse the server.
#pragma once

#include <cstdint>
#include <string>

// The client's own version, major.minor.patch.build.
extern const wchar_t* const kClientVersion;

constexpr uint32_t kVersionTooOld = 0xD3000002; // fewer than three parts, or below the lowest accepted
constexpr uint32_t kVersionNeedsNewerClient = 0xD3000003;
constexpr uint32_t kVersionNeedsNewerBuild = 0xD3000005;

// True when version is at least reference. The first three parts are
// compared as integers, major first; further parts are ignored. Either text
// with fewer than three parts, or a part that is not a decimal number, gives
// false.
bool CompareVersion(const std::string& version, const std::string& reference);
// True when version is at least reference over the first four parts, compared
// as integers in order; further parts are ignored. Either text with fewer
// than four parts, or one of them not a decimal number, gives false.
bool CompareVersion4(const std::string& version, const std::string& reference);
// The lowest accepted recording-server and Center versions of the built-in
// table; a table that does not parse leaves empty texts.
void ReadVersionLowerBounds(std::string& serverLower, std::string& centerLower);
uint32_t CheckServerVersion(const std::string& version);
uint32_t CheckCenterVersion(const std::string& version, const std::string& minimumClient);
// False (and one log line) for an empty lid.
bool IsLidPresent(const std::string& lid);
