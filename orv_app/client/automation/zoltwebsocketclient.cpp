#include "zoltwebsocketclient.h"
