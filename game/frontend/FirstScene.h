#pragma once

// The app's first scene (registered under the empty name, never loaded by
// name): the platform services' start-up, then "Splash".
void buildFirstScene();
