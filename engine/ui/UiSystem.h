#pragma once

#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/UiDrawList.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class Canvas;
class GameObject;
class InputField;
class PointerTarget;

// The UI service: each frame, right after input, it lays out the canvases,
// hands fingers that begin on the UI to its widgets (the game no longer
// sees them) and leaves the rest to the game. It builds the draw list on
// demand: the renderer calls buildDrawList() once in its render phase.
class UiSystem : public Service {
public:
    static UiSystem& get() { return World::get().service<UiSystem>(); }
    static UiSystem* existing() { return World::get().findService<UiSystem>(); }
    UiSystem();
    ~UiSystem() override;

    // Fingers that move further than this (pixels) start a drag and no longer click.
    float dragThreshold = 12.0f;

    // --- canvases -----------------------------------------------------------
    void addCanvas(Canvas& c);
    void removeCanvas(Canvas& c);
    // Live canvases in draw order (sorting order, then creation).
    std::vector<Canvas*> canvases();

    // Applies every layout group (children before parents).
    void updateLayout();

    // --- taps ---------------------------------------------------------------------
    struct Hit {
        GameObject* object = nullptr;     // topmost element taking taps; null: the game's
        PointerTarget* target = nullptr;  // the widget that handles it, if any
        bool interactable = false;
    };
    Hit raycast(glm::vec2 screenPixels);

    // --- drawing --------------------------------------------------------------------
    const UiDrawList& buildDrawList();
    const UiDrawList& drawList() const { return drawList_; }

    // --- text input (the window feeds these while a field is focused) -------------
    InputField* focusedField() const;
    void setFocus(InputField* field);
    bool wantsTextInput() const { return focusedField() != nullptr; }
    void typeText(std::string_view utf8);
    void eraseBackward();
    // Return or done on the keyboard: ends editing.
    void submit() { setFocus(nullptr); }

    void beginFrame() override;
    int order() const override { return -90; }  // right after input

private:
    struct State;
    struct Candidate;
    struct Pointer {
        int finger = 0;
        Ref<PointerTarget> press;
        Ref<PointerTarget> drag;
        glm::vec2 pressPos{0.0f};
        glm::vec2 lastPos{0.0f};
        bool dragging = false;
    };
    template <class Visit>
    void walkCanvases(Visit&& visit);  // visit(GameObject&, const State&, const Parts&, int canvas)
    template <class Visit>
    void walk(GameObject& go, const State& parent, Visit& visit, int canvasIndex);
    void collectCandidates();
    void release(Pointer& p);
    Pointer* pointer(int finger);

    std::vector<Ref<Canvas>> canvases_;
    void orderCanvases(std::vector<Canvas*>& out);
    std::vector<Canvas*> walkOrder_, layoutOrder_;  // kept, so a frame allocates none
    std::vector<Touch> touchCopy_;
    std::vector<Candidate> candidates_;
    bool candidatesValid_ = false;
    std::vector<Pointer> pointers_;
    Ref<InputField> focused_;
    UiDrawList drawList_;
};

}  // namespace engine
