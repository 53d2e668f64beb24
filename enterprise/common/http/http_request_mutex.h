// The one mutex of the process held for the whole of every HTTP request, so that no two
// requests ever run at once.
#pragma once

#include "core/common/static_mutex.h"

extern Common::StaticMutex HttpRequestMutex;
