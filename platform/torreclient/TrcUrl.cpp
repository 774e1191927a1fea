#include "TrcUrl.h"

#include <algorithm>
#include <cctype>

namespace trc {

namespace {

struct UrlParts {
    std::string scheme;   // lower case, without "://"
    std::string userInfo; // without the '@'
    bool bHasUserInfo = false;
    std::string hostPort; // host, or [v6], with ":port" when given
    std::string rest;     // path, query and fragment, from the first '/', '?' or '#'
    bool bValid = false;
};

UrlParts split(const std::string& url)
{
    UrlParts p;
    const size_t sep = url.find("://");
    if (sep == std::string::npos || sep == 0)
        return p;
    p.scheme = url.substr(0, sep);
    for (char& ch : p.scheme)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    const size_t authStart = sep + 3;
    size_t authEnd = url.find_first_of("/?#", authStart);
    if (authEnd == std::string::npos)
        authEnd = url.size();
    std::string authority = url.substr(authStart, authEnd - authStart);
    p.rest = url.substr(authEnd);
    // A password may itself hold '@': the host starts after the last one.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        p.bHasUserInfo = true;
        p.userInfo = authority.substr(0, at);
        p.hostPort = authority.substr(at + 1);
    } else {
        p.hostPort = authority;
    }
    p.bValid = true;
    return p;
}

std::string hostOf(const std::string& hostPort)
{
    if (!hostPort.empty() && hostPort[0] == '[') {
        const size_t close = hostPort.find(']');
        return close == std::string::npos ? std::string() : hostPort.substr(0, close + 1);
    }
    return hostPort.substr(0, hostPort.find(':'));
}

// The port after the host: none, or a decimal number a connection can use (1..65535). A port the
// address spells wrongly is refused here, before any connection is tried with it.
bool hasUsablePort(const std::string& hostPort, const std::string& host)
{
    if (hostPort.size() == host.size())
        return true;
    if (hostPort[host.size()] != ':')
        return false;
    const std::string port = hostPort.substr(host.size() + 1);
    if (port.empty() || port.size() > 5)
        return false;
    for (const char ch : port) {
        if (!std::isdigit(static_cast<unsigned char>(ch)))
            return false;
    }
    const int nPort = std::stoi(port);
    return nPort >= 1 && nPort <= 65535;
}

} // namespace

UrlKind ClassifyUrl(const std::string& url)
{
    const UrlParts p = split(url);
    if (!p.bValid)
        return UrlKind::Unsupported;
    const std::string host = hostOf(p.hostPort);
    if (host.empty() || host == "[]" || !hasUsablePort(p.hostPort, host))
        return UrlKind::Unsupported;
    if (url.find_first_of(" \t\r\n") != std::string::npos)
        return UrlKind::Unsupported;
    if (p.scheme == "rtsp" || p.scheme == "rtsps")
        return UrlKind::Rtsp;
    if (p.scheme == "http" || p.scheme == "https")
        return UrlKind::Http;
    return UrlKind::Unsupported;
}

bool IsSecureScheme(const std::string& url)
{
    const UrlParts p = split(url);
    return p.scheme == "rtsps" || p.scheme == "https";
}

std::string ReplacePort(const std::string& url, int nPort)
{
    const UrlParts p = split(url);
    if (!p.bValid)
        return url;
    const size_t sep = url.find("://");
    std::string out = url.substr(0, sep + 3);
    if (p.bHasUserInfo)
        out += p.userInfo + "@";
    out += hostOf(p.hostPort) + ":" + std::to_string(nPort) + p.rest;
    return out;
}

std::string MaskUrl(const std::string& url)
{
    const UrlParts p = split(url);
    if (!p.bValid) {
        // Not an address we understand; it may still hold "user:pass@", so cut everything before an '@'.
        const size_t at = url.rfind('@');
        return at == std::string::npos ? url : "***" + url.substr(at);
    }
    if (!p.bHasUserInfo)
        return url;
    const size_t sep = url.find("://");
    return url.substr(0, sep + 3) + "***@" + p.hostPort + p.rest;
}

} // namespace trc
