// Process-wide services of the publisher: the two server ports, the host's address, stream names
// and task ids.
#pragma once

#include <QString>

#include <functional>

// The ports the servers listen on; set on the GUI thread before any task starts, read afterwards.
class CServerConfig {
public:
    static CServerConfig* GetInstance();
    int GetRtspPort() const { return m_nRtspPort; }
    void SetRtspPort(int nPort) { m_nRtspPort = nPort; }
    int GetHlsPort() const { return m_nHlsPort; }
    void SetHlsPort(int nPort) { m_nHlsPort = nPort; }

private:
    CServerConfig() = default;
    int m_nRtspPort = 554;
    int m_nHlsPort = 8554;
};

// Draws two different free ports in 8000..10999 into the settings.
bool PickServerPorts();
// The same with the draw and the test given: fnDraw returns any int (taken modulo 3000 into the range),
// fnIsFree says whether a port may be used. Draws until both ports are found.
bool PickServerPorts(const std::function<int()>& fnDraw, const std::function<bool(int)>& fnIsFree);
bool IsPortFree(int nPort);

// The address other machines reach this one by (a non-loopback interface where there is one). True
// only on the call that looked it up; every call fills the text.
bool GetLocalIP(QString& strAddress);

// 16 to 19 characters of a-z and 0-9 from the system's random source: a name nobody can guess from the
// time it was made, nor by trying names.
QString CreateRandomStreamName();
bool IsValidStreamName(const QString& strName);

// 0, 1, 2, ... (GUI thread).
int NewTaskId();
