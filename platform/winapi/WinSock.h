// Local address and free-port test, in place of the Winsock calls of the stream publisher.
#pragma once

#include <QString>
#include <QtGlobal>

// The IPv4 address other machines reach this one by: the first IPv4 address of an
// interface that is up and running and not the loopback; without one, the loopback
// address. False (and strAddress empty) when the machine has no IPv4 address at all.
bool GetLocalIPv4Address(QString& strAddress);

// True when an IPv4 TCP socket can be bound to nPort on every interface (0.0.0.0) right now.
// The socket is closed again at once; the port is not reserved.
bool IsTcpPortFree(quint16 nPort);
