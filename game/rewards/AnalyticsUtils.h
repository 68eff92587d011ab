#pragma once

#include <string>

#include "engine/platform/Log.h"

// Analytics. Until the sink lands events go to the debug log.
class AnalyticsUtils {
public:
    AnalyticsUtils() = delete;
    static void LogEvent(const std::string& name) { engine::Log::info("analytics: " + name); }
};
