#include "backend/src/app_state.h"
