// The tests read pictures as the game does: through SDL_image.
#include "engine/ui/PictureSdl.h"

namespace {

const bool kDecoderInstalled = [] {
    engine::installSdlPictureDecoder();
    return true;
}();

}  // namespace
