#pragma once

// Inside the HTTP client: what its transports share (HttpShared.cpp).

#include <string>
#include <string_view>

#include "engine/platform/HttpClient.h"

namespace engine::http_detail {

HttpLimits& currentLimits();
// "" for the system's certificate authorities.
std::string& trustedCaFile();
std::string lower(std::string_view s);

}  // namespace engine::http_detail
