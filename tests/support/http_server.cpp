/*
 * Runs a small HTTP server on the loopback address that gives tests canned answers and records
 * what was asked. The constructor starts one background thread, which accepts a connection,
 * answers its single request and closes it before taking the next, so a delayed answer holds up
 * later clients. That thread and the test share the routes, the serve counts and the recorded
 * requests under m_mutex. Routes can be set while it runs; stop() or the lifetime given to the
 * constructor ends it.
 */
#include "support/http_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace orvan::testing {

namespace {

std::string lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 0x7F may be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Undoes query encoding: a%20b+c becomes "a b c". A % without two hex digits after it is kept as
// it stands, so "100%" passes unchanged.
std::string decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// The few socket calls that differ between Winsock and POSIX.
#ifdef _WIN32
int open_socket() {
    // Winsock must be started before the first socket call. The static runs that once per process
    // and remembers the result, so after a failed start each call returns -1.
    static const bool started = [] {
        WSADATA d;
        return WSAStartup(MAKEWORD(2, 2), &d) == 0;
    }();
    return started ? static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0)) : -1;
}
void close_socket(int fd) { ::closesocket(static_cast<SOCKET>(fd)); }
bool wait_readable(int fd, int ms) {
    WSAPOLLFD p{static_cast<SOCKET>(fd), POLLRDNORM, 0};
    return ::WSAPoll(&p, 1, ms) > 0;
}
int accept_connection(int fd) {
    const SOCKET c = ::accept(static_cast<SOCKET>(fd), nullptr, nullptr);
    return c == INVALID_SOCKET ? -1 : static_cast<int>(c);
}
void set_timeout(int fd, int option, int seconds) {
    // Winsock takes this option as milliseconds in a DWORD, where POSIX takes a timeval.
    const DWORD ms = static_cast<DWORD>(seconds) * 1000;
    ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms);
}
constexpr int kSendFlags = 0;
#else
// Close-on-exec keeps a child process started by a test from inheriting the socket and holding the
// port open.
int open_socket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
void close_socket(int fd) { ::close(fd); }
bool wait_readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}
int accept_connection(int fd) { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
void set_timeout(int fd, int option, int seconds) {
    timeval tv{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}
// Without this flag, writing to a client that has hung up would raise SIGPIPE and by default end
// the test process; with it send() just fails.
constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

// One send() may take only part of the data, so it loops. On an error or a timeout it gives up
// silently, and the client sees a short answer.
void send_all(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const auto n = ::send(fd, data.data() + sent, static_cast<int>(data.size() - sent), kSendFlags);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

// Names are stored in lower case by serve(), so ask for "user-agent", not "User-Agent". The first
// of several equal headers wins.
std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (k == name) return v;
    return {};
}

// Splits at & before decoding, so an encoded %26 stays inside its value. A parameter that is
// absent and one without a value both give an empty string.
std::string RecordedRequest::param(const std::string& name) const {
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string part = query.substr(start, end - start);
        const size_t eq = part.find('=');
        if (decode(part.substr(0, eq)) == name)
            return eq == std::string::npos ? "" : decode(part.substr(eq + 1));
        start = end + 1;
    }
    return {};
}

HttpServer::HttpServer(std::chrono::seconds lifetime) {
    m_listen_fd = open_socket();
    if (m_listen_fd < 0) throw std::runtime_error("socket() failed");
    int one = 1;
    ::setsockopt(m_listen_fd, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, so servers running side by side do not collide;
    // getsockname below reads back which it was.
    addr.sin_port = 0;
    if (::bind(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen_fd, 16) != 0) {
        // A constructor that throws gets no destructor call, so the socket must be closed here.
        close_socket(m_listen_fd);
        throw std::runtime_error("bind/listen on 127.0.0.1 failed");
    }
    socklen_t len = sizeof addr;
    ::getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    const auto deadline = std::chrono::steady_clock::now() + lifetime;
    // Started last, when the listening socket and the port are ready.
    m_thread = std::thread([this, deadline] { run(deadline); });
}

HttpServer::~HttpServer() {
    // The thread must have ended before the socket it polls is closed.
    stop();
    if (m_listen_fd >= 0) close_socket(m_listen_fd);
}

void HttpServer::stop() {
    m_stop = true;
    // Wakes a serve() that is waiting out a response delay. Calling stop() again does nothing
    // more, as the thread is no longer joinable after the join.
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void HttpServer::route(const std::string& path, CannedResponse response) {
    route_sequence(path, {std::move(response)});
}

void HttpServer::route_sequence(const std::string& path, std::vector<CannedResponse> responses) {
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(responses);
    // Setting a route again starts its sequence over from the first response.
    m_served[path] = 0;
}

std::string HttpServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<RecordedRequest> HttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<RecordedRequest> HttpServer::requests_to(const std::string& path) const {
    std::vector<RecordedRequest> out;
    // Works on the copy that requests() makes under the lock, so it needs no lock of its own.
    for (auto& r : requests())
        if (r.path == path) out.push_back(r);
    return out;
}

CannedResponse HttpServer::answer_for(const std::string& path) {
    std::lock_guard lock(m_mutex);
    auto it = m_routes.find(path);
    if (it == m_routes.end() || it->second.empty())
        return CannedResponse{404, "application/json", R"({"error": "not found"})", {}};
    size_t& n = m_served[path];
    // The last response repeats: with two set, the calls get the first, the second, the second and
    // so on. The empty list was ruled out above, where size() - 1 would wrap around.
    const CannedResponse& r = it->second[std::min(n, it->second.size() - 1)];
    ++n;
    return r;
}

void HttpServer::run(std::chrono::steady_clock::time_point deadline) {
    while (!m_stop && std::chrono::steady_clock::now() < deadline) {
        // The short wait bounds how long an idle server takes to notice m_stop or the deadline.
        if (!wait_readable(m_listen_fd, 50)) continue;
        int fd = accept_connection(m_listen_fd);
        if (fd < 0) continue;
        serve(fd);
        close_socket(fd);
    }
}

void HttpServer::serve(int fd) {
    set_timeout(fd, SO_RCVTIMEO, 2);
    // A client that stops reading in the middle of a body (a cancelled download) must not keep
    // the server's thread in send() for ever: the server could then never be stopped.
    set_timeout(fd, SO_SNDTIMEO, 10);
    std::string data;
    char buf[4096];
    // Reads up to the blank line that ends the headers or to the size cap; a request body is not
    // waited for or looked at.
    while (data.find("\r\n\r\n") == std::string::npos && data.size() < kMaxRequestBytes) {
        const auto n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        data.append(buf, static_cast<size_t>(n));
    }
    const size_t head_end = data.find("\r\n\r\n");
    if (head_end == std::string::npos) return;
    RecordedRequest req;
    size_t line_end = data.find("\r\n");
    const std::string request_line = data.substr(0, line_end);
    const size_t sp1 = request_line.find(' ');
    const size_t sp2 = request_line.find(' ', sp1 + 1);
    // If there is no first space, sp1 + 1 wraps to 0 and the second search is harmless, so one
    // check covers both. "GET /a?x=1 HTTP/1.1" gives path /a and query x=1.
    if (sp1 == std::string::npos || sp2 == std::string::npos) return;
    req.method = request_line.substr(0, sp1);
    req.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    const size_t q = req.target.find('?');
    req.path = req.target.substr(0, q);
    req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    size_t pos = line_end + 2;
    while (pos < head_end) {
        // Always found: the last header line ends at head_end, which is itself a \r\n.
        size_t e = data.find("\r\n", pos);
        const std::string line = data.substr(pos, e - pos);
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            req.headers.emplace_back(lower(line.substr(0, colon)), trim(line.substr(colon + 1)));
        pos = e + 2;
    }
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the answer goes out, so a test that has its response can already see the
        // request. Beyond the cap requests are still answered, only no longer kept.
        if (m_requests.size() < kMaxRecorded) m_requests.push_back(req);
    }
    const CannedResponse r = answer_for(req.path);
    if (r.delay.count() > 0) {
        std::unique_lock lock(m_mutex);
        // The wait releases the mutex, so the test can read requests or set routes meanwhile. If
        // the server is stopped first, the connection closes without an answer.
        if (m_cv.wait_for(lock, r.delay, [this] { return m_stop.load(); })) return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
    if (!r.content_type.empty()) out += "Content-Type: " + r.content_type + "\r\n";
    // The announced close matches run(), which closes the connection after this one answer.
    out += "Content-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n";
    send_all(fd, out);
    send_all(fd, r.body);
}

}  // namespace orvan::testing
