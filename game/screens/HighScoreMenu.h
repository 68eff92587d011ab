#pragma once

#include <array>

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleEffect.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

// The results scene: the new best counts up while the runner slows down,
// then what the run earned shows under it.
class HighScoreMenu : public engine::Component {
public:
    engine::Ref<engine::GameObject> velimo0, velimo1;
    engine::Ref<engine::Animator> velimo0Animator, velimo1Animator;
    engine::Ref<engine::Text> scoreText;
    // What the run earned, shown under the score once it has counted up:
    // the run's coins and akbils, the level and its missions met.
    engine::Ref<engine::Text> coinsEarnedText, akbilsEarnedText, levelText;
    std::array<engine::Ref<engine::Image>, 3> missionTicks;
    engine::Ref<engine::CanvasGroup> earned;
    engine::Ref<engine::Image> bg;
    engine::Ref<engine::ParticleEffect> particle;
    bool slowDownActive = false;
    float animSpeed = 1.0f;
    float minAnimSpeed = 0.2f;
    // The screen's jingle, played at the start when sound is on.
    engine::Ref<engine::AudioSource> sound;

    void Start() override;
    void Update() override;
    void ReturnToMenu();
    // Straight into the next run, through the game scene and its intro.
    void PlayAgain();

    // Fills the earned strip from the run that just ended.
    void showEarned();

private:
    int skin_ = -1;
};

// The "HighScoreMenu" scene's screen (the scene adds the runner and camera).
HighScoreMenu* buildHighScoreScene();
