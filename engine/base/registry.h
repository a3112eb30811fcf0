// Named values and named callbacks that a program exposes to its driver (the runner's
// `expect global` and `host` commands), without the driver knowing the program.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace moor {

class Registry {
public:
    static Registry& instance();

    // A global read as a number (booleans as 0/1).
    void addGlobal(const std::string& name, std::function<double()> read) {
        globals_[name] = std::move(read);
    }
    std::optional<double> global(const std::string& name) const {
        auto it = globals_.find(name);
        if (it == globals_.end()) return std::nullopt;
        return it->second();
    }
    const std::map<std::string, std::function<double()>>& globals() const { return globals_; }

    // A callback the host may invoke by name, with an optional text argument.
    using Callback = std::function<void(const std::optional<std::string>& arg)>;
    void addCallback(const std::string& name, Callback cb) { callbacks_[name] = std::move(cb); }
    const Callback* callback(const std::string& name) const {
        auto it = callbacks_.find(name);
        return it == callbacks_.end() ? nullptr : &it->second;
    }
    const std::map<std::string, Callback>& callbacks() const { return callbacks_; }

    void clear() {
        globals_.clear();
        callbacks_.clear();
    }

private:
    std::map<std::string, std::function<double()>> globals_;
    std::map<std::string, Callback> callbacks_;
};

}  // namespace moor
