#include "linux/adapters/net/CurlTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>

namespace zuroru::adapters {

struct CurlTransport::Shared {
    CURLSH* share = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];
};

namespace {

// The library (and its TLS library) is set up before the first handle, not when the transport
// is made: an application that starts signed out makes no request, and the set-up touches
// megabytes of the TLS library.
bool initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return true;
}

}  // namespace

struct CurlTransport::Slot {
    bool ready = initLibrary();
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    ~Slot() {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
    }
};

namespace {

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* shared) {
    static_cast<CurlTransport::Shared*>(shared)->locks[data].lock();
}
void unlockShare(CURL*, curl_lock_data data, void* shared) {
    static_cast<CurlTransport::Shared*>(shared)->locks[data].unlock();
}

struct Received {
    platform::HttpResponse response;
    size_t cap = 0;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& r = *static_cast<Received*>(user);
    size_t length = size * count;
    if (r.response.body.size() + length > r.cap) {
        r.tooLarge = true;
        return 0;  // aborts the transfer with a write error
    }
    r.response.body.append(data, length);
    return length;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& headers = static_cast<Received*>(user)->response.headers;
    std::string_view line(data, size * count);
    // A new status line starts another response (interim 1xx, redirect): keep only the last.
    if (line.rfind("HTTP/", 0) == 0) {
        headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        headers.emplace_back(std::string(trim(line.substr(0, colon))),
                             std::string(trim(line.substr(colon + 1))));
    }
    return size * count;
}

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

bool hasHeader(const platform::Headers& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](auto& h) { return sameName(h.first, name); });
}

bool isToken(std::string_view s) {
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

// The header list for curl. Names must be tokens and values single-line, so no caller text
// can inject a header. An empty value needs curl's "Name;" form.
curl_slist* headerList(const platform::HttpRequest& request) {
    curl_slist* list = nullptr;
    auto add = [&](const std::string& line) { list = curl_slist_append(list, line.c_str()); };
    for (auto& [name, value] : request.headers) {
        if (!isToken(name) || value.find_first_of("\r\n") != std::string::npos ||
            value.find('\0') != std::string::npos) {
            curl_slist_free_all(list);
            throw platform::TransportError(platform::TransportError::Kind::Other,
                                           "The request has a malformed header \"" + name + "\".");
        }
        add(value.empty() ? name + ";" : name + ": " + value);
    }
    // Headers curl would add by itself: "Name:" with nothing after it removes them.
    for (const char* name : {"Accept", "Expect", "Content-Type"})
        if (!hasHeader(request.headers, name)) add(std::string(name) + ":");
    return list;
}

std::string sizeText(size_t bytes) {
    constexpr size_t mib = size_t(1) << 20;
    if (bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

[[noreturn]] void fail(CURLcode code, const char* detailBuffer) {
    std::string detail = detailBuffer[0] ? detailBuffer : curl_easy_strerror(code);
    using Kind = platform::TransportError::Kind;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            throw platform::TransportError(Kind::Timeout, "The request timed out.");
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            throw platform::TransportError(Kind::Connect,
                                           "Could not connect to the server: " + detail);
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            throw platform::TransportError(Kind::Other,
                                           "A secure connection could not be made: " + detail);
        default:
            throw platform::TransportError(Kind::Other, "The request failed: " + detail);
    }
}

// Bytes sent and received so far, headers included.
curl_off_t bytesMoved(CURL* easy) {
    curl_off_t down = 0, up = 0;
    long headers = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headers);
    return down + up + headers;
}

// Returns the slot to the pool on every way out of send().
template <class F>
struct Finally {
    F f;
    ~Finally() { f(); }
};

}  // namespace

CurlTransport::CurlTransport(size_t maxBodyBytes, std::chrono::milliseconds idleLimit)
    : maxBodyBytes_(maxBodyBytes), idleLimit_(idleLimit), shared_(std::make_unique<Shared>()) {
    shared_->share = curl_share_init();
    curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, lockShare);
    curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, unlockShare);
    curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
    // Live connections stay per handle: sharing them across threads is not safe in libcurl.
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

CurlTransport::~CurlTransport() {
    idle_.clear();  // every easy handle leaves the share before it is cleaned up
    curl_share_cleanup(shared_->share);
}

std::unique_ptr<CurlTransport::Slot> CurlTransport::acquire() {
    {
        std::lock_guard lock(poolMutex_);
        if (!idle_.empty()) {
            auto slot = std::move(idle_.back());
            idle_.pop_back();
            return slot;
        }
    }
    auto slot = std::make_unique<Slot>();
    if (!slot->multi || !slot->easy)
        throw platform::TransportError(platform::TransportError::Kind::Other,
                                       "The HTTP client could not start.");
    return slot;
}

void CurlTransport::release(std::unique_ptr<Slot> slot) {
    std::lock_guard lock(poolMutex_);
    idle_.push_back(std::move(slot));
}

platform::HttpResponse CurlTransport::send(const platform::HttpRequest& request,
                                           std::stop_token stop) {
    if (stop.stop_requested())
        throw platform::TransportError(platform::TransportError::Kind::Cancelled,
                                       "The request was cancelled.");
    if (!isToken(request.method))
        throw platform::TransportError(platform::TransportError::Kind::Other,
                                       "The request has no valid method.");

    curl_slist* headers = headerList(request);
    auto slot = acquire();
    CURL* easy = slot->easy;
    CURLM* multi = slot->multi;
    Finally cleanup{[&] {
        curl_slist_free_all(headers);
        if (slot) release(std::move(slot));
    }};

    Received received;
    received.cap = maxBodyBytes_;
    char detail[CURL_ERROR_SIZE] = {0};

    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // The desktop's choice, as the web view makes it; "" is a direct connection, whatever the
    // environment says.
    if (auto proxy = proxies_.forURL(request.url))
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy->c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Never follow a redirect: the request's headers (the session cookie among them) would go
    // wherever the answer points, another origin or plain http included. A 3xx is the answer.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    double limit = request.timeoutSeconds > 0 ? std::min(request.timeoutSeconds, maxRequestSeconds)
                                              : maxRequestSeconds;
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(1L, long(limit * 1000)));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &received);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    const auto& method = request.method;
    if (request.body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    CURLcode result = CURLE_OK;
    bool cancelled = false;
    curl_multi_add_handle(multi, easy);
    {
        // Wakes the poll below at once when the caller cancels.
        std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        // The idle limit is kept here, not by curl's low-speed check: that one wakes the
        // thread every second for as long as the request lasts.
        auto lastActivity = std::chrono::steady_clock::now();
        curl_off_t lastBytes = -1;
        for (bool done = false; !done;) {
            int running = 0;
            CURLMcode mc = curl_multi_perform(multi, &running);
            if (mc == CURLM_OK && stop.stop_requested()) {
                cancelled = true;
                break;
            }
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE) {
                    result = msg->data.result;
                    done = true;
                }
            }
            if (!done && mc == CURLM_OK) {
                const auto now = std::chrono::steady_clock::now();
                if (curl_off_t bytes = bytesMoved(easy); bytes != lastBytes) {
                    lastBytes = bytes;
                    lastActivity = now;
                }
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    lastActivity + idleLimit_ - now);
                if (left.count() <= 0) {
                    result = CURLE_OPERATION_TIMEDOUT;
                    break;
                }
                // curl shortens the wait for its own timers (connect, the whole request).
                const int wait = int(std::min<int64_t>(left.count() + 1, INT_MAX));
                mc = curl_multi_poll(multi, nullptr, 0, wait, nullptr);
            }
            if (mc != CURLM_OK) {
                curl_multi_remove_handle(multi, easy);
                throw platform::TransportError(
                    platform::TransportError::Kind::Other,
                    std::string("The request failed: ") + curl_multi_strerror(mc));
            }
        }
    }
    curl_multi_remove_handle(multi, easy);

    if (cancelled)
        throw platform::TransportError(platform::TransportError::Kind::Cancelled,
                                       "The request was cancelled.");
    if (received.tooLarge)
        throw platform::TransportError(
            platform::TransportError::Kind::TooLarge,
            "The server's answer is larger than " + sizeText(maxBodyBytes_) + "; it was not read.");
    if (result != CURLE_OK) fail(result, detail);

    long status = 0;  // stays 0 when no HTTP response came
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    received.response.status = int(status);
    return std::move(received.response);
}

}  // namespace zuroru::adapters
