#pragma once

#include <string>

// The word of the day as the banners and the run screen show it: spaced out
// letter by letter (UTF-8 letters, so a Turkish word is not split inside a
// letter), its first `collected` letters coloured; more than the word has
// colours the whole word.
std::string wordOfTheDayMarkup(const std::string& word, int collected);
