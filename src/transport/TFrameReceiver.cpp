#include "transport/TFrameReceiver.h"
