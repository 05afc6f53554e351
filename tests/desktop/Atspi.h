#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QString>
#include <QStringList>

#include <optional>

// A client of the desktop's accessibility bus, as a screen reader or a switch device is: it
// finds a control by its accessible name and runs one of the actions the control offers.
class Atspi
{
public:
    struct Node
    {
        QString service;
        QDBusObjectPath path;
    };

    // Connects to the accessibility bus that the session bus names.
    bool connect(QString *why);
    // The first node named `name` (depth first, at most `depth` levels below the program's
    // root) of the program whose accessible name is `application`.
    std::optional<Node> find(const QString &application, const QString &name, int depth = 12);
    QString name(const Node &node);
    // The names of the programs on the bus.
    QStringList applications();
    QStringList actions(const Node &node);
    // Runs the first of `wanted` that the node offers; false when it offers none of them.
    bool act(const Node &node, const QStringList &wanted);

private:
    QList<Node> children(const Node &node);
    std::optional<Node> search(const Node &node, const QString &name, int depth);
    QDBusConnection m_bus {QString()};
};
