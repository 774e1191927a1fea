// The address a task is reached at, built in one place for the publishers, the task table and the
// new-task dialogs so that what the user is shown is what is published.
#pragma once

#include <QString>

// scheme + host + ":" + port + path + stream name + suffix:
//   RTSP (2): "rtsp://host:port/vod/name" for a local file (kind 0), ".../live/name" for kinds 1 and 2;
//   HLS (0):  "http://host:port/name.m3u8".
// Another protocol leaves scheme, port, path and suffix empty ("host:/name").
QString ComposeTaskUrl(int nKind, int nProtocol, const QString& strHost, int nPort, const QString& strStreamName);

// The same with this host's address (GetLocalIP) and the port of the protocol's server.
QString TaskUrl(int nKind, int nProtocol, const QString& strStreamName);
