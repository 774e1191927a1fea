/*
 * Serves HTTP with libmicrohttpd's internal epoll thread and adds a reaper thread that enforces
 * header deadlines. Bind opens the listening socket, and Start hands it to the daemon. The
 * callbacks keep m_conns, which holds each connection's descriptor, address and deadline, and
 * m_perAddress, which counts connections per address for the cap. A connection's deadline is the
 * wait deadline when it opens and after each request, the header deadline once a request line is
 * parsed, and none while a reply is queued. Stop joins the reaper before it stops the daemon.
 */
#include "HlsHttpServer.h"

#include "TimeUtil.h"

#include <QDebug>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace hls {

namespace {

// The reaper checks at this interval, so a connection may outlive its deadline by up to this long.
constexpr int kReapIntervalMs = 100;
constexpr unsigned kReservedDescriptors = 256; // for everything else the process opens
constexpr unsigned kMaxConnectionsCeiling = 16384;

// Returns the raw address bytes: 4 for IPv4, 16 for IPv6. A null address or any other family gives
// the empty key, so all such connections share one per-address count.
std::string AddressKey(const struct sockaddr* addr)
{
    if (!addr)
        return std::string();
    if (addr->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
        return std::string(reinterpret_cast<const char*>(&in->sin_addr), sizeof(in->sin_addr));
    }
    if (addr->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
        return std::string(reinterpret_cast<const char*>(&in6->sin6_addr), sizeof(in6->sin6_addr));
    }
    return std::string();
}

// Matches any IPv4 key whose first byte is 127, and the IPv6 key ::1.
bool IsLoopback(const std::string& key)
{
    if (key.size() == 4)
        return uint8_t(key[0]) == 127;
    static const char kLoop6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return key.size() == 16 && memcmp(key.data(), kLoop6, 16) == 0;
}

// What the descriptor limit leaves for connections.
unsigned DefaultMaxConnections()
{
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY)
        return 1024;
    // With a limit of 1024 the result is 1024 - 256 = 768. With a limit of 300 (not above 512) it
    // is 300 / 2 = 150. Any result is held to 16384.
    const rlim_t n = rl.rlim_cur > 2 * kReservedDescriptors ? rl.rlim_cur - kReservedDescriptors : rl.rlim_cur / 2;
    return unsigned(std::min<rlim_t>(n, kMaxConnectionsCeiling));
}

// libmicrohttpd calls this when the response is destroyed. It drops the heap copy of the
// shared_ptr, which kept the body alive while it was sent.
void FreeBody(void* cls)
{
    delete static_cast<std::shared_ptr<const std::string>*>(cls);
}

} // namespace

struct CHttpServer::Callbacks {
    // Refuses the connection before libmicrohttpd sets it up. The lock is needed because
    // Connection changes m_perAddress on the same thread while the reaper reads it.
    static MHD_Result Accept(void* cls, const struct sockaddr* addr, socklen_t)
    {
        auto* self = static_cast<CHttpServer*>(cls);
        std::lock_guard<std::mutex> lk(self->m_mutex);
        return self->Capped(AddressKey(addr)) ? MHD_NO : MHD_YES;
    }

    static void Connection(void* cls, MHD_Connection* conn, void**, MHD_ConnectionNotificationCode code)
    {
        auto* self = static_cast<CHttpServer*>(cls);
        std::lock_guard<std::mutex> lk(self->m_mutex);
        // A new connection starts with the wait deadline, since no request line has arrived yet.
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            Conn c;
            const MHD_ConnectionInfo* fd = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_CONNECTION_FD);
            const MHD_ConnectionInfo* addr = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            c.fd = fd ? fd->connect_fd : -1;
            c.address = AddressKey(addr ? addr->client_addr : nullptr);
            c.nDeadlineMs = self->WaitDeadline();
            ++self->m_perAddress[c.address];
            self->m_conns[conn] = std::move(c);
            return;
        }
        // libmicrohttpd closes the socket only after this returns: the reaper, which takes the
        // same lock, never shuts down a descriptor that another connection has been given since.
        auto it = self->m_conns.find(conn);
        if (it == self->m_conns.end())
            return;
        auto a = self->m_perAddress.find(it->second.address);
        // The entry is erased at zero so that m_perAddress holds only addresses with open
        // connections.
        if (a != self->m_perAddress.end() && --a->second == 0)
            self->m_perAddress.erase(a);
        self->m_conns.erase(it);
    }

    // libmicrohttpd calls this once the request line is parsed, and that starts the header time.
    // The nullptr it returns is what Request finds in *reqContext on its first call.
    static void* RequestLine(void* cls, const char*, MHD_Connection* conn)
    {
        auto* self = static_cast<CHttpServer*>(cls);
        self->SetDeadline(conn, mediakit::MonotonicMs() + self->m_limits.nHeaderTimeoutMs);
        return nullptr;
    }

    // After each request, a keep-alive connection goes back to the wait deadline until its next
    // request line.
    static void Completed(void* cls, MHD_Connection* conn, void**, MHD_RequestTerminationCode)
    {
        auto* self = static_cast<CHttpServer*>(cls);
        self->SetDeadline(conn, self->WaitDeadline());
    }

    static MHD_Result Request(void* cls, MHD_Connection* conn, const char* url, const char* method, const char*,
                              const char*, size_t* uploadSize, void** reqContext)
    {
        auto* self = static_cast<CHttpServer*>(cls);
        const bool bGet = strcmp(method, MHD_HTTP_METHOD_GET) == 0 || strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
        HttpReply reply;
        // A null context marks the first call for this request. Request sets it so that later
        // calls take the other branches.
        if (!*reqContext) {
            *reqContext = self;
            // Answered at the first call only when refused (libmicrohttpd then closes the
            // connection rather than read a body nobody wants); otherwise from the next, which
            // keeps the connection alive.
            if (bGet)
                return MHD_YES;
            reply.nStatus = MHD_HTTP_METHOD_NOT_ALLOWED;
        } else if (uploadSize && *uploadSize != 0) {
            *uploadSize = 0; // a body sent with a GET: skipped, within the header time
            return MHD_YES;
        } else if (self->m_handler) {
            reply = self->m_handler(url ? std::string(url) : std::string());
        }
        MHD_Response* r = nullptr;
        if (reply.body) {
            // The shared_ptr copy on the heap keeps the body valid after reply goes out of scope.
            // FreeBody releases it, or this code does when the response cannot be made.
            auto* keep = new std::shared_ptr<const std::string>(reply.body);
            r = MHD_create_response_from_buffer_with_free_callback_cls(
                reply.body->size(), const_cast<char*>(reply.body->data()), FreeBody, keep);
            if (!r)
                delete keep;
        } else {
            // A null body becomes an empty response, such as the 405 reply or the handler's
            // default 404.
            r = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        }
        if (!r)
            return MHD_NO;
        if (reply.szContentType)
            MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, reply.szContentType);
        if (reply.szCacheControl)
            MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, reply.szCacheControl);
        if (!bGet)
            MHD_add_response_header(r, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
        self->SetDeadline(conn, 0); // no deadline while the reply is sent: idleness still counts
        const MHD_Result q = MHD_queue_response(conn, unsigned(reply.nStatus), r);
        // The queued response holds its own reference, so this only drops the local one.
        MHD_destroy_response(r);
        return q;
    }
};

CHttpServer::~CHttpServer()
{
    Stop();
}

bool CHttpServer::Bind(int nPort)
{
    // Refuses a second Bind while a socket is held, and ports outside 0..65535.
    if (m_nListenFd >= 0 || nPort < 0 || nPort > 65535)
        return false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(nPort));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof(addr);
    // getsockname reads back the port the system chose when nPort is 0.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, SOMAXCONN) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        qWarning("CHttpServer::Bind() bind/listen Fail port=%d errno=%d (%s)", nPort, errno, strerror(errno));
        close(fd);
        return false;
    }
    m_nListenFd = fd;
    m_nPort = ntohs(addr.sin_port);
    return true;
}

bool CHttpServer::Start(const HttpLimits& limits, HttpHandler handler)
{
    if (m_nListenFd < 0 || m_pDaemon)
        return false;
    m_limits = limits;
    m_handler = std::move(handler);
    // 0 means the limit comes from the descriptor limit, for example 768 for a limit of 1024.
    const unsigned nMax = limits.nMaxConnections ? limits.nMaxConnections : DefaultMaxConnections();
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // Cleared so that a Start after an earlier Stop gets a reaper that loops.
        m_bStopping = false;
    }
    m_pDaemon = MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD, 0, &Callbacks::Accept, this, &Callbacks::Request, this,
                                 MHD_OPTION_LISTEN_SOCKET, MHD_socket(m_nListenFd), MHD_OPTION_CONNECTION_LIMIT, nMax,
                                 MHD_OPTION_CONNECTION_TIMEOUT, limits.nIdleTimeoutS, MHD_OPTION_NOTIFY_CONNECTION,
                                 &Callbacks::Connection, this, MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::RequestLine,
                                 this, MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::Completed, this, MHD_OPTION_END);
    if (!m_pDaemon) {
        qWarning("CHttpServer::Start() MHD_start_daemon Fail port=%d errno=%d (%s)", m_nPort, errno, strerror(errno));
        return false;
    }
    m_nListenFd = -1; // the daemon closes it when it stops
    m_reaper = std::thread([this] { ReapLoop(); });
    return true;
}

// Can be called when never started, and the destructor calls it. The reaper is joined before the
// daemon stops, so it can no longer shut down descriptors once the daemon has closed them.
void CHttpServer::Stop()
{
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_bStopping = true;
    }
    m_reaperCv.notify_all();
    if (m_reaper.joinable())
        m_reaper.join();
    if (m_pDaemon) {
        MHD_stop_daemon(m_pDaemon);
        m_pDaemon = nullptr;
    }
    if (m_nListenFd >= 0) {
        close(m_nListenFd);
        m_nListenFd = -1;
    }
    m_nPort = 0;
}

size_t CHttpServer::Connections() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_conns.size();
}

bool CHttpServer::Capped(const std::string& address) const
{
    // There is no cap when nMaxPerAddress is 0. Loopback clients are exempt unless bCapLoopback is
    // set.
    if (m_limits.nMaxPerAddress == 0 || (!m_limits.bCapLoopback && IsLoopback(address)))
        return false;
    auto it = m_perAddress.find(address);
    // With the default of 64, a connection is accepted while the address holds 63 and refused once
    // it holds 64.
    return it != m_perAddress.end() && it->second >= m_limits.nMaxPerAddress;
}

int64_t CHttpServer::WaitDeadline() const
{
    // An idle connection is closed by libmicrohttpd after the idle time; one that trickles a request
    // line must have its headers in by the idle time plus the header time.
    return mediakit::MonotonicMs() + int64_t(m_limits.nIdleTimeoutS) * 1000 + m_limits.nHeaderTimeoutMs;
}

void CHttpServer::SetDeadline(MHD_Connection* conn, int64_t nDeadlineMs)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    auto it = m_conns.find(conn);
    if (it != m_conns.end())
        it->second.nDeadlineMs = nDeadlineMs;
}

void CHttpServer::ReapLoop()
{
    // The lock is held except while waiting. A connection cannot be added or erased during a scan,
    // and its descriptor is not closed before the scan ends.
    std::unique_lock<std::mutex> lk(m_mutex);
    while (!m_bStopping) {
        m_reaperCv.wait_for(lk, std::chrono::milliseconds(kReapIntervalMs));
        const int64_t now = mediakit::MonotonicMs();
        for (auto& kv : m_conns) {
            Conn& c = kv.second;
            // A deadline of 0 is skipped, and resetting it to 0 makes each overdue connection shut
            // down only once.
            if (c.nDeadlineMs != 0 && now >= c.nDeadlineMs && c.fd >= 0) {
                // The event thread sees the end of the stream and closes the connection itself.
                shutdown(c.fd, SHUT_RDWR);
                c.nDeadlineMs = 0;
            }
        }
    }
}

} // namespace hls
