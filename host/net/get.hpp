// One HTTPS GET with a time limit for the whole call and a size limit for the body, answering the
// body as text or, when saving, the SHA-256 of the saved bytes.
#pragma once

#include <plinth/result.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace host::net {

struct GetRequest {
    std::string url;                  // must be https
    std::uint64_t limit = 0;          // the largest body accepted, in bytes, after content decoding
    std::uint64_t seconds = 0;        // for everything: resolving, connecting, TLS, headers and body
    std::optional<std::string> save;  // absent: answer the body as text
};

struct GetOptions {
    // A CA bundle trusted instead of the system's store. Only tests set it, for their own CA; the
    // command always checks against the system's store.
    std::string ca_bundle;
};

// Answers the body as UTF-8 text, or in save mode the SHA-256 of the saved bytes in base16.
plinth::Result<std::string> get(const GetRequest& request, const GetOptions& options = {});

}  // namespace host::net
