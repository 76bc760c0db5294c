#include "get.hpp"

#include <disk/text.hpp>
#include <plinth/io.hpp>
#include <plinth/sha256.hpp>
#include <plinth/utf8.hpp>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace host::net {

namespace {

constexpr long chunk_size = 65536;
constexpr std::uint64_t writeback_step = 4 << 20;

struct Transfer {
    CURL* curl = nullptr;
    const GetRequest* request = nullptr;
    const GetOptions* options = nullptr;
    std::uint64_t total = 0;
    bool started = false;         // the first body bytes (or the end of an empty body) were seen
    bool headers_done = false;
    std::optional<std::string> failure;  // our own reason to stop, which outranks the client's text
    std::string text;             // text mode
    int fd = -1;                  // save mode: the open ".part" file
    std::uint64_t flushed = 0;    // save mode: bytes whose writeback has been started
    std::string part;
    plinth::Sha256 hash;
};

long status_of(CURL* curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// A failing status ends the call as soon as it is known, whatever the body does after it.
bool status_acceptable(Transfer& transfer) {
    long status = status_of(transfer.curl);
    if (status < 400 || status > 599) return true;
    transfer.failure = "http status: " + std::to_string(status);
    return false;
}

// Runs once the answer's headers are in and before any body byte is kept: save mode only now
// creates its temporary file, so a refused answer leaves none.
bool begin_body(Transfer& transfer) {
    transfer.started = true;
    if (!status_acceptable(transfer)) return false;
    if (transfer.request->save) {
        transfer.part = *transfer.request->save + ".part";
        transfer.fd = ::open(transfer.part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        // The ".part" name belongs to this download: even when it cannot be opened, whatever
        // stands there is removed with the failure, so it cannot block the next try.
        if (transfer.fd < 0) {
            transfer.failure = plinth::last_os_error().text;
            return false;
        }
    }
    return true;
}

// The client takes no more than limit + 1 bytes of body off the wire. A plain body reaches the
// decoded limit first; only a compressed one that is larger on the wire than decoded stops here.
bool wire_within_limit(Transfer& transfer) {
    curl_off_t wire = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_SIZE_DOWNLOAD_T, &wire);
    std::uint64_t allowance = transfer.request->limit + 1;  // wraps to 0 for the largest limit: none
    if (allowance == 0 || static_cast<std::uint64_t>(wire) <= allowance) return true;
    transfer.failure = "the response body is larger than request limit: " + std::to_string(allowance);
    return false;
}

std::size_t on_body(char* bytes, std::size_t, std::size_t size, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (!transfer.started && !begin_body(transfer)) return 0;
    transfer.total += size;
    if (transfer.total > transfer.request->limit) {
        transfer.failure = "the answer ran past " + std::to_string(transfer.request->limit) + " bytes";
        return 0;
    }
    if (!wire_within_limit(transfer)) return 0;
    if (!transfer.request->save) {
        transfer.text.append(bytes, size);
        return size;
    }
    transfer.hash.write({reinterpret_cast<const std::uint8_t*>(bytes), size});
    if (!plinth::write_all(transfer.fd, std::string_view(bytes, size))) {
        transfer.failure = plinth::last_os_error().text;
        return 0;
    }
    // Start writing the saved part to disk while the rest downloads, so the closing fsync finds
    // little left to do. Only a hint: it neither waits nor fails the download.
    if (transfer.total - transfer.flushed >= writeback_step) {
        ::sync_file_range(transfer.fd, static_cast<off_t>(transfer.flushed),
                          static_cast<off_t>(transfer.total - transfer.flushed), SYNC_FILE_RANGE_WRITE);
        transfer.flushed = transfer.total;
    }
    return size;
}

std::size_t on_header(char* line, std::size_t, std::size_t size, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    bool block_ends = (size == 2 && line[0] == '\r' && line[1] == '\n') || (size == 1 && line[0] == '\n');
    if (!block_ends) return size;
    // An interim answer (100 Continue, 103 Early Hints) has a header block of its own; only the
    // final one is judged, before its body is waited for.
    long status = status_of(transfer.curl);
    if (status >= 100 && status <= 199) return size;
    transfer.headers_done = true;
    if (!status_acceptable(transfer)) return 0;
    return size;
}

// Which part of the call the time limit cut short. The client records a local port once its TCP
// connection stands, but its connect time only once TLS is up as well.
std::string stage_of(const Transfer& transfer) {
    if (transfer.headers_done) return "reading the body";
    curl_off_t resolved = 0, secured = 0;
    long local_port = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_NAMELOOKUP_TIME_T, &resolved);
    curl_easy_getinfo(transfer.curl, CURLINFO_APPCONNECT_TIME_T, &secured);
    curl_easy_getinfo(transfer.curl, CURLINFO_LOCAL_PORT, &local_port);
    if (secured > 0) return "waiting for the answer's headers";
    if (local_port > 0) return "the TLS handshake";
    if (resolved > 0) return "connecting";
    return "resolving the name";
}

std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Anything but a well-formed https address fails before a connection is tried.
std::optional<std::string> scheme_refusal(const std::string& url) {
    std::string refusal = "configured for https only: " + url;
    CURLU* parsed = curl_url();
    CURLUcode code = curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
    std::optional<std::string> answer;
    if (code != CURLUE_OK) {
        std::string lower = url.substr(0, 6);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        answer = lower == "https:" ? one_line(curl_url_strerror(code)) : refusal;
    } else {
        char* scheme = nullptr;
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
        if (scheme == nullptr || std::string(scheme) != "https") answer = refusal;
        curl_free(scheme);
    }
    curl_url_cleanup(parsed);
    return answer;
}

plinth::Result<std::string> finish_save(Transfer& transfer) {
    if (::fsync(transfer.fd) != 0) return plinth::last_os_error();
    int fd = transfer.fd;
    transfer.fd = -1;
    if (::close(fd) != 0) return plinth::last_os_error();
    if (::rename(transfer.part.c_str(), transfer.request->save->c_str()) != 0) return plinth::last_os_error();
    transfer.part.clear();
    return transfer.hash.finalize().base16();
}

plinth::Result<std::string> perform(Transfer& transfer) {
    const GetRequest& request = *transfer.request;
    CURL* curl = transfer.curl;
    char error_text[CURL_ERROR_SIZE] = {};
    long milliseconds = request.seconds > static_cast<std::uint64_t>(LONG_MAX / 1000)
                            ? LONG_MAX
                            : static_cast<long>(request.seconds) * 1000;
    static const std::string user_agent = std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds);
    // The client's own limit for resolving, connecting and TLS is 300 s; the caller's deadline rules
    // those too.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, chunk_size);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    if (!transfer.options->ca_bundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, transfer.options->ca_bundle.c_str());

    CURLcode code = curl_easy_perform(curl);
    if (transfer.failure) return plinth::fail(*transfer.failure);
    if (code == CURLE_OPERATION_TIMEDOUT) return plinth::fail("timeout: " + stage_of(transfer));
    if (code != CURLE_OK) return plinth::fail(one_line(error_text[0] ? error_text : curl_easy_strerror(code)));
    // An empty body never reached the body callback.
    if (!transfer.started && !begin_body(transfer)) return plinth::fail(*transfer.failure);
    // The end of a compressed body (its trailer) may arrive after the last decoded byte.
    if (!wire_within_limit(transfer)) return plinth::fail(*transfer.failure);

    if (!request.save) {
        // The size is settled first: a body cut at limit + 1 may end inside a character, and it
        // is too long whether or not its bytes are valid text.
        if (!plinth::valid_utf8(transfer.text)) return plinth::fail("stream did not contain valid UTF-8");
        return std::move(transfer.text);
    }
    return finish_save(transfer);
}

}  // namespace

plinth::Result<std::string> get(const GetRequest& request, const GetOptions& options) {
    // The client reads the address only up to a NUL and would fetch a different one.
    if (request.url.find('\0') != std::string::npos) return plinth::fail("the url contains a NUL byte");
    if (auto refusal = scheme_refusal(request.url)) return plinth::fail(*refusal);
    if (request.save) {
        if (auto checked = disk::check_no_nul(*request.save); !checked) return std::move(checked).take_error();
    }
    // No time at all has run out before the first step; it is not the client's "no limit".
    if (request.seconds == 0) return plinth::fail("timeout: resolving the name");
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    Transfer transfer;
    transfer.request = &request;
    transfer.options = &options;
    transfer.curl = curl_easy_init();
    if (transfer.curl == nullptr) return plinth::fail("the HTTP client could not be started");
    plinth::Result<std::string> result = perform(transfer);
    curl_easy_cleanup(transfer.curl);
    // Whatever failed, the temporary file goes and the file at `save` stays as it was.
    if (transfer.fd >= 0) ::close(transfer.fd);
    if (!transfer.part.empty()) ::unlink(transfer.part.c_str());
    return result;
}

}  // namespace host::net
