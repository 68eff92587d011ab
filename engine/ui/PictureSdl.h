#pragma once

namespace engine {

// Makes Picture::decode read PNG, JPEG, GIF and BMP through SDL_image.
void installSdlPictureDecoder();

}  // namespace engine
