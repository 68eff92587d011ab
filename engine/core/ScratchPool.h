#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace engine {

// Reusable buffers for the snapshots taken before handlers run (a handler may
// add, remove or move what is being walked). Walks nest (a handler switches
// another object on), so each depth gets its own buffer; once warm, taking
// one allocates nothing.
template <class T>
class ScratchPool {
public:
    class Lease {
    public:
        explicit Lease(ScratchPool& pool) : pool_(pool), items(pool.acquire()) {}
        ~Lease() {
            items.clear();
            --pool_.depth_;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

    private:
        ScratchPool& pool_;

    public:
        std::vector<T>& items;
    };

    Lease take() { return Lease(*this); }

private:
    std::vector<T>& acquire() {
        if (depth_ == buffers_.size()) buffers_.push_back(std::make_unique<std::vector<T>>());
        return *buffers_[depth_++];
    }

    std::vector<std::unique_ptr<std::vector<T>>> buffers_;
    size_t depth_ = 0;
};

}  // namespace engine
