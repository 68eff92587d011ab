#pragma once

#include <string>
#include <string_view>

#include "engine/platform/HttpClient.h"

// Inside the HTTP client: the state every transport reads.
namespace engine::http_shared {

HttpLimits& currentLimits();
std::string& trustedCaFile();
std::string lower(std::string_view s);

}  // namespace engine::http_shared
