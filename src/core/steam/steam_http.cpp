#include "core/steam/steam_http.h"

#ifdef _WIN32
#include "platform/http.h"  // WinHTTP
#else
// The calls go through pointers into a libcurl opened at the first request, not linked:
// the macros that check option types only work on direct calls.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include "platform/shared_library.h"
#endif

#include <algorithm>
#include <cmath>
#include <mutex>

namespace orvan::steam {

namespace {

#ifndef _WIN32
// The functions of libcurl that the client uses, resolved once for the process.
struct CurlApi {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    std::string error;  // why the library is unusable (empty when it is usable)
};

// Null (with the reason in `why`) when libcurl cannot be opened or lacks a function.
const CurlApi* curl_api(std::string* why) {
    static const CurlApi api = [] {
        CurlApi a;
        static platform::SharedLibrary lib({"libcurl.so.4", "libcurl-gnutls.so.4", "libcurl.so"});
        const bool ok = lib.loaded() && lib.resolve_into(a.global_init, "curl_global_init") &&
                        lib.resolve_into(a.easy_init, "curl_easy_init") &&
                        lib.resolve_into(a.easy_cleanup, "curl_easy_cleanup") &&
                        lib.resolve_into(a.easy_reset, "curl_easy_reset") &&
                        lib.resolve_into(a.easy_setopt, "curl_easy_setopt") &&
                        lib.resolve_into(a.easy_perform, "curl_easy_perform") &&
                        lib.resolve_into(a.easy_getinfo, "curl_easy_getinfo") &&
                        lib.resolve_into(a.easy_strerror, "curl_easy_strerror") &&
                        lib.resolve_into(a.slist_append, "curl_slist_append") &&
                        lib.resolve_into(a.slist_free_all, "curl_slist_free_all");
        if (!ok) {
            a.error = lib.error();
        } else if (a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            a.error = "initialisation de libcurl impossible";
        }
        return a;
    }();
    if (!api.error.empty()) {
        if (why) *why = api.error;
        return nullptr;
    }
    return &api;
}

struct Sink {
    std::string* body;
    std::size_t max_body;
    bool too_large = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->body->size() + n > sink->max_body) {
        sink->too_large = true;
        return 0;  // makes libcurl stop with a write error
    }
    sink->body->append(data, n);
    return n;
}
#endif

long timeout_ms_of(double timeout_s) {
    long timeout_ms = 10000;
    if (std::isfinite(timeout_s) && timeout_s > 0)
        timeout_ms = static_cast<long>(std::min(timeout_s, 3600.0) * 1000.0);
    return timeout_ms;
}

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// A header line that cannot smuggle a second line into the request.
bool is_one_line(const std::string& line) {
    return line.find_first_of("\r\n") == std::string::npos;
}

void replace_all(std::string& text, const std::string& what, const std::string& by) {
    if (what.empty()) return;
    for (size_t pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + by.size()))
        text.replace(pos, what.size(), by);
}

#ifndef _WIN32
int on_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    const auto* options = static_cast<const GetOptions*>(user);
    const bool go_on = options->progress(static_cast<std::uint64_t>(std::max<curl_off_t>(now, 0)),
                                         static_cast<std::uint64_t>(std::max<curl_off_t>(total, 0)));
    return go_on ? 0 : 1;  // non-zero aborts the transfer
}
#endif

}  // namespace

std::string url_without_query(const std::string& url) {
    const size_t cut = url.find_first_of("?#");
    return cut == std::string::npos ? url : url.substr(0, cut);
}

std::string url_encode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (is_unreserved(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string with_query(const std::string& url, const QueryParams& params) {
    if (params.empty()) return url;
    std::string out = url;
    out += url.find('?') == std::string::npos ? '?' : '&';
    bool first = true;
    for (const auto& [k, v] : params) {
        if (!first) out += '&';
        first = false;
        out += url_encode(k) + "=" + url_encode(v);
    }
    return out;
}

std::string redact(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    replace_all(text, secret, "***");
    const std::string encoded = url_encode(secret);
    if (encoded != secret) replace_all(text, encoded, "***");
    return text;
}

#ifndef _WIN32
HttpClient::HttpClient(std::string user_agent, std::size_t max_body)
    : m_user_agent(std::move(user_agent)), m_max_body(max_body) {}

HttpClient::~HttpClient() {
    if (m_handle) curl_api(nullptr)->easy_cleanup(static_cast<CURL*>(m_handle));
}

HttpResult HttpClient::get(const std::string& url, const QueryParams& params, double timeout_s) {
    return get(url, params, timeout_s, GetOptions{});
}

HttpResult HttpClient::get(const std::string& url, const QueryParams& params, double timeout_s,
                           const GetOptions& options) {
    std::lock_guard lock(m_mutex);
    HttpResult r;
    // libcurl is opened by the first request of the process, the handle by the client's first.
    std::string why;
    const CurlApi* curl = curl_api(&why);
    if (curl && !m_handle) m_handle = curl->easy_init();
    CURL* h = static_cast<CURL*>(m_handle);
    if (!h) {
        r.error = "client HTTP indisponible" + (why.empty() ? std::string() : ": " + why);
        return r;
    }
    // Reset keeps the live connections, so successive requests reuse them.
    curl->easy_reset(h);
    const std::string full = with_query(url, params);
    const bool https = full.rfind("https://", 0) == 0;
    char errbuf[CURL_ERROR_SIZE] = {0};
    Sink sink{&r.body, m_max_body};
    const long timeout_ms = timeout_ms_of(timeout_s);

    curl->easy_setopt(h, CURLOPT_URL, full.c_str());
    curl->easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl->easy_setopt(h, CURLOPT_USERAGENT, m_user_agent.c_str());
    curl->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    curl->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
#else
    curl->easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl->easy_setopt(
        h, CURLOPT_REDIR_PROTOCOLS,
        static_cast<long>(https ? CURLPROTO_HTTPS : (CURLPROTO_HTTP | CURLPROTO_HTTPS)));
#endif
    curl->easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl->easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_max_body));
    curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
    curl->easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl->easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_slist* headers = nullptr;
    for (const auto& line : options.headers)
        if (is_one_line(line)) headers = curl->slist_append(headers, line.c_str());
    if (headers) curl->easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (options.progress) {
        curl->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl->easy_setopt(h, CURLOPT_XFERINFODATA, &options);
        curl->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl->easy_perform(h);
    curl->easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl->easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl->slist_free_all(headers);
    if (code != CURLE_OK) {
        r.cancelled = code == CURLE_ABORTED_BY_CALLBACK;
        r.timed_out = code == CURLE_OPERATION_TIMEDOUT;
        r.too_large = sink.too_large || code == CURLE_FILESIZE_EXCEEDED;
        if (r.too_large)
            r.error =
                "réponse trop volumineuse (plus de " + std::to_string(m_max_body) + " octets)";
        else
            r.error = errbuf[0] ? std::string(errbuf) : std::string(curl->easy_strerror(code));
        r.body.clear();
        return r;
    }
    r.transport_ok = true;
    curl->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    char* ct = nullptr;
    if (curl->easy_getinfo(h, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) r.content_type = ct;
    return r;
}
#else
// Each request opens its own WinHTTP session; the system pools the connections.
HttpClient::HttpClient(std::string user_agent, std::size_t max_body)
    : m_user_agent(std::move(user_agent)), m_max_body(max_body) {}

HttpClient::~HttpClient() = default;

HttpResult HttpClient::get(const std::string& url, const QueryParams& params, double timeout_s) {
    return get(url, params, timeout_s, GetOptions{});
}

HttpResult HttpClient::get(const std::string& url, const QueryParams& params, double timeout_s,
                           const GetOptions& options) {
    std::lock_guard lock(m_mutex);
    platform::HttpRequest request;
    request.url = with_query(url, params);
    request.user_agent = m_user_agent;
    request.timeout_ms = timeout_ms_of(timeout_s);
    request.max_body = m_max_body;
    for (const auto& line : options.headers)
        if (is_one_line(line)) request.headers.push_back(line);
    request.progress = options.progress;
    platform::HttpResponse answer = platform::http_get(request);
    HttpResult r;
    r.transport_ok = answer.transport_ok;
    r.timed_out = answer.timed_out;
    r.too_large = answer.too_large;
    r.cancelled = answer.cancelled;
    r.status = answer.status;
    r.content_type = std::move(answer.content_type);
    r.body = std::move(answer.body);
    r.error = std::move(answer.error);
    return r;
}
#endif

}  // namespace orvan::steam
