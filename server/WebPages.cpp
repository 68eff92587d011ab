/*
 * Builds small HTML pages as strings: one that asks for a game update and one on privacy. Both
 * begin with pageHead(), which leaves the body open, and close it themselves. Operator text passes
 * through contentText(), which falls back to built-in wording, and then through htmlEscape()
 * before it joins the markup. pageLanguage() settles on "tr" or "en"; the page builders use their
 * built-in English for anything but "tr". Nothing is kept between calls.
 */
#include "server/WebPages.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace server::web {

// Works in one pass, so the & of an entity it adds is not escaped again. Text that is already
// escaped must not come back here: "&amp;" would turn into "&amp;amp;". Both kinds of quote are
// replaced, so the result also fits inside a quoted attribute.
std::string htmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += ch;
        }
    }
    return out;
}

namespace {

bool known(const std::string& tag) {
    return tag == "tr" || tag == "en";
}

}  // namespace

std::string pageLanguage(const std::string& asked, const std::string& acceptLanguage) {
    if (known(asked)) return asked;
    std::string best = "en";
    double bestQ = 0.0;
    // Bounds the work on a long header; languages named after the first 256 characters are not
    // seen.
    const std::string accept = acceptLanguage.substr(0, 256);
    // The last item has no comma, so its end is the string's size and pos then steps past it,
    // which ends the loop. An empty header gives one empty item, which known() refuses.
    for (std::size_t pos = 0; pos <= accept.size();) {
        const std::size_t comma = std::min(accept.find(',', pos), accept.size());
        const std::string item = accept.substr(pos, comma - pos);
        pos = comma + 1;
        const std::size_t semi = item.find(';');
        std::string tag = item.substr(0, semi);
        tag.erase(std::remove(tag.begin(), tag.end(), ' '), tag.end());
        tag = tag.substr(0, tag.find('-'));
        std::transform(tag.begin(), tag.end(), tag.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        // An item without a q counts as 1: "en;q=0.8,tr-TR" first takes en at 0.8, then tr at 1.0.
        double q = 1.0;
        const std::size_t qAt = semi == std::string::npos ? semi : item.find("q=", semi);
        if (qAt != std::string::npos) q = std::strtod(item.c_str() + qAt + 2, nullptr);
        // Strictly greater, so the earlier of two equal items stays and a language with q=0 is
        // never taken.
        if (known(tag) && q > bestQ) {
            best = tag;
            bestQ = q;
        }
    }
    return best;
}

std::string contentText(const Content& c, const char* key, const std::string& language,
                        const std::string& fallback) {
    const auto it = c.texts.find(key);
    // The lookup by language below needs an object, so this check comes first.
    if (it == c.texts.end() || !it->is_object()) return fallback;
    const auto lang = it->find(language);
    return lang != it->end() && lang->is_string() ? lang->get<std::string>() : fallback;
}

std::string pageHead(const std::string& language, const std::string& escapedTitle) {
    return "<!DOCTYPE html><html lang=\"" + htmlEscape(language) +
           "\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
           escapedTitle +
           "</title><style>body{font-family:sans-serif;background:#17213d;color:#fff;margin:0;"
           "padding:16px}h1{color:#ffd64d}table{width:100%;border-collapse:collapse;margin-bottom:"
           "24px}td{padding:8px;border-bottom:1px solid #3a4666}td.s{text-align:right;color:"
           "#ffd64d}a.b{display:inline-block;margin-top:16px;padding:12px 24px;border-radius:8px;"
           "background:#2fb86b;color:#fff;text-decoration:none;font-weight:bold}</style></head>"
           "<body>";
}

std::string updatePage(const Content& c, const std::string& language) {
    const bool tr = language == "tr";
    // Escaped once here, then used as it is in both the title and the heading.
    const std::string title = htmlEscape(contentText(
        c, "UPDATE_VELIMO", language, tr ? "Velimo'nun yeni sürümü çıktı" : "A new Velimo is out"));
    std::string html = pageHead(language, title) + "<h1>" + title + "</h1><p>" +
                       htmlEscape(contentText(c, "UPDATE_VELIMO_DESC", language,
                                              tr ? "Oynamaya devam etmek için oyunu güncelleyin."
                                                 : "Update the game to keep playing.")) +
                       "</p>";
    if (!c.storeLink.empty())
        html += "<a class=\"b\" href=\"" + htmlEscape(c.storeLink) + "\">" +
                htmlEscape(contentText(c, "UPDATE_VELIMO_STORE", language,
                                       tr ? "Mağazada aç" : "Open in the store")) +
                "</a>";
    return html + "</body></html>";
}

std::string privacyPage(const std::string& language) {
    const bool tr = language == "tr";
    const char* title = tr ? "Gizlilik" : "Privacy";
    std::string html = pageHead(language, title) + "<h1>" + title + "</h1>";
    const char* const en[] = {
        "The game keeps your coins, akbil, best score and settings on your phone.",
        "The game server keeps your player id, the name you play under, your best score of "
        "each month and the day you last played, so that the monthly leaderboard can rank you.",
        "If you enter the monthly contest, the server keeps the real name and phone number you "
        "give, only to reach you when you win a prize. Ask support and they are deleted.",
        "Nothing is sold or given to anyone else.",
    };
    const char* const trText[] = {
        "Oyun altınlarını, akbillerini, en iyi skorunu ve ayarlarını telefonunda saklar.",
        "Oyun sunucusu aylık sıralamada yer alabilmen için oyuncu kimliğini, oyundaki adını, "
        "her ayın en iyi skorunu ve en son oynadığın günü saklar.",
        "Aylık yarışmaya katılırsan verdiğin gerçek adı ve telefon numarasını yalnızca ödül "
        "kazandığında sana ulaşmak için saklar. Destekten iste, silinir.",
        "Hiçbir bilgi satılmaz, kimseyle paylaşılmaz.",
    };
    // The two arrays must keep the same number of lines: with different sizes the conditional
    // would yield a plain pointer, and this loop would not compile. The lines go in unescaped, so
    // markup characters in them need entities.
    for (const char* line : tr ? trText : en) html += std::string("<p>") + line + "</p>";
    return html + "</body></html>";
}

}  // namespace server::web
