#pragma once
// HTTP GET through the system's own client (WinHTTP on Windows; off Windows the core uses
// libcurl and this is not built). Redirects stay on HTTP(S) and never go from HTTPS to HTTP.
// Any thread; each call has its own session.

#include <cstddef>
#include <string>

namespace orvan::platform {

struct HttpRequest {
    std::string url;  // with its query string
    std::string user_agent;
    long timeout_ms = 10000;  // for the name look-up, the connection, and each send and receive
    std::size_t max_body = 32u * 1024u * 1024u;
    int max_redirects = 5;
};

struct HttpResponse {
    bool transport_ok = false;  // an answer came back (any status)
    bool timed_out = false;
    bool too_large = false;  // the body went past `max_body`
    long status = 0;
    std::string content_type;
    std::string body;
    std::string error;  // why the request failed; never holds the query string
};

HttpResponse http_get(const HttpRequest& request);

}  // namespace orvan::platform
