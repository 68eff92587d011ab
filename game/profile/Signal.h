#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Listeners of one kind of change, told in the order they came. A listener
// may start or stop listening while it is told; one that stops is not told
// again, one that starts is told from the next change on.
class Signal {
public:
    using Id = std::uint64_t;

    Id listen(std::function<void()> listener) {
        listeners_.emplace_back(next_, std::move(listener));
        return next_++;
    }
    void forget(Id id) {
        std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    }
    void tell() const {
        const auto told = listeners_;
        for (const auto& [id, listener] : told)
            if (listening(id)) listener();
    }
    std::size_t size() const { return listeners_.size(); }

private:
    bool listening(Id id) const {
        for (const auto& l : listeners_)
            if (l.first == id) return true;
        return false;
    }

    std::vector<std::pair<Id, std::function<void()>>> listeners_;
    Id next_ = 1;
};
