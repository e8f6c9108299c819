#pragma once
// Dump folder location shared by the client side and the dump writer program,
// which must agree on it without Qt: "<data folder>/Dmp" where the data folder is
// $XDG_DATA_HOME (when absolute, else ~/.local/share) + "/ZOLT/OrvProClient".

#include <string>

namespace orv::platform::detail {

std::string dumpFolder();
// Creates ZOLT, ZOLT/OrvProClient and ZOLT/OrvProClient/Dmp one after the other;
// an existing folder is no error. False when the folder is not there afterwards.
bool makeDumpFolder();

} // namespace orv::platform::detail
