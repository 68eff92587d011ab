#pragma once

#include <functional>
#include <string>

#include "engine/core/Log.h"

// The connectivity and update dialog. Until the dialog lands it only says
// in the log that it would be shown.
class NetCheckerDialog {
public:
    NetCheckerDialog() = delete;

    static void show(const std::string& type, std::function<void()> ok) {
        (void)ok;
        engine::Log::info("NetCheckerDialog: " + type);
    }
};
