#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/core/Object.h"
#include "engine/core/World.h"

namespace engine {

// A component's `instance` field: one Ref per world, read and written
// through the current world, so two simulations in one process each find
// their own. Like a static it survives World::reset().
template <class T>
class WorldRef {
public:
    WorldRef() = default;
    WorldRef(const WorldRef&) = delete;
    WorldRef& operator=(const WorldRef&) = delete;

    Ref<T>& ref() const {
        return World::get().slot<Ref<T>>(this, [] { return std::make_shared<Ref<T>>(); });
    }
    T* get() const { return ref().get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator Ref<T>() const { return ref(); }
    template <class U,
              std::enable_if_t<std::is_convertible_v<T*, U*> && !std::is_same_v<T, U>, int> = 0>
    operator Ref<U>() const {
        return Ref<U>(get());
    }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

    WorldRef& operator=(T* p) {
        ref() = Ref<T>(p);
        return *this;
    }
    WorldRef& operator=(const Ref<T>& r) {
        ref() = r;
        return *this;
    }
    WorldRef& operator=(std::nullptr_t) {
        ref().reset();
        return *this;
    }
    template <class D>
    Ref<D> as() const {
        return ref().template as<D>();
    }
    void reset() { ref().reset(); }
};

// Makes a plain static the current world's: when another world is made
// current, the static's value is put away in the world it belongs to and the
// other world's value moves in (a fresh world's is the value the static held
// when this was called, or an empty one for a type that cannot be copied).
// Call it once per field, at start-up: `static const bool kept =
// engine::perWorld(Foo::bar);`. While one world runs, nothing moves.
template <class T>
bool perWorld(T& field) {
    std::shared_ptr<T> initial;
    if constexpr (std::is_copy_constructible_v<T>) initial = std::make_shared<T>(field);
    World::addSwappedStatic([&field, initial](World& from, World& to) {
        T& away = from.slot<T>(&field, [] { return std::make_shared<T>(); });
        away = std::move(field);
        if (T* back = to.findSlot<T>(&field)) {
            field = std::move(*back);
        } else if constexpr (std::is_copy_constructible_v<T>) {
            field = *initial;
        } else {
            field = T{};
        }
    });
    return true;
}

}  // namespace engine
