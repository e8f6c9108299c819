#include "listmodeltypes.h"
