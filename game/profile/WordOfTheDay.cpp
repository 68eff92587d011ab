#include "game/profile/WordOfTheDay.h"

#include <vector>

namespace {

// UTF-8 letters, so a Turkish word is spaced letter by letter, not byte by byte.
std::vector<std::string> letters(const std::string& word) {
    std::vector<std::string> out;
    for (size_t i = 0; i < word.size();) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        size_t n = c < 0x80           ? 1
                   : (c >> 5) == 0x6  ? 2
                   : (c >> 4) == 0xE  ? 3
                   : (c >> 3) == 0x1E ? 4
                                      : 1;
        if (i + n > word.size()) n = word.size() - i;
        out.push_back(word.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

std::string wordOfTheDayMarkup(const std::string& word, int collected) {
    const std::vector<std::string> ls = letters(word);
    // More collected letters than the word has colours the whole word.
    const int k =
        collected < 0
            ? 0
            : (collected > static_cast<int>(ls.size()) ? static_cast<int>(ls.size()) : collected);
    std::string head, tail;
    for (size_t i = 0; i < ls.size(); ++i) {
        std::string& part = static_cast<int>(i) < k ? head : tail;
        if (i > 0) (static_cast<int>(i) < k ? head : tail) += " ";
        part += ls[i];
    }
    if (k == 0) return tail;
    return "<color=#F7A52BFF>" + head + "</color>" + tail;
}
