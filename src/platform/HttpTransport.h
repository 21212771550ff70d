#pragma once
// Blocking HTTP requests for background tasks. No cookie engine: only the headers given are
// sent and nothing is stored. Redirects are never followed (a 3xx is the response), so the
// headers go to the address given and nowhere else. Transport failures throw TransportError.
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace zuroru::platform {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::optional<std::string> body;
    double timeoutSeconds = 60;
};

struct HttpResponse {
    int status = 0;
    Headers headers;
    std::string body;
};

class TransportError : public std::runtime_error {
  public:
    enum class Kind { Connect, Timeout, Cancelled, TooLarge, Other };
    TransportError(Kind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

class HttpTransport {
  public:
    virtual ~HttpTransport() = default;
    // Safe to call from several threads at once. `stop` cancels the request (TransportError
    // of kind Cancelled).
    virtual HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) = 0;
};

}  // namespace zuroru::platform
