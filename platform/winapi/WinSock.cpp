/*
 * Finds an IPv4 address for this machine through Qt's interface list, and probes whether a TCP
 * port can be bound with a plain POSIX socket. The two functions share no state.
 */
#include "WinSock.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkInterface>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool GetLocalIPv4Address(QString& strAddress)
{
    // Cleared first, so a false return always leaves the string empty.
    strAddress.clear();
    QString strLoopback;
    const QList<QNetworkInterface> lstInterfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& netInterface : lstInterfaces) {
        const QNetworkInterface::InterfaceFlags flags = netInterface.flags();
        // An interface that is down or not running is skipped together with all its addresses.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)) {
            continue;
        }
        for (const QNetworkAddressEntry& entry : netInterface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() != QAbstractSocket::IPv4Protocol) {
                continue;
            }
            if (address.isLoopback()) {
                // Only the first loopback address is kept, as the fallback.
                if (strLoopback.isEmpty()) {
                    strLoopback = address.toString();
                }
                continue;
            }
            // The first non-loopback IPv4 address wins, in the order Qt lists interfaces and their
            // entries.
            strAddress = address.toString();
            return true;
        }
    }
    strAddress = strLoopback;
    return !strAddress.isEmpty();
}

bool IsTcpPortFree(quint16 nPort)
{
    // SOCK_CLOEXEC keeps the probe socket out of child processes.
    const int nSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (nSocket < 0) {
        qWarning() << "IsTcpPortFree() socket Fail errno=" << errno;
        return false;
    }
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(nPort);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    // A failed bind, for example because the port is in use, counts as not free; the socket is
    // closed either way.
    const bool bBound = ::bind(nSocket, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(nSocket);
    return bBound;
}
