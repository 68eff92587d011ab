#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Listeners of one kind of change, told in the order they came. A listener
// may start or stop listening while it is told; one that stops is not told
// again, one that starts is told from the next change on. Telling allocates
// nothing: a run's figures are told every step.
class Signal {
public:
    using Id = std::uint64_t;

    Id listen(std::function<void()> listener) {
        listeners_.push_back({next_, std::make_shared<std::function<void()>>(std::move(listener))});
        return next_++;
    }
    void forget(Id id) {
        for (auto& l : listeners_)
            if (l.id == id) l.id = 0;
        if (telling_ == 0) std::erase_if(listeners_, [](const Entry& l) { return l.id == 0; });
    }
    void tell() {
        ++telling_;
        // Those that start listening meanwhile are appended past `n`.
        const std::size_t n = listeners_.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (listeners_[i].id == 0) continue;
            // Held here: the list may grow (and move) while it runs.
            const std::shared_ptr<std::function<void()>> listener = listeners_[i].listener;
            (*listener)();
        }
        if (--telling_ == 0) std::erase_if(listeners_, [](const Entry& l) { return l.id == 0; });
    }
    std::size_t size() const {
        std::size_t n = 0;
        for (const auto& l : listeners_) n += l.id != 0;
        return n;
    }

private:
    struct Entry {
        Id id;
        std::shared_ptr<std::function<void()>> listener;
    };
    std::vector<Entry> listeners_;
    Id next_ = 1;
    int telling_ = 0;
};
