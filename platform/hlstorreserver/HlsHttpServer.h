// The HTTP side of the HLS server: one event thread (libmicrohttpd in epoll mode) serves every
// connection, so a slow, silent or idle client holds a socket, never a thread. Requests are GET or
// HEAD of a path, answered by the handler from memory. Limits keep a few bad clients from taking
// what the viewers need: how long a request's headers may take, how long a connection may sit idle,
// and how many connections one client address may hold.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

struct MHD_Connection;
struct MHD_Daemon;

namespace hls {

struct HttpLimits {
    // No byte in this long closes a connection: a silent socket, or a keep-alive one between requests.
    unsigned nIdleTimeoutS = 5;
    // From a request's first line to the end of its headers; a request line of its own may take the
    // idle time on top (the first byte of a request is not seen).
    int nHeaderTimeoutMs = 3000;
    // Connections one client address may hold at once; 0: no cap. A viewer holds one or two.
    unsigned nMaxPerAddress = 64;
    // Local clients (a cache or proxy on this host that relays to many viewers) are not capped.
    bool bCapLoopback = false;
    // All connections at once; 0: what the process's descriptor limit leaves room for.
    unsigned nMaxConnections = 0;
};

struct HttpReply {
    int nStatus = 404;
    std::shared_ptr<const std::string> body; // null: no body
    const char* szContentType = nullptr;
    const char* szCacheControl = "no-cache";
};

// Called on the server's thread with the decoded path (no query); must not block.
using HttpHandler = std::function<HttpReply(const std::string& path)>;

class CHttpServer {
public:
    CHttpServer() = default;
    ~CHttpServer();
    CHttpServer(const CHttpServer&) = delete;
    CHttpServer& operator=(const CHttpServer&) = delete;

    // Binds and listens on 0.0.0.0:nPort (0: a free port); false when the port is taken.
    bool Bind(int nPort);
    // The bound port, 0 before Bind.
    int Port() const { return m_nPort; }
    // Starts serving on the bound socket; false when libmicrohttpd cannot start.
    bool Start(const HttpLimits& limits, HttpHandler handler);
    // Closes every connection and the socket; returns when no handler runs any more.
    void Stop();

    // Connections open now (for tests and the log).
    size_t Connections() const;

private:
    struct Conn {
        int fd = -1;
        std::string address;     // raw address bytes, the key of m_perAddress
        int64_t nDeadlineMs = 0; // the headers of the next request must be in by then; 0: none
    };

    struct Callbacks; // libmicrohttpd's callbacks, on the event thread
    friend struct Callbacks;
    void ReapLoop();
    // Whether a new connection from the address would pass the cap; under m_mutex.
    bool Capped(const std::string& address) const;
    int64_t WaitDeadline() const;
    void SetDeadline(MHD_Connection* conn, int64_t nDeadlineMs);

    // The owner's thread (Bind, Start, Stop). The event thread and the reaper read the limits and
    // the handler, which Start sets before it starts them and which do not change until Stop has
    // joined them.
    int m_nListenFd = -1;
    int m_nPort = 0;
    HttpLimits m_limits;
    HttpHandler m_handler;
    MHD_Daemon* m_pDaemon = nullptr;

    // Guards m_conns and m_perAddress: the event thread changes them, the reaper reads them.
    mutable std::mutex m_mutex;
    std::unordered_map<MHD_Connection*, Conn> m_conns;
    std::unordered_map<std::string, unsigned> m_perAddress;

    // The reaper closes connections whose headers are overdue (libmicrohttpd only knows idleness).
    std::thread m_reaper;               // made by Start, joined by Stop (the owner's thread)
    std::condition_variable m_reaperCv; // with m_mutex
    bool m_bStopping = false;           // guarded by m_mutex
};

} // namespace hls
