#pragma once

#include "FakeSocket.h"
#include "FileLinkFixture.h"
#include "ServerFrames.h"

// A panel connected to a scripted Server Module.
class TcpLinkTest : public FileLinkFixture
{
protected:
    void connectPanels(const std::vector<int> &outputs)
    {
        makePanels(outputs);
        v.bTCPMode = true;
        v.sIPAddress = QStringLiteral("127.0.0.1");
        form.setSocket(socket);
        form.session.tcpLink()->connectToServer();
        socket.connected = true;
        form.session.tcpLink()->onConnected();
    }
    void feed(const QByteArray &bytes)
    {
        socket.incoming += bytes;
        form.session.tcpLink()->onBytesArrived();
    }
    // LinkOk, then everything the standard request asks for: sources tape, Cam, VTR and OFF;
    // destinations PGM, PVW, MON; two salvos; PGM on Cam, PVW on VTR, MON on tape.
    void linkUp(int type = 1301)
    {
        feed(QByteArray::fromHex("f4"));
        feed(ServerFrames::switcherType(type));
        feed(ServerFrames::alpha(10, {{"tape", 0}, {"Cam", 1}, {"VTR", 2}}));
        feed(ServerFrames::alpha(20, {{"PGM", 0}, {"PVW", 1}, {"MON", 2}}));
        feed(ServerFrames::alpha(50, {{"OPEN", 0}, {"CLOSE", 1}}));
        feed(ServerFrames::xpt(0, {{1}, {2}, {0}}));
        feed(ServerFrames::salvoEvents({{0, 1}, {7, 2}}));
        form.session.tcpLink()->tcpPollTick();
    }
    std::vector<QByteArray> sent() const { return socket.written; }

    FakeSocket socket;
};
