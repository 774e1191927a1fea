// Address handling of the stream client: which addresses it accepts, the HTTP tunnel port and the
// form an address takes in log lines (credentials never appear there).
#pragma once

#include <string>

namespace trc {

enum class UrlKind { Unsupported, Rtsp, Http };

// rtsp:// and rtsps:// are RTSP, http:// and https:// are HTTP (scheme case-insensitive); anything
// else, including an address without a host or with a port that is not 1..65535, is unsupported: the client never opens
// local files or other protocols on behalf of a typed address.
UrlKind ClassifyUrl(const std::string& url);

bool IsSecureScheme(const std::string& url);

// The same address with its port set to nPort (credentials, path and query kept).
std::string ReplacePort(const std::string& url, int nPort);

// The address with any user name and password replaced by "***", for log lines.
std::string MaskUrl(const std::string& url);

} // namespace trc
