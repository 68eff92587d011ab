#pragma once

#include <memory>
#include <type_traits>

namespace engine {

// Base of everything a Ref can point at. The life token outlives the object
// and reads as null once the object is gone.
class Object {
public:
    Object() : token_(std::make_shared<Object*>(this)) {}
    virtual ~Object() { *token_ = nullptr; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::shared_ptr<Object*>& lifeToken() const { return token_; }

private:
    std::shared_ptr<Object*> token_;
};

// A weak handle: null once its object was destroyed. Static `instance`
// fields are Refs, so "is there a run controller" is `if (Game::instance)`.
// A Ref converts implicitly only towards a base class; `as<D>()` (or
// `ref_cast<D>(ref)`) is the checked way down and reads null on a mismatch.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : token_(p ? static_cast<const Object*>(p)->lifeToken() : nullptr) {}
    template <class U, std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    T* get() const { return token_ && *token_ ? static_cast<T*>(*token_) : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

    // The same object as a D, or null when it is not one (or is gone).
    template <class D>
    Ref<D> as() const {
        return Ref<D>(dynamic_cast<D*>(get()));
    }

    void reset() { token_.reset(); }

private:
    std::shared_ptr<Object*> token_;
};

template <class D, class T>
Ref<D> ref_cast(const Ref<T>& ref) {
    return ref.template as<D>();
}

}  // namespace engine
