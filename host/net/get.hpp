// One HTTPS GET with a time limit for the whole call and a size limit for the body, answering the
// body as text or, when saving, the SHA-256 of the saved bytes.
#pragma once

#include <plinth/result.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace net {

struct GetRequest {
    std::string url;                  // must be https
    std::uint64_t limit = 0;          // the largest body accepted, in bytes, after content decoding
    std::uint64_t seconds = 0;        // for everything: resolving, connecting, TLS, headers and body
    std::optional<std::string> save;  // absent: answer the body as text
};

// The running hash of a saved body.
class BodyHash {
public:
    virtual ~BodyHash() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    // The digest as lowercase base16.
    virtual std::string base16() = 0;
};

struct GetOptions {
    // A CA bundle trusted instead of the system's store. Only tests set it, for their own CA; the
    // command always checks against the system's store.
    std::string ca_bundle;
    // Makes the hash of save mode.
    std::function<std::unique_ptr<BodyHash>()> hash;
};

plinth::Result<std::string> get(const GetRequest& request, const GetOptions& options);

}  // namespace net
