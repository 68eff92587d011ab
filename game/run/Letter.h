#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"

// The characters of a UTF-8 word, one string per code point ("Ş" is two bytes, one letter).
std::vector<std::string> letterChars(const std::string& word);
// The name of the letter template's child for a character: the letter itself, or
// "CH", "GH", "IH", "OH", "SH", "UH" for the dotted and hooked ones.
std::string letterChildName(const std::string& character);
// Whether a word-of-the-day letter may be placed now.
bool letterCanBePlaced();
// The word banner with the letters collected (nothing while the word is unknown).
void showWordBanner();

// The letter pickup: taken by the runner, it counts towards the word of the day.
class Letter : public engine::Component {
public:
    void OnTriggerEnter(engine::Collider& other) override;
};

// On the root of the letter template: shows the child of its letter.
class PowerUpLetter : public engine::Component {
public:
    std::string type;
    void Start() override;
};
