/*
 * Supplies the pixel decoder that Picture::decode calls, built on SDL_image. Bytes are wrapped as
 * a read-only stream, loaded into a surface, converted to one pixel format and copied into the
 * picture; each surface is freed on every path out.
 */
#include "engine/ui/PictureSdl.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <string>

#include "engine/ui/Picture.h"

namespace engine {

namespace {

bool decodeWithSdl(const uint8_t* bytes, size_t size, int maxSide, Picture& out,
                   std::string& error) {
    // The cast to int fits because Picture::decode caps the input at kMaxBytes, 8 MiB.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    if (!rw) return error = std::string("cannot read picture: ") + SDL_GetError(), false;
    // The 1 hands the stream over to be closed, even when loading fails.
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (!loaded) return error = std::string("cannot decode picture: ") + IMG_GetError(), false;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return error = std::string("cannot convert picture: ") + SDL_GetError(), false;
    if (rgba->w <= 0 || rgba->h <= 0 || rgba->w > maxSide || rgba->h > maxSide) {
        // Picture::decode words the refusal; only the size is needed for it.
        out.width = rgba->w;
        out.height = rgba->h;
        SDL_FreeSurface(rgba);
        return true;
    }
    out.width = rgba->w;
    out.height = rgba->h;
    // Surface rows may be padded, so pitch can exceed this packed width and rows are copied
    // singly.
    const size_t row = static_cast<size_t>(rgba->w) * 4;
    out.rgba.resize(row * static_cast<size_t>(rgba->h));
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(out.rgba.data() + row * y,
                    static_cast<const uint8_t*>(rgba->pixels) + rgba->pitch * y, row);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return true;
}

}  // namespace

void installSdlPictureDecoder() {
    Picture::setDecoder(&decodeWithSdl);
}

}  // namespace engine
