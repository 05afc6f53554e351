#include "QtSwitcherSocket.h"

#include "panel/MainWindowForm.h"

#include <QHostAddress>
#include <QTcpSocket>

QtSwitcherSocket::QtSwitcherSocket(
    MainWindowForm &form, std::function<void()> refresh, QObject *parent)
    : QObject(parent), m_form(form), m_refresh(std::move(refresh)), m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_wasConnected = true;
        // Polls and takes are single small frames: send each at once.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_form.session.socketConnected();
        after();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        m_form.session.bytesArrived();
        after();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_closing || !m_wasConnected)
            return;
        m_wasConnected = false;
        m_form.session.peerClosed();
        after();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // Only a connection that never came up is reported here; a lost one reports itself
        // through the disconnect.
        if (m_closing || m_wasConnected)
            return;
        m_form.session.socketConnectFailed();
        after();
    });
}

void QtSwitcherSocket::after()
{
    if (m_refresh)
        m_refresh();
}

bool QtSwitcherSocket::connectToHost(const QString &host, quint16 port)
{
    const QHostAddress address(host);
    if (address.isNull())
        return false;
    close();
    m_socket->connectToHost(address, port);
    return true;
}

bool QtSwitcherSocket::write(const QByteArray &frame)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // The socket buffers what the network cannot take yet: a frame is taken whole. It leaves
    // now, not at the next turn of the event loop: a TAKE is on the wire as it is clicked.
    if (m_socket->write(frame) != frame.size())
        return false;
    m_socket->flush();
    return true;
}

QByteArray QtSwitcherSocket::readAll()
{
    return m_socket->readAll();
}

void QtSwitcherSocket::close()
{
    m_closing = true;
    m_socket->abort();
    m_wasConnected = false;
    m_closing = false;
}

bool QtSwitcherSocket::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool QtSwitcherSocket::isConnecting() const
{
    const auto state = m_socket->state();
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState;
}
