#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace ql {

// The model's one change signal: observers are told before each change and
// re-read the model afterwards. Main queue only.
class ChangeSignal {
public:
    using Id = uint64_t;

    Id subscribe(std::function<void()> observer) {
        observers_.emplace(++last_, std::move(observer));
        return last_;
    }
    void unsubscribe(Id id) { observers_.erase(id); }

    void fire() {
        ++count_;
        // An observer may unsubscribe itself or others while it runs.
        for (auto it = observers_.begin(); it != observers_.end();) {
            const Id id = it->first;
            auto fn = it->second;
            fn();
            it = observers_.upper_bound(id);
        }
    }

    // How many times it has fired (tests and the window's merging read it).
    uint64_t count() const { return count_; }

private:
    std::map<Id, std::function<void()>> observers_;
    Id last_ = 0;
    uint64_t count_ = 0;
};

}  // namespace ql
