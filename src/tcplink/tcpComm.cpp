#include "tcpComm.h"

void ConnectToSwitcher(Variables &)
{
    // The Server Module connection comes with the TCP/IP link.
}

void SendInfoRequest(Variables &, qint32)
{
    // The information request comes with the TCP/IP link.
}

void SendCrosspointChange(Variables &, int, int)
{
    // The crosspoint change command comes with the TCP/IP link.
}
