// Turning the page's JSON arguments into the C++ types that command handlers take. Each type knows how
// it is read and how to describe itself in a rejection, so a rejection can say what was expected.
#pragma once

#include <shell/answer.hpp>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::run {

using Json = shell::Json;

// An IPv4 or IPv6 address given in its usual text form ("192.0.2.1", "2001:db8::1").
struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};  // the first 4 for IPv4, in network order
    std::string text;                      // the address as the page wrote it

    static std::optional<IpAddress> parse(std::string_view text);
};

// Argument<T>::read gives the value, or nothing when the JSON value is not a T. `kind` names T in
// rejections. `optional` arguments may be left out.
template <class T>
struct Argument;

template <>
struct Argument<std::string> {
    static constexpr const char* kind = "text";
    static std::optional<std::string> read(const Json& value) {
        if (!value.is_string()) return std::nullopt;
        return value.get<std::string>();
    }
};

template <>
struct Argument<bool> {
    static constexpr const char* kind = "a boolean";
    static std::optional<bool> read(const Json& value) {
        if (!value.is_boolean()) return std::nullopt;
        return value.get<bool>();
    }
};

// Whole numbers only: 1.0 is not accepted for a count, nor is -1.
template <class T>
std::optional<T> read_unsigned(const Json& value) {
    if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0))
        return std::nullopt;
    auto number = value.get<std::uint64_t>();
    if (number > std::numeric_limits<T>::max()) return std::nullopt;
    return static_cast<T>(number);
}

template <>
struct Argument<std::uint8_t> {
    static constexpr const char* kind = "an unsigned 8-bit integer";
    static std::optional<std::uint8_t> read(const Json& value) { return read_unsigned<std::uint8_t>(value); }
};

template <>
struct Argument<std::uint16_t> {
    static constexpr const char* kind = "an unsigned 16-bit integer";
    static std::optional<std::uint16_t> read(const Json& value) { return read_unsigned<std::uint16_t>(value); }
};

template <>
struct Argument<std::uint64_t> {
    static constexpr const char* kind = "an unsigned 64-bit integer";
    static std::optional<std::uint64_t> read(const Json& value) { return read_unsigned<std::uint64_t>(value); }
};

template <>
struct Argument<std::vector<std::string>> {
    static constexpr const char* kind = "a list of texts";
    static std::optional<std::vector<std::string>> read(const Json& value) {
        if (!value.is_array()) return std::nullopt;
        std::vector<std::string> texts;
        texts.reserve(value.size());
        for (const auto& item : value) {
            if (!item.is_string()) return std::nullopt;
            texts.push_back(item.get<std::string>());
        }
        return texts;
    }
};

template <>
struct Argument<std::vector<std::uint8_t>> {
    static constexpr const char* kind = "a list of bytes (0 to 255)";
    static std::optional<std::vector<std::uint8_t>> read(const Json& value) {
        if (!value.is_array()) return std::nullopt;
        std::vector<std::uint8_t> bytes;
        bytes.reserve(value.size());
        for (const auto& item : value) {
            auto byte = read_unsigned<std::uint8_t>(item);
            if (!byte) return std::nullopt;
            bytes.push_back(*byte);
        }
        return bytes;
    }
};

template <>
struct Argument<IpAddress> {
    static constexpr const char* kind = "an IP address";
    static std::optional<IpAddress> read(const Json& value) {
        if (!value.is_string()) return std::nullopt;
        return IpAddress::parse(value.get_ref<const std::string&>());
    }
};

template <>
struct Argument<std::optional<std::string>> {
    static constexpr const char* kind = "text or null";
    static constexpr bool optional = true;
    static std::optional<std::optional<std::string>> read(const Json& value) {
        if (value.is_null()) return std::optional<std::string>{};
        if (!value.is_string()) return std::nullopt;
        return std::optional<std::string>{value.get<std::string>()};
    }
};

template <class T>
concept OptionalArgument = requires { Argument<T>::optional; };

// Reads the argument `name` of `command` out of the call's object into `out`. On failure it fills
// `error` with a rejection naming both and answers false.
template <class T>
bool read_argument(std::string_view command, std::string_view name, const Json& args, std::optional<T>& out,
                   std::string& error) {
    auto found = args.is_object() ? args.find(std::string(name)) : args.end();
    if (!args.is_object() || found == args.end()) {
        if constexpr (OptionalArgument<T>) {
            out.emplace();
            return true;
        }
        error = std::string(command) + ": missing argument \"" + std::string(name) + "\"";
        return false;
    }
    out = Argument<T>::read(*found);
    if (!out) {
        error = std::string(command) + ": argument \"" + std::string(name) + "\" must be " + Argument<T>::kind;
        return false;
    }
    return true;
}

}  // namespace host::run
