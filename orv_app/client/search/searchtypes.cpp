#include "searchtypes.h"
