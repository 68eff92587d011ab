#pragma once

// The "SkinsMenu" scene: a stage with the three characters 10 units apart
// along x, the camera in front of the one in focus, and the chooser's labels,
// page dots and buttons over it.
void buildSkinsMenuScene();

// The scene's look (run only where something draws): the characters' models,
// the stage's colours, a plain backdrop and no bend or fog.
void dressSkinsMenuScene();
