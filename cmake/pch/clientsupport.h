// The client's test-support headers (orv_app/client/tests/), for the test
// programs that link the simulator fixture and the waiting helpers and read
// that folder (cmake/OrvPch.cmake).
#pragma once

#include "clienttestsupport.h"
#include "dataservice_testsupport.h"
