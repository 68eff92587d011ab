#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Animator;
class Button;
class GameObject;
class Image;
class Text;
}  // namespace engine

// The "SkinsMenu" scene's chooser: the characters on a stage 10 units
// apart, one in focus at a time. A horizontal swipe (one per touch) or the
// arrow keys move to a neighbour; the second character is bought for the
// rules' "dedePrice" coins; selecting stores the choice and returns to "Game".
class SkinsMenu : public engine::Component {
public:
    static constexpr float kSkinSpacing = 10.0f;  // world units between the models
    static constexpr float kMoveSeconds = 0.25f;  // each of the camera's two moves

    std::vector<engine::Ref<engine::GameObject>> skins;
    std::int32_t skinIndex = 0;
    std::vector<std::string> skinCosts;  // none for the skin to come
    engine::Ref<engine::Text> skinNameText, skinDescText, skinCostText;
    engine::Ref<engine::GameObject> selectButton;
    std::vector<engine::Ref<engine::Image>> baloncuklar;  // the page dots
    bool IsSkinSelected = false;
    bool swiped_ = false;  // this gesture already turned the carousel

    // The name and description labels of each skin.
    struct Skin {
        const char* name;
        const char* description;
    };
    static constexpr std::array<Skin, 3> kSkins = {{{"VELİMO", "THE_ORIGINAL"},
                                                    {"OLD_MAN", "WHAT_IS_THIS_AWFUL_SMELL"},
                                                    {"MEAN_PANDA", "COMING_SOON"}}};
    static constexpr glm::vec4 kDotColor{0.5f, 0.5f, 0.5f, 1.0f};
    static constexpr glm::vec4 kFocusDotColor{0.05f, 0.9f, 0.9f, 1.0f};

    void Start() override;
    void Update() override;

    void SwipeLeft();   // the next skin
    void SwipeRight();  // the previous skin
    void FocusSkinStart();
    void FocusSkin();

    void OnBuySkinButtonClicked();
    void OnSelectSkinButtonClicked();
    void OnBackButtonClicked();

    // The rules' price of the second skin.
    static std::int32_t dedePrice();
    // Whether the second skin was bought.
    static bool grandpaOwned();

private:
    void move(int step);
    void buyConfirmed();
};

// The character on the stage: every second loop of its idle animation it
// plays one of eight variations, chosen at random.
class SkinMenuVelimo : public engine::Component {
public:
    std::int32_t counter = 0;
    std::array<std::string, 8> anims = {"bored",       "sinek",   "happy2",     "lookaround1",
                                        "lookaround2", "prepare", "lookbehind", "shrug"};
    engine::Ref<engine::Animator> animator;

    void Awake() override;
    // Called by the idle animation at the end of each loop.
    void IncrementCounter();
};
