// Fills the engine-class slots of the image, box and effector sprites. Call before the root
// registry is created.
#pragma once

void InstallSpriteClasses();
