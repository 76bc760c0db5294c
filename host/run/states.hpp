// The host's shared states: one value per type, alive for the whole process and reached from the main
// thread and the pools alike. Each state guards itself; the store only hands them out.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace host::run {

class States {
public:
    // Adds the one value of T. Adding a type twice is a programming error and stops the program.
    template <class T, class... Args>
    T& add(Args&&... args) {
        auto value = std::make_shared<T>(std::forward<Args>(args)...);
        T& reference = *value;
        insert(typeid(T), std::move(value));
        return reference;
    }

    // The value of T. Asking for a type that was never added is a programming error: the program stops
    // with a fatal message naming the type, so a missed registration shows at its first use.
    template <class T>
    T& get() const {
        return *static_cast<T*>(find(typeid(T)));
    }

    template <class T>
    bool has() const {
        std::shared_lock lock(mutex_);
        for (const auto& entry : entries_)
            if (entry.type == std::type_index(typeid(T))) return true;
        return false;
    }

    // Readable type names in the order of registration.
    std::vector<std::string> names() const;

private:
    struct Entry {
        std::type_index type;
        std::string name;
        std::shared_ptr<void> value;
    };

    void insert(const std::type_info& type, std::shared_ptr<void> value);
    void* find(const std::type_info& type) const;

    mutable std::shared_mutex mutex_;
    std::vector<Entry> entries_;
};

// The readable name of a C++ type ("paths::Paths"), for fatal messages.
std::string type_name(const std::type_info& type);

}  // namespace host::run
