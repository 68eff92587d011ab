#pragma once

#include "engine/core/Time.h"
#include "game/frontend/FrontendTemplates.h"
#include "game/profile/Lang.h"
#include "support/UiFixture.h"

// A headless scene with a "Canvas" and the front end's templates.
struct FrontendFixture : UiFixture {
    FrontendFixture() {
        registerFrontendTemplates();
        Lang::suffix = "en";
    }
    ~FrontendFixture() {
        engine::Time::setTimeScale(1.0f);
        Lang::suffix = "tr";
    }
};
