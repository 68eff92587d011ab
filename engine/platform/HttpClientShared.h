#pragma once

#include <string>
#include <string_view>

#include "engine/platform/HttpClient.h"

// Inside the HTTP client: the state every transport reads.
namespace engine::http_shared {

HttpLimits& currentLimits();
std::string& trustedCaFile();
std::string lower(std::string_view s);
// Whether a caller's header may be sent: a name without a colon, and no line
// break in either part (it would start a header of its own).
bool headerAllowed(const std::string& name, const std::string& value);

}  // namespace engine::http_shared
