#pragma once

// Registers the front end's templates ("PrefabsCache", "MessageDialog",
// "ActivityIndicator") and the "UiGallery" scene. Safe to call more than once.
void registerFrontendTemplates();
