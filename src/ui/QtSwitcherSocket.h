#pragma once

#include "tcplink/SwitcherSocket.h"

#include <QObject>

#include <functional>

class QTcpSocket;
class MainWindowForm;

// The Server Module connection on a QTcpSocket. Its events go to the main window's form,
// then the window is refreshed.
class QtSwitcherSocket : public QObject, public SwitcherSocket
{
    Q_OBJECT
public:
    QtSwitcherSocket(
        MainWindowForm &form, std::function<void()> refresh, QObject *parent = nullptr);

    bool connectToHost(const QString &host, quint16 port) override;
    bool write(const QByteArray &frame) override;
    QByteArray readAll() override;
    void close() override;
    bool isConnected() const override;
    bool isConnecting() const override;

private:
    void after();

    MainWindowForm &m_form;
    std::function<void()> m_refresh;
    QTcpSocket *m_socket;
    bool m_wasConnected = false;
    bool m_closing = false;
};
