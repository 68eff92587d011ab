#pragma once

#include <string>

#include "server/Content.h"

namespace server::web {

// The pages a browser asks for; the game never does.
inline constexpr const char* kUpdatePage = "update.html";
// The game's privacy button opens it ("?lang=tr|en").
inline constexpr const char* kPrivacyPage = "privacy.php";

// Every user or operator text goes into a page through this: no markup survives it.
std::string htmlEscape(const std::string& text);

// The page's language: `asked` ("?lang=") when it is "tr" or "en", else the
// most wanted of those in `acceptLanguage` ("tr-TR,tr;q=0.9,en;q=0.8"), else "en".
std::string pageLanguage(const std::string& asked, const std::string& acceptLanguage);

// content "texts" → key → language, else `fallback`; not escaped.
std::string contentText(const Content& c, const char* key, const std::string& language,
                        const std::string& fallback);

// The document up to and including <body>, with the pages' one style sheet.
std::string pageHead(const std::string& language, const std::string& escapedTitle);

// The page the rules' "androidLink" of the reference content points at: an
// outdated game's update button opens it where the store's own address
// cannot be opened (a desktop), and it links to the store when the content
// names one ("links" → "storeLink").
std::string updatePage(const Content& c, const std::string& language);

// What the game and this server keep about a player, and why.
std::string privacyPage(const std::string& language);

}  // namespace server::web
