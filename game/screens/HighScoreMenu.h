#pragma once

#include "engine/anim/Animator.h"
#include "engine/anim/ParticleEffect.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"

// The results scene: the new best counts up while the runner slows down.
class HighScoreMenu : public engine::Component {
public:
    engine::Ref<engine::GameObject> velimo0, velimo1;
    engine::Ref<engine::Animator> velimo0Animator, velimo1Animator;
    engine::Ref<engine::Text> scoreText;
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

private:
    int skin_ = -1;
};

// The "HighScoreMenu" scene's screen (the scene adds the runner and camera).
HighScoreMenu* buildHighScoreScene();
