#pragma once

#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

namespace engine {
struct Picture;
}

// Reading what the server authored for prize and gift rows. Everything here
// is outside input: a bad value empties its own field and the row goes on.
namespace serverText {

// The member `key` of `row` is a JSON object written with single quotes
// ("{'en':'Prize','tr':'Ödül'}"); gives its member for `language`. A member
// that is missing, does not parse or lacks the language gives "" and one log line.
std::string localized(const nlohmann::ordered_json& row, const char* key,
                      const std::string& language);

// Opens the address that `row`'s member `key` holds for `language` (read as
// `localized` reads it) through the address service; nothing when the member
// is "" or the address is missing.
void openLink(const nlohmann::ordered_json& row, const char* key, const std::string& language);

// "RRGGBB" of `row`'s member `key`, or `fallback` (a visible colour) with one
// log line when it cannot be read.
glm::vec4 color(const nlohmann::ordered_json& row, const char* key, glm::vec4 fallback);

// Limits on a downloaded picture.
inline constexpr std::size_t kMaxPictureBytes = 2u << 20;
inline constexpr int kMaxPictureSide = 1024;

// Fetches an http or https picture and decodes it within the limits above.
// `done` runs once on the main thread: the picture, or null and the reason.
using PictureDone =
    std::function<void(std::shared_ptr<const engine::Picture> picture, const std::string& error)>;
void downloadPicture(const std::string& url, PictureDone done);

}  // namespace serverText
