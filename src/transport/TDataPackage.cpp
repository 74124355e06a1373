#include "transport/TDataPackage.h"
