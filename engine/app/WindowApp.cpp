#include "engine/app/WindowApp.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/AudioService.h"
#include "engine/audio/OpenALBackend.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/DataDirectory.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/ProgramCache.h"
#include "engine/render/RenderService.h"
#include "engine/render/UiPainterGL.h"
#include "engine/ui/PictureSdl.h"
#include "engine/ui/UiSystem.h"

namespace engine {

namespace {
// A finger that moves less than this (pixels) between down and up is a tap.
constexpr float kTapSlop = 24.0f;

// GLRenderer gets this as its function loader. open() makes the context current first, because on
// some platforms the addresses depend on it.
void* glProc(const char* name) {
    return SDL_GL_GetProcAddress(name);
}
}  // namespace

WindowApp::WindowApp(bool ownWorld) : App(ownWorld) {
    installSdlPictureDecoder();
}

WindowApp::~WindowApp() {
    makeCurrent();  // what goes below is this window's world's
    // The GL objects must go while their context is still current, and the
    // sound device before SDL shuts down.
    if (RenderService* r = RenderService::existing()) r->setRenderer(nullptr);
    gl_ = nullptr;
    if (AudioService* a = World::get().findService<AudioService>()) a->setBackend(nullptr);
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    if (sdlStarted_) {
        IMG_Quit();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        SDL_Quit();
    }
}

bool WindowApp::open(const Options& o) {
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // the mouse is one finger, made here
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = std::string("no display: ") + SDL_GetError();
        return false;
    }
    sdlStarted_ = true;
    // Without a reachable display SDL may settle for a driver that shows
    // nothing; that is no window unless it was asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy") &&
        !(wanted && std::string(wanted) == driver)) {
        error_ = std::string("no display: only the ") + driver + " video driver is available";
        return false;
    }
    IMG_Init(IMG_INIT_PNG);

    struct Attempt {
        int profile, major, minor, samples;
    };
    std::vector<Attempt> attempts;
#if defined(__ANDROID__) || defined(__EMSCRIPTEN__)
    attempts.push_back({SDL_GL_CONTEXT_PROFILE_ES, 3, 0, o.multisample});
#else
    attempts.push_back({SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, o.multisample});
    if (o.multisample > 0) attempts.push_back({SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, 0});
    attempts.push_back({SDL_GL_CONTEXT_PROFILE_ES, 3, 0, 0});
#endif
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    for (const Attempt& a : attempts) {
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, a.samples > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, a.samples);
        window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   o.width, o.height, flags);
        if (!window_) {
            error_ = std::string("cannot open a window: ") + SDL_GetError();
            continue;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (context_) break;
        error_ = std::string("no OpenGL 3.3 context: ") + SDL_GetError();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (!window_ || !context_) return false;
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
#ifdef __EMSCRIPTEN__
    vsync_ = true;  // the page's animation frames pace the loop
#else
    SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
    vsync_ = SDL_GL_GetSwapInterval() != 0;
#endif

    // Linked programs from the last run: compiling shaders is most of a cold start.
    gl::setProgramCacheDirectory(dataDirectory() / "gl-programs");
    auto gl = std::make_unique<GLRenderer>(&glProc);
    if (!gl->ok()) {
        error_ = gl->error();
        gl.reset();
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        context_ = nullptr;
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    Log::info("renderer: " + gl->description());
    gl->setUiPainter(std::make_unique<UiPainterGL>());
    gl_ = gl.get();
    RenderService& rs = RenderService::get();
    rs.setRenderer(std::move(gl));
    rs.drawUi = true;
    // Something draws now: templates and scenes get their looks.
    World::get().looks = true;

    if (o.audio) {
        if (auto al = OpenALBackend::open()) {
            Log::info(std::string("sound: ") + (al->deviceName() ? al->deviceName() : "OpenAL"));
            World::get().service<AudioService>().setBackend(std::move(al));
        } else {
            Log::info("sound: no audio device, playing silently");
        }
    }

    updateScreenSize();
    lastCounter_ = SDL_GetPerformanceCounter();
    deadline_ = lastCounter_;
    return true;
}

void WindowApp::updateScreenSize() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    // A window without area leaves Screen at its last real size.
    if (w > 0 && h > 0) Screen::setSize(w, h);
}

// Mouse events use window units while Screen holds drawable pixels, which differ on high-density
// displays. In a 400x800 window with an 800x1600 drawable, (100, 200) doubles to (200, 400) and
// flips to (200, 1200).
glm::vec2 WindowApp::windowToPixels(float x, float y) const {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    const float sx = static_cast<float>(Screen::width()) / static_cast<float>(std::max(1, ww));
    const float sy = static_cast<float>(Screen::height()) / static_cast<float>(std::max(1, wh));
    // SDL counts y down from the top; the engine counts it up from the bottom.
    return {x * sx, static_cast<float>(Screen::height()) - y * sy};
}

// Maps SDL's arbitrary 64-bit finger id to a small engine id, kept until releaseFinger(). Without
// `create` an unknown finger gives -1, which lets the caller drop a move or lift whose press was
// not seen.
int WindowApp::fingerFor(int64_t sdlFinger, bool create) {
    if (auto it = fingers_.find(sdlFinger); it != fingers_.end()) return it->second;
    if (!create) return -1;
    // The lowest id not in use, so a lone finger is always 0.
    int id = 0;
    // With 0 and 2 held, 0 is taken and 1 is free; the break comes before ++id, so id stays at 1.
    // The mouse's id is compared separately because it has no lasting entry in the map.
    for (bool taken = true; taken; ++id) {
        taken = id == mouseFinger_;
        for (const auto& [k, v] : fingers_) taken = taken || v == id;
        if (!taken) break;
    }
    fingers_[sdlFinger] = id;
    return id;
}

void WindowApp::releaseFinger(int64_t sdlFinger) {
    fingers_.erase(sdlFinger);
}

void WindowApp::handleEvent(const SDL_Event& e) {
    Input& in = Input::get();
    const auto down = [&](int finger, glm::vec2 p) {
        in.pushTouchDown(finger, p);
        presses_[finger] = Press{p};
    };
    const auto up = [&](int finger, glm::vec2 p, bool cancel) {
        in.pushTouchUp(finger, p, cancel);
        auto it = presses_.find(finger);
        const bool tap =
            !cancel && it != presses_.end() && glm::length(p - it->second.start) <= kTapSlop;
        if (it != presses_.end()) presses_.erase(it);
        if (tap && onTap) onTap(p);
    };
    switch (e.type) {
        case SDL_QUIT:
            requestQuit();
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            setFocus(false);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            setFocus(true);
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:  // a browser tab in the background
                    setFocus(false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    setFocus(true);
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                    updateScreenSize();
                    break;
                default:
                    break;
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // the mouse is handled as itself
            const glm::vec2 p(e.tfinger.x * static_cast<float>(Screen::width()),
                              (1.0f - e.tfinger.y) * static_cast<float>(Screen::height()));
            if (e.type == SDL_FINGERDOWN) {
                down(fingerFor(e.tfinger.fingerId, true), p);
            } else if (e.type == SDL_FINGERMOTION) {
                const int f = fingerFor(e.tfinger.fingerId, false);
                if (f >= 0) in.pushTouchMove(f, p);
            } else {
                const int f = fingerFor(e.tfinger.fingerId, false);
                if (f >= 0) up(f, p, false);
                releaseFinger(e.tfinger.fingerId);
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            // Touches also arrive as synthetic mouse events; they were taken as fingers.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            if (!mouseDown_) {
                mouseDown_ = true;
                mouseFinger_ = -1;
                mouseFinger_ = fingerFor(INT64_MIN, true);
                releaseFinger(INT64_MIN);
                down(mouseFinger_, windowToPixels(static_cast<float>(e.button.x),
                                                  static_cast<float>(e.button.y)));
            }
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
            in.pushTouchMove(mouseFinger_, windowToPixels(static_cast<float>(e.motion.x),
                                                          static_cast<float>(e.motion.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
                !mouseDown_)
                break;
            mouseDown_ = false;
            up(mouseFinger_,
               windowToPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y)),
               false);
            mouseFinger_ = -1;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) break;
            const bool isDown = e.type == SDL_KEYDOWN;
            UiSystem* ui = UiSystem::existing();
            if (isDown && ui && ui->wantsTextInput()) {
                if (e.key.keysym.sym == SDLK_BACKSPACE) {
                    ui->eraseBackward();
                    break;
                }
                if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) {
                    ui->submit();
                    break;
                }
            }
            switch (e.key.keysym.sym) {
                case SDLK_ESCAPE:
                case SDLK_AC_BACK:
                    in.pushKey(Key::Escape, isDown);
                    break;
                case SDLK_LEFT:
                    in.pushKey(Key::Left, isDown);
                    break;
                case SDLK_RIGHT:
                    in.pushKey(Key::Right, isDown);
                    break;
                case SDLK_UP:
                    in.pushKey(Key::Up, isDown);
                    break;
                case SDLK_DOWN:
                    in.pushKey(Key::Down, isDown);
                    break;
                case SDLK_SPACE:
                    in.pushKey(Key::Space, isDown);
                    break;
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    in.pushKey(Key::Return, isDown);
                    break;
                default:
                    break;
            }
            break;
        }
        case SDL_TEXTINPUT:
            if (UiSystem* ui = UiSystem::existing(); ui && ui->wantsTextInput())
                ui->typeText(e.text.text);
            break;
        default:
            break;
    }
}

void WindowApp::setFocus(bool focused) {
    if (focused == focused_) return;
    App::setFocus(focused);
}

bool WindowApp::frame() {
    if (!window_) return false;
    // The on-screen keyboard follows the UI's text field.
    if (UiSystem* ui = UiSystem::existing()) {
        const bool want = ui->wantsTextInput();
        if (want != static_cast<bool>(SDL_IsTextInputActive())) {
            if (want)
                SDL_StartTextInput();
            else
                SDL_StopTextInput();
        }
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
    if (quitRequested()) return false;

    const uint64_t now = SDL_GetPerformanceCounter();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    double real = static_cast<double>(now - lastCounter_) / freq;
    lastCounter_ = now;
    lastDelta_ = real;
    // The game clock stands still while the app is in the background.
    const bool paused = !focused_ && pauseWhenUnfocused;
    if (fixedFrameTime > 0.0) {
        if (paused) {
            // A fixed step is all or nothing: paused, no step is played.
            waitForNextFrame(0.05);
            return !quitRequested();
        }
        real = fixedFrameTime;
    } else {
        // On a grid of 1/6000 s, so that a run's replay can hold its frames
        // exactly (the game cannot feel a sixth of a millisecond).
        real = std::round(real * 6000.0) / 6000.0;
    }
    if (beforeFrame) beforeFrame();
    runFrame(paused ? 0.0 : real);
    if (beforePresent) beforePresent();
    SDL_GL_SwapWindow(window_);

    waitForNextFrame(
        paused ? 0.05 : 1.0 / (Screen::targetFrameRate() > 0 ? Screen::targetFrameRate() : 60));
    return !quitRequested();
}

void WindowApp::waitForNextFrame(double period) {
    // Deadlines step by whole periods, so the rate holds on average though
    // SDL_Delay counts whole milliseconds; sleeping, not spinning, spares a
    // phone's battery.
#ifdef __EMSCRIPTEN__
    // The page may not sleep: the browser calls the next frame when it is due.
    static_cast<void>(period);
    return;
#endif
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    const auto ticks = static_cast<uint64_t>(period * freq);
    const uint64_t now = SDL_GetPerformanceCounter();
    deadline_ += ticks;
    // A frame that ran late starts a new schedule rather than rushing; so does
    // one that vsync already held to about the period (no drift against it).
    const bool pacedBySwap = vsync_ && deadline_ > now && deadline_ - now < ticks / 4;
    if (deadline_ <= now || pacedBySwap || deadline_ > now + 2 * ticks) {
        deadline_ = now;
        return;
    }
    const auto ms = static_cast<Uint32>(static_cast<double>(deadline_ - now) * 1000.0 / freq);
    if (ms > 0) SDL_Delay(ms);
}

int WindowApp::run() {
    while (frame()) {
    }
    return 0;
}

bool WindowApp::saveScreenshot(const std::string& path) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // gl_ is null until open() has succeeded, so a call before that ends here.
    if (!gl_ || !gl_->readPixels(w, h, rgba)) {
        Log::error("screenshot: no frame to read");
        return false;
    }
    // The window has no alpha to speak of: save it opaque.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    // The surface uses rgba's memory without copying it, so the vector must outlive it and
    // SDL_FreeSurface() leaves the pixels alone. The pitch of w * 4 means rows packed without
    // padding.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        Log::error(std::string("screenshot: ") + SDL_GetError());
        return false;
    }
    const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
    if (!ok) Log::error("screenshot: cannot write " + path + ": " + IMG_GetError());
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace engine
