/*
 * Defines the lock the curl transport holds during each request.
 */
#include "enterprise/common/http/http_request_mutex.h"

Common::StaticMutex HttpRequestMutex;
