#pragma once
// A loopback HTTP/1.1 server for tests: binds 127.0.0.1 on a free port, answers canned
// responses by path, records the requests it receives (bounded), and stops by itself after
// its lifetime or when destroyed. One connection at a time; each answer closes its connection.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvan::testing {

struct CannedResponse {
    int status = 200;
    std::string content_type = "application/json";  // empty: no Content-Type header
    std::string body;
    std::chrono::milliseconds delay{0};  // wait before answering (to provoke time-outs)
};

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    // The value of a header ("" when absent); `name` in lower case.
    std::string header(const std::string& name) const;
    // The decoded value of a query parameter ("" when absent).
    std::string param(const std::string& name) const;
};

class HttpServer {
public:
    explicit HttpServer(std::chrono::seconds lifetime = std::chrono::seconds(120));
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Answers every request for `path` with `response`.
    void route(const std::string& path, CannedResponse response);
    // Answers successive requests for `path` in turn; the last answer repeats.
    void route_sequence(const std::string& path, std::vector<CannedResponse> responses);

    // "http://127.0.0.1:PORT".
    std::string base_url() const;
    int port() const { return m_port; }
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests_to(const std::string& path) const;
    void stop();

    static constexpr size_t kMaxRecorded = 10000;
    static constexpr size_t kMaxRequestBytes = 64 * 1024;

private:
    void run(std::chrono::steady_clock::time_point deadline);
    void serve(int fd);
    CannedResponse answer_for(const std::string& path);

    int m_listen_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<std::string, std::vector<CannedResponse>> m_routes;
    std::map<std::string, size_t> m_served;
    std::vector<RecordedRequest> m_requests;
    std::thread m_thread;
};

}  // namespace orvan::testing
