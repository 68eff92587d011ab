/*
 * Reads single fields of server-written rows as text, link or colour, and fetches the pictures
 * that go with them. Each reader checks the field's kind before using it and answers a bad one
 * with an empty string, no action or the caller's fallback. openLink() gets its address through
 * localized(), so both share one format and its log lines. Nothing is kept between calls.
 */
#include "game/online/ServerTexts.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/UrlOpener.h"
#include "engine/ui/Picture.h"
#include "game/profile/Common.h"

namespace serverText {

std::string localized(const nlohmann::ordered_json& row, const char* key,
                      const std::string& language) {
    const auto it = row.is_object() ? row.find(key) : row.end();
    if (it == row.end() || !it->is_string()) {
        engine::Log::warning(std::string("server text: no ") + key);
        return {};
    }
    std::string text = it->get<std::string>();
    // JSON accepts only double quotes, so {'en':'Prize'} becomes {"en":"Prize"} before the parse.
    std::replace(text.begin(), text.end(), '\'', '"');
    // The false turns exceptions off: bad text comes back as a discarded value, which the next
    // test catches.
    const auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        engine::Log::warning(std::string("server text: ") + key + " does not parse");
        return {};
    }
    const auto value = doc.find(language);
    if (value == doc.end() || !value->is_string()) {
        engine::Log::warning(std::string("server text: ") + key + " has no " + language);
        return {};
    }
    return value->get<std::string>();
}

void openLink(const nlohmann::ordered_json& row, const char* key, const std::string& language) {
    const auto it = row.is_object() ? row.find(key) : row.end();
    // An empty member means there is no link, so it leaves before localized() would warn about it.
    // A missing member goes on and is logged there.
    if (it != row.end() && it->is_string() && it->get<std::string>().empty()) return;
    const std::string link = localized(row, key, language);
    if (!link.empty()) engine::UrlOpener::open(link);
}

glm::vec4 color(const nlohmann::ordered_json& row, const char* key, glm::vec4 fallback) {
    const auto it = row.is_object() ? row.find(key) : row.end();
    // A missing member, a non-string and an unreadable colour all fall through to the same warning
    // and fallback.
    if (it != row.end() && it->is_string())
        if (auto c = Common::HexToColor(it->get<std::string>())) return *c;
    engine::Log::warning(std::string("server text: ") + key + " is not a colour");
    return fallback;
}

void downloadPicture(const std::string& url, PictureDone done) {
    engine::Log::debug(url);
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web) {
        // Delivered on a later frame, as every answer is.
        engine::HttpClient::instance().get(
            "", [done](const engine::HttpResponse&) { done(nullptr, "not an http address"); });
        return;
    }
    engine::HttpClient::instance().get(url, [done](const engine::HttpResponse& r) {
        if (!r.ok) return done(nullptr, r.error.empty() ? "download failed" : r.error);
        // The byte limit, 2,097,152, is tested before decoding, so an oversized body never reaches
        // the decoder. The sides are known only afterwards: 1024 passes, 1025 does not.
        if (r.body.size() > kMaxPictureBytes) return done(nullptr, "picture too large");
        std::string why;
        auto picture = engine::Picture::decode(reinterpret_cast<const std::uint8_t*>(r.body.data()),
                                               r.body.size(), &why);
        if (!picture) return done(nullptr, why.empty() ? "picture does not decode" : why);
        if (picture->width > kMaxPictureSide || picture->height > kMaxPictureSide)
            return done(nullptr, "picture larger than 1024 x 1024");
        done(std::move(picture), "");
    });
}

}  // namespace serverText
