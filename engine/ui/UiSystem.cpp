/*
 * Keeps the registered canvases in draw order and walks their object trees, passing each element
 * its placement, group alpha and clip from the parent's State. One walk feeds both the draw list
 * and the tap candidates, so the topmost thing drawn is also the first one tested for a tap.
 * beginFrame() lays out, then turns touches into press, drag and click calls on widgets,
 * re-collecting candidates after events that may have changed the tree. buildDrawList() lays out
 * again and emits one item per visible graphic. Text focus lives here too and is moved by taps or
 * setFocus().
 */
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace engine {

// Unchecked cast: the caller must have tested kind first. Image is also the kind given to a
// graphic that is neither Text nor RawImage.
const Image& UiDrawItem::image() const {
    return *static_cast<const Image*>(graphic);
}
const Text& UiDrawItem::text() const {
    return *static_cast<const Text*>(graphic);
}
const RawImage& UiDrawItem::rawImage() const {
    return *static_cast<const RawImage*>(graphic);
}

// What a parent hands down to its children during a walk.
struct UiSystem::State {
    // Maps the element's own space to screen pixels; rect is expressed in that own space, while
    // clip is already in screen pixels.
    glm::mat3 toScreen{1.0f};
    UiRect rect;
    float alpha = 1.0f;
    bool interactable = true;
    bool blocks = true;
    bool clipped = false;
    UiRect clip;
};

// One element that can stop a tap. It stores the inverse transform, so a screen point is brought
// into the element's own space and tested against a plain rectangle even when the element is
// rotated.
struct UiSystem::Candidate {
    GameObject* object = nullptr;
    glm::mat3 fromScreen{1.0f};
    UiRect rect;
    bool clipped = false;
    UiRect clip;
};

UiSystem::UiSystem() {
    // Services made while the world runs a phase's service loop would be
    // added under its feet: make the ones taps lead to (input, and tweens
    // for the screens buttons open) now.
    World::get().service<Input>();
    World::get().service<TweenService>();
}
// Defined here because candidates_ holds Candidate, which the header only declares; destroying the
// vector needs the full type.
UiSystem::~UiSystem() = default;

void UiSystem::addCanvas(Canvas& c) {
    canvases_.push_back(&c);
    candidatesValid_ = false;
}

void UiSystem::removeCanvas(Canvas& c) {
    // Empty references are dropped along with the canvas itself.
    std::erase_if(canvases_, [&](const Ref<Canvas>& r) { return !r || r == &c; });
    candidatesValid_ = false;
}

std::vector<Canvas*> UiSystem::canvases() {
    std::vector<Canvas*> out;
    orderCanvases(out);
    return out;
}

// Fills out with the active root canvases. A nested canvas is left out because the walk reaches it
// as an ordinary child of its root. Ties keep the order in which canvases were added: sorting
// orders 1, 0, 1 give the second canvas, then the first, then the third.
void UiSystem::orderCanvases(std::vector<Canvas*>& out) {
    std::erase_if(canvases_, [](const Ref<Canvas>& r) { return !r; });
    out.clear();
    for (const auto& r : canvases_) {
        Canvas* c = r.get();
        if (c->isActiveAndEnabled() && !Canvas::isNested(c->gameObject())) out.push_back(c);
    }
    // Insertion sort: stable, few canvases, and no buffer to allocate each frame.
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t j = i; j > 0 && out[j]->sortingOrder < out[j - 1]->sortingOrder; --j)
            std::swap(out[j], out[j - 1]);
}

namespace {
// Clamping hi to at least lo keeps the size from going negative when the boxes don't meet: x
// ranges 0..10 and 20..25 give lo 20 and hi 20, so the width is 0.
UiRect intersect(const UiRect& a, const UiRect& b) {
    const glm::vec2 lo = glm::max(a.min(), b.min());
    const glm::vec2 hi = glm::max(lo, glm::min(a.max(), b.max()));
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// What a component is to the UI, worked out once per concrete type: the
// walks run every frame over every element, and dynamic casts add up.
enum Role : uint16_t {
    kRect = 1,
    kGroup = 2,
    kMask = 4,
    kScroll = 8,
    kTarget = 16,
    kSelectable = 32,
    kGraphic = 64,
    kText = 128,
    kRaw = 256,
    kLayout = 512,
    kCanvas = 1024,
};
// Looks up the exact dynamic type in a short list and runs the casts only the first time a type is
// seen. The bits add up, so a class deriving from several of these gets them all. A set bit is
// what makes the static_casts elsewhere in these walks valid.
uint16_t roleOf(Component* c) {
    static std::vector<std::pair<const std::type_info*, uint16_t>> known;
    const std::type_info* t = &typeid(*c);
    for (const auto& k : known)
        if (k.first == t) return k.second;
    uint16_t r = 0;
    if (dynamic_cast<RectTransform*>(c)) r |= kRect;
    if (dynamic_cast<CanvasGroup*>(c)) r |= kGroup;
    if (dynamic_cast<RectMask*>(c)) r |= kMask;
    if (dynamic_cast<ScrollList*>(c)) r |= kScroll;
    if (dynamic_cast<PointerTarget*>(c)) r |= kTarget;
    if (dynamic_cast<Selectable*>(c)) r |= kSelectable;
    if (dynamic_cast<Graphic*>(c)) r |= kGraphic;
    if (dynamic_cast<Text*>(c)) r |= kText;
    if (dynamic_cast<RawImage*>(c)) r |= kRaw;
    if (dynamic_cast<LayoutGroup*>(c)) r |= kLayout;
    if (dynamic_cast<Canvas*>(c)) r |= kCanvas;
    known.emplace_back(t, r);
    return r;
}

// The UI parts of one object.
struct Parts {
    RectTransform* rect = nullptr;
    CanvasGroup* group = nullptr;
    LayoutGroup* layout = nullptr;
    Selectable* selectable = nullptr;
    PointerTarget* target = nullptr;  // the first enabled one
    bool clips = false;
    bool canvas = false;
    bool raycast = false;  // an enabled graphic that takes taps
    bool graphics = false;
};

// Gathers an object's parts in one pass. With several enabled components of a kind, the first
// Selectable and PointerTarget win, but the last CanvasGroup and LayoutGroup do.
Parts partsOf(GameObject& go) {
    Parts p;
    for (const auto& comp : go.components()) {
        Component* c = comp.get();
        const uint16_t r = roleOf(c);
        if (!r) continue;
        if (r & kRect) p.rect = static_cast<RectTransform*>(c);
        // The rect is taken before this test because a disabled RectTransform still places its
        // element; the other parts count only while enabled.
        if (!c->enabled()) continue;
        if (r & kGroup) p.group = static_cast<CanvasGroup*>(c);
        if (r & kLayout) p.layout = static_cast<LayoutGroup*>(c);
        if (r & kMask) p.clips = true;
        if ((r & kScroll) && static_cast<ScrollList*>(c)->clipContent) p.clips = true;
        if ((r & kSelectable) && !p.selectable) p.selectable = static_cast<Selectable*>(c);
        if ((r & kTarget) && !p.target) p.target = static_cast<PointerTarget*>(c);
        if (r & kCanvas) p.canvas = true;
        if (r & kGraphic) {
            p.graphics = true;
            if (static_cast<Graphic*>(c)->raycastTarget) p.raycast = true;
        }
    }
    return p;
}

// Climbs from the object to the root; a single enabled group that is not interactable, at any
// level, blocks the whole branch below it.
bool groupsInteractable(GameObject* go) {
    for (; go; go = go->parentObject())
        if (const CanvasGroup* g = partsOf(*go).group; g && !g->interactable) return false;
    return true;
}

// Children are laid out first, so a parent's group runs after the groups nested inside it have
// been applied. Inactive and dying children are skipped with their whole subtree.
void applyLayouts(GameObject& go) {
    for (size_t i = 0; i < go.children().size(); ++i) {
        GameObject& c = *go.children()[i];
        if (c.activeInHierarchy() && !c.isDestroying()) applyLayouts(c);
    }
    for (const auto& comp : go.components())
        if ((roleOf(comp.get()) & kLayout) && comp->enabled())
            static_cast<LayoutGroup*>(comp.get())->apply();
}
}  // namespace

// Visits an object before its children, which puts parents beneath their children and earlier
// siblings beneath later ones. Each level works on its own copy of State, so nothing leaks from
// one sibling to the next.
template <class Visit>
void UiSystem::walk(GameObject& go, const State& parent, Visit& visit, int canvasIndex) {
    const Parts parts = partsOf(go);
    State s = parent;
    // An object without a RectTransform keeps its parent's rectangle and transform, so it acts as
    // a transparent step in the tree.
    if (const RectTransform* rt = parts.rect) {
        s.rect = rt->rectIn(parent.rect);
        s.toScreen = parent.toScreen * rt->localToParent(parent.rect);
    }
    if (const CanvasGroup* g = parts.group) {
        // Alpha multiplies down the tree, so 0.5 inside 0.5 draws at 0.25, whereas the two flags
        // can only be switched off by a descendant, not back on.
        s.alpha *= g->alpha;
        s.interactable = s.interactable && g->interactable;
        s.blocks = s.blocks && g->blocksRaycasts;
    }
    visit(go, s, parts, canvasIndex);
    if (go.children().empty()) return;
    // The clip goes into a copy made after the visit, so a mask limits its children but not its
    // own graphics. The box is the axis-aligned bounds of the corners, so a rotated mask clips to
    // the upright box around it.
    State inner = s;
    if (parts.clips) {
        const UiRect box = ui2d::bounds(ui2d::corners(s.toScreen, s.rect));
        inner.clip = inner.clipped ? intersect(inner.clip, box) : box;
        inner.clipped = true;
    }
    // Indexing and re-reading the size keep the loop valid if the list of children grows during a
    // visit, where an iterator could dangle.
    for (size_t i = 0; i < go.children().size(); ++i) {
        GameObject& c = *go.children()[i];
        if (c.activeInHierarchy() && !c.isDestroying()) walk(c, inner, visit, canvasIndex);
    }
}

template <class Visit>
void UiSystem::walkCanvases(Visit&& visit) {
    // The kept buffer, unless a walk inside a walk already holds it.
    std::vector<Canvas*> list;
    list.swap(walkOrder_);
    orderCanvases(list);
    struct GiveBack {
        std::vector<Canvas*>& list;
        std::vector<Canvas*>& kept;
        ~GiveBack() {
            // Keeps the larger of the two buffers, since a nested walk may have left its own in
            // the member meanwhile.
            if (kept.capacity() < list.capacity()) kept.swap(list);
        }
    } giveBack{list, walkOrder_};
    for (size_t i = 0; i < list.size(); ++i) {
        Canvas& c = *list[i];
        GameObject& root = c.gameObject();
        // Checked again here because visiting an earlier canvas may have deactivated this one
        // since the list was made.
        if (!root.activeInHierarchy() || root.isDestroying()) continue;
        const float k = c.scaleFactor();
        const glm::vec2 size = c.size();
        // The canvas root's placement is the screen: its own layout fields are not used.
        State s;
        s.rect = {-0.5f * size.x, -0.5f * size.y, size.x, size.y};
        // The root rectangle is centred on its origin, so it is shifted by half its size and then
        // scaled to pixels. With size 800x600 and k = 2, the corner (-400, -300) lands on (0, 0)
        // and (400, 300) on (1600, 1200).
        s.toScreen = ui2d::scale({k, k}) * ui2d::translate(size * 0.5f);
        const Parts parts = partsOf(root);
        if (const CanvasGroup* g = parts.group)
            s.alpha = g->alpha, s.interactable = g->interactable, s.blocks = g->blocksRaycasts;
        visit(root, s, parts, static_cast<int>(i));
        State inner = s;
        if (parts.clips)
            inner.clipped = true, inner.clip = ui2d::bounds(ui2d::corners(s.toScreen, s.rect));
        for (size_t j = 0; j < root.children().size(); ++j) {
            GameObject& ch = *root.children()[j];
            if (ch.activeInHierarchy() && !ch.isDestroying())
                walk(ch, inner, visit, static_cast<int>(i));
        }
    }
}

// Uses a buffer of its own, apart from the one the walks use, and takes it out of the member while
// running so that a nested call can't overwrite the list being iterated.
void UiSystem::updateLayout() {
    std::vector<Canvas*> list;
    list.swap(layoutOrder_);
    orderCanvases(list);
    for (Canvas* c : list) applyLayouts(c->gameObject());
    if (layoutOrder_.capacity() < list.capacity()) layoutOrder_.swap(list);
}

// --- taps ----------------------------------------------------------------------------

void UiSystem::collectCandidates() {
    candidates_.clear();
    walkCanvases([this](GameObject& go, const State& s, const Parts& parts, int) {
        // Alpha plays no part here, so a fully transparent graphic that is skipped in drawing can
        // still take taps.
        if (!s.blocks || !(parts.target || parts.raycast)) return;
        if (std::abs(glm::determinant(s.toScreen)) < 1e-12f) return;  // scaled to nothing
        candidates_.push_back({&go, glm::inverse(s.toScreen), s.rect, s.clipped, s.clip});
    });
    candidatesValid_ = true;
}

// Candidates are in draw order, so searching from the back finds the topmost. The clip is tested
// in screen pixels, the rectangle in the element's own space. The handler is then the nearest
// enabled PointerTarget from the hit object upwards, so tapping a label inside a button reaches
// the button. An object with no such ancestor still counts as a hit.
UiSystem::Hit UiSystem::raycast(glm::vec2 p) {
    if (!candidatesValid_) collectCandidates();
    Hit hit;
    for (auto it = candidates_.rbegin(); it != candidates_.rend(); ++it) {
        if (it->clipped && !it->clip.contains(p)) continue;
        if (!it->rect.contains(ui2d::apply(it->fromScreen, p))) continue;
        hit.object = it->object;
        break;
    }
    if (!hit.object) return hit;
    for (GameObject* go = hit.object; go && !hit.target; go = go->parentObject()) {
        const Parts parts = partsOf(*go);
        hit.target = parts.target;
        if (parts.canvas && !go->parentObject()) break;
    }
    hit.interactable =
        hit.target && hit.target->isInteractable() && groupsInteractable(&hit.target->gameObject());
    return hit;
}

UiSystem::Pointer* UiSystem::pointer(int finger) {
    for (auto& p : pointers_)
        if (p.finger == finger) return &p;
    return nullptr;
}

// pressCount_ counts fingers, so a widget held by two stays pressed when one lifts. Calling this
// again for the same pointer does nothing, because the reference is empty by then.
void UiSystem::release(Pointer& p) {
    if (PointerTarget* t = p.press.get()) t->pressCount_ = std::max(0, t->pressCount_ - 1);
    p.press.reset();
}

void UiSystem::beginFrame() {
    updateLayout();
    // Layout may have moved elements, and the cached entries hold raw object pointers, so nothing
    // from before is reused.
    candidatesValid_ = false;
    // Forgets fingers whose widgets have both gone; their later touches find no pointer and are
    // ignored.
    std::erase_if(pointers_, [](const Pointer& p) { return !p.press && !p.drag; });
    Input& in = Input::get();
    // Handlers may change the UI: copy the touches (into a kept buffer) and
    // re-collect after each event.
    std::vector<Touch> touches;
    touches.swap(touchCopy_);
    touches.assign(in.allTouches().begin(), in.allTouches().end());
    struct GiveBack {
        std::vector<Touch>& list;
        std::vector<Touch>& kept;
        ~GiveBack() {
            if (kept.capacity() < list.capacity()) kept.swap(list);
        }
    } giveBack{touches, touchCopy_};
    for (const Touch& t : touches) {
        PointerEvent ev{t.fingerId, t.position, t.position, t.deltaPosition};
        switch (t.phase) {
            case TouchPhase::Began: {
                const Hit hit = raycast(t.position);
                if (!hit.object) {
                    // A tap on the game ends text editing; the game keeps the finger.
                    if (focused_) setFocus(nullptr);
                    break;
                }
                // Claimed even when nothing interactable was hit, so a disabled button or a plain
                // panel still keeps the tap from the game.
                in.claimFinger(t.fingerId);
                if (focused_ && hit.target != focused_.get()) setFocus(nullptr);
                Pointer p;
                p.finger = t.fingerId;
                p.pressPos = p.lastPos = t.position;
                // The drag handler is sought separately from the pressed widget and may be a
                // different one further up: a button inside a scrolling list takes the press while
                // the list stands by for a drag. Every enabled target on each object is tried, not
                // just the first.
                for (GameObject* go = hit.object; go && !p.drag; go = go->parentObject()) {
                    for (const auto& comp : go->components()) {
                        if (!(roleOf(comp.get()) & kTarget) || !comp->enabled()) continue;
                        auto* d = static_cast<PointerTarget*>(comp.get());
                        if (d->handlesDrag() && d->isInteractable() && groupsInteractable(go)) {
                            p.drag = d;
                            break;
                        }
                    }
                }
                if (hit.target && hit.interactable) {
                    p.press = hit.target;
                    hit.target->pressCount_++;
                    hit.target->onPointerDown(ev);
                    candidatesValid_ = false;
                }
                if (Pointer* old = pointer(t.fingerId))
                    *old = p;
                else
                    pointers_.push_back(p);
                break;
            }
            case TouchPhase::Moved:
            case TouchPhase::Stationary: {
                Pointer* p = pointer(t.fingerId);
                if (!p) break;
                ev.pressPosition = p->pressPos;
                ev.delta = t.position - p->lastPos;
                p->lastPos = t.position;
                if (!p->dragging && p->drag &&
                    glm::length(t.position - p->pressPos) > dragThreshold) {
                    p->dragging = true;
                    // Giving up the press here is what prevents a click once a drag begins; the
                    // pressed widget gets no onPointerUp either.
                    release(*p);
                    // The first drag event covers the whole way from the press, so the distance
                    // used to pass the threshold is not lost. With a threshold of 12, moves of 5
                    // and then 9 pixels in one direction start the drag with a delta of 14.
                    ev.delta = t.position - p->pressPos;
                    if (PointerTarget* d = p->drag.get()) d->onBeginDrag(ev);
                    candidatesValid_ = false;
                } else if (p->dragging && ev.delta != glm::vec2(0.0f)) {
                    if (PointerTarget* d = p->drag.get()) d->onDrag(ev);
                    candidatesValid_ = false;
                }
                break;
            }
            case TouchPhase::Ended:
            case TouchPhase::Canceled: {
                Pointer* p = pointer(t.fingerId);
                if (!p) break;
                ev.pressPosition = p->pressPos;
                ev.delta = t.position - p->lastPos;
                if (p->dragging) {
                    if (PointerTarget* d = p->drag.get()) {
                        // Movement that arrives together with the lift is delivered before the
                        // drag ends.
                        if (ev.delta != glm::vec2(0.0f)) d->onDrag(ev);
                        d->onEndDrag(ev);
                    }
                } else if (PointerTarget* target = p->press.get()) {
                    // Released before the call so that onPointerUp sees the lowered press count;
                    // target was copied out first because release() empties the reference. A
                    // cancelled touch gets this call but no click.
                    release(*p);
                    target->onPointerUp(ev);
                    // A click needs the finger to lift over the widget it went down on.
                    if (t.phase == TouchPhase::Ended && target->isActiveAndEnabled()) {
                        // onPointerUp may have changed the UI, so the click test must use fresh
                        // candidates.
                        candidatesValid_ = false;
                        const Hit up = raycast(t.position);
                        if (up.target == target && up.interactable) target->onPointerClick(ev);
                    }
                }
                release(*p);
                p->drag.reset();
                candidatesValid_ = false;
                break;
            }
        }
    }
    std::erase_if(pointers_, [](const Pointer& p) { return !p.press && !p.drag; });
}

// --- drawing ------------------------------------------------------------------------------

const UiDrawList& UiSystem::buildDrawList() {
    drawList_.clear();
    // Game code may have changed the UI since beginFrame(), so layout is applied again before
    // positions are read.
    updateLayout();
    walkCanvases([this](GameObject& go, const State& s, const Parts& parts, int canvas) {
        if (!parts.graphics) return;
        const Selectable* sel = parts.selectable;
        for (const auto& comp : go.components()) {
            const uint16_t role = roleOf(comp.get());
            if (!(role & kGraphic) || !comp->enabled()) continue;
            const auto* g = static_cast<const Graphic*>(comp.get());
            UiDrawItem item;
            item.kind = (role & kText)  ? UiDrawKind::Text
                        : (role & kRaw) ? UiDrawKind::RawImage
                                        : UiDrawKind::Image;
            item.graphic = g;
            item.color = g->color;
            // Only the graphic named by the Selectable is tinted; others on the same object keep
            // their own colour.
            if (sel && sel->targetGraphic == g) item.color *= sel->tint(s.interactable);
            item.color.a *= s.alpha;
            if (item.color.a <= 0.0f) continue;
            item.corners = ui2d::corners(s.toScreen, s.rect);
            // The length of the transformed x axis, which rotation does not affect: scale 2 turned
            // by 90 degrees gives the column (0, 2) and still yields 2, so a 20-unit font is drawn
            // at 40 pixels.
            item.pixelScale = glm::length(glm::vec2(s.toScreen[0]));
            item.clipped = s.clipped;
            item.clip = s.clip;
            item.canvas = canvas;
            drawList_.items.push_back(item);
        }
    });
    return drawList_;
}

// --- text input ---------------------------------------------------------------------------

InputField* UiSystem::focusedField() const {
    return focused_.get();
}

// The new focus is stored and the old field's flag cleared before onEndEdit runs, so a handler
// sees editing as already over, and clearing the focus again from there when it is already null
// returns at once without a second event.
void UiSystem::setFocus(InputField* field) {
    InputField* old = focused_.get();
    if (old == field) return;
    focused_ = field;
    if (old) {
        old->focused_ = false;
        old->onEndEdit.Invoke(old->text());
    }
    if (field) field->focused_ = true;
}

// Text that arrives while no field has the focus is dropped.
void UiSystem::typeText(std::string_view utf8) {
    if (InputField* f = focused_.get()) f->typeText(utf8);
}

void UiSystem::eraseBackward() {
    if (InputField* f = focused_.get()) f->backspace();
}

}  // namespace engine
