#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/ScratchPool.h"
#include "engine/core/Sequence.h"
#include "engine/core/Time.h"

namespace engine {

class Component;
class GameObject;

// An engine subsystem (physics, tweens, animation, rendering, audio...) that
// lives for one app run and hooks into the frame. Created on first use.
class Service {
public:
    virtual ~Service() = default;
    virtual void beginFrame() {}
    // After every FixedUpdate of one physics step (trigger passes go here).
    virtual void afterFixedUpdate() {}
    // After the sequences were resumed: tweens, then animation.
    virtual void afterSequences() {}
    virtual void render() {}
    // After deferred destruction and a scene load.
    virtual void frameEnd() {}
    // Lower runs first within a phase.
    virtual int order() const { return 0; }
};

struct SequenceEntry {
    uint64_t id = 0;
    Component* owner = nullptr;
    Sequence::Handle root;
    Sequence::Handle current;
    WaitKind wait = WaitKind::None;
    double target = 0.0;
    uint64_t frame = 0;
    uint64_t pass = 0;
    // Set while resuming from a finished wait, so a wait that follows at once
    // counts from the moment the last one was due (no drift in loops).
    bool carry = false;
    WaitKind firedKind = WaitKind::None;
    double firedTarget = 0.0;
    std::function<bool()> pred;
    bool running = false;
    bool stopped = false;
    bool done = false;
};

// Everything alive in the engine: scenes, objects, the frame's component
// lists, sequences and services, the clocks, and the contexts a simulation
// keeps. `get()` is the current world: the process's own unless an app that
// owns one made it current, so two simulations can live in one process, each
// made current while its frame runs. The app resets the world it runs.
class World {
public:
    static World& get() { return current_ ? *current_ : process(); }
    // The process's world, current when no app with a world of its own runs.
    static World& process();
    // A fresh world of its own (fresh clocks, no contexts), for an app to own.
    static std::unique_ptr<World> create();
    // Makes `world` current (its clocks become Time's); null is the process's.
    static void makeCurrent(World* world);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // An object that lives as long as this world and survives reset(), as a
    // process static would: the state a simulation keeps across scenes and
    // apps (the run's figures, the profile). Made on first use; a second
    // world has its own.
    template <class T>
    T& context() {
        auto it = contexts_.find(std::type_index(typeid(T)));
        if (it != contexts_.end()) return *static_cast<T*>(it->second.get());
        auto made = std::make_shared<T>();
        T& ref = *made;
        contexts_.emplace(std::type_index(typeid(T)), std::move(made));
        return ref;
    }
    // A plain static whose value follows the current world (engine::perWorld):
    // `swap(from, to)` runs when the current world changes.
    static void addSwappedStatic(std::function<void(World& from, World& to)> swap);
    template <class T>
    T* findSlot(const void* key) {
        auto it = slots_.find(key);
        return it == slots_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    // The same for one field (WorldRef, perWorld): keyed by its address.
    template <class T, class Make>
    T& slot(const void* key, Make make) {
        auto it = slots_.find(key);
        if (it != slots_.end()) return *static_cast<T*>(it->second.get());
        std::shared_ptr<T> made = make();
        T& ref = *made;
        slots_.emplace(key, std::move(made));
        return ref;
    }

    // Destroys every object, scene, sequence and service: a clean slate.
    void reset();

    Scene& activeScene();
    Scene& persistentScene() { return persistent_; }
    const std::string& activeSceneName() const;
    std::vector<Scene*> loadedScenes();

    template <class S>
    S& service() {
        auto it = serviceIndex_.find(std::type_index(typeid(S)));
        if (it != serviceIndex_.end()) return static_cast<S&>(*services_[it->second]);
        auto s = std::make_unique<S>();
        S& ref = *s;
        addService(std::type_index(typeid(S)), std::move(s));
        return ref;
    }
    template <class S>
    S* findService() {
        auto it = serviceIndex_.find(std::type_index(typeid(S)));
        return it == serviceIndex_.end() ? nullptr : static_cast<S*>(services_[it->second].get());
    }

    // --- frame phases, called by the app ---------------------------------
    void beginFrame();
    void runStarts();
    void fixedStep();
    void update();
    void resumeSequences(bool endOfFrame);
    void afterSequences();
    void lateUpdate();
    void render();
    void processDestroys();
    void processSceneLoad();
    void frameEnd();

    // --- used by GameObject / Component --------------------------------------
    void registerComponent(Component& c);
    void wake(Component& c);
    void onActivated(GameObject& go);
    void onDeactivated(GameObject& go);
    void setComponentEnabled(Component& c, bool on);
    void destroyLater(GameObject& go);
    void destroyLater(Component& c);
    void unregister(Component& c);
    void addRoot(std::unique_ptr<GameObject> go, Scene& scene);
    std::unique_ptr<GameObject> takeRoot(GameObject& go);
    int buildDepth = 0;
    void flushAwakes();

    // --- sequences -----------------------------------------------------------
    SequenceHandle startSequence(Component& owner, Sequence seq);
    void stopSequence(Component& owner, SequenceHandle h);
    void stopAllSequences(Component& owner);
    bool isSequenceRunning(SequenceHandle h) const;
    int runningSequenceCount(const Component& owner) const;
    SequenceEntry* currentEntry = nullptr;

    // --- scenes ----------------------------------------------------------------
    std::map<std::string, SceneManager::Builder> sceneBuilders;
    std::map<std::string, SceneManager::Builder> sceneLooks;
    // Whether the look steps of templates and scenes run: on where a renderer
    // draws them (the window turns it on), off for headless runs. Reset with the world.
    bool looks = false;
    std::uint64_t scenesLoaded = 0;  // never reset: see SceneManager::LoadCount
    std::vector<std::function<void(const std::string&)>> sceneLoadedListeners;
    std::vector<std::function<void()>> sceneChangeListeners;
    void requestLoad(const std::string& name, std::shared_ptr<AsyncOperation> op);
    void loadSceneNow(const std::string& name);

    // Calls OnApplicationPause on every active and enabled component; a
    // handler may destroy objects or open screens (they hear the next change).
    void broadcastApplicationPause(bool paused);

    // Every object of every loaded scene, depth first (for snapshots and Find).
    std::vector<GameObject*> allObjects(bool includeInactive);

    // Buffers for walks that run handlers over objects.
    ScratchPool<Ref<GameObject>>& objectScratch() { return objectScratch_; }

private:
    explicit World(TimeClock* clock);
    static inline World* current_ = nullptr;  // null: the process's
    // The clocks Time reads while this world is current; the process's
    // world reads Time's own.
    std::unique_ptr<TimeClock> ownClock_;
    TimeClock* clock_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> contexts_;
    std::unordered_map<const void*, std::shared_ptr<void>> slots_;
    void addService(std::type_index type, std::unique_ptr<Service> s);
    void resumeEntry(SequenceEntry& e);
    void destroyEntry(SequenceEntry& e);
    void destroyObjectNow(GameObject& go);
    void compactLists();
    // OnEnable and OnDisable strictly in turn, whichever path asks.
    void sendEnable(Component& c);
    void sendDisable(Component& c);
    template <class F>
    void walkList(std::vector<Component*>& list, F call);

    std::unique_ptr<Scene> active_;
    Scene persistent_{"DontDestroyOnLoad"};

    std::vector<std::unique_ptr<Service>> services_;
    std::vector<Service*> servicesByOrder_;
    // Services created while a phase walks the list join it when the walk ends.
    std::vector<Service*> joiningServices_;
    int serviceWalkDepth_ = 0;
    template <class F>
    void forEachService(F f);
    void joinServices();
    std::unordered_map<std::type_index, size_t> serviceIndex_;

    std::vector<Component*> updateList_, fixedList_, lateList_;
    bool listsHaveHoles_ = false;
    int listWalkDepth_ = 0;  // holes are closed only when no list is being walked
    int flushDepth_ = 0;
    ScratchPool<Ref<GameObject>> objectScratch_;
    ScratchPool<Ref<Component>> componentScratch_;
    std::vector<Ref<Component>> pendingAwake_;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Ref<GameObject>> pendingDestroyObjects_;
    std::vector<Ref<Component>> pendingDestroyComponents_;

    std::vector<std::unique_ptr<SequenceEntry>> sequences_;
    uint64_t nextSequenceId_ = 1;
    uint64_t sequencePass_ = 1;

public:
    uint64_t sequencePass() const { return sequencePass_; }

private:
    std::string pendingScene_;
    std::shared_ptr<AsyncOperation> pendingOp_;
    bool loadRequested_ = false;
};

}  // namespace engine
