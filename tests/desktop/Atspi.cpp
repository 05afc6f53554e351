/*
 * Talks to the desktop's accessibility bus over D-Bus, as assistive technology does. connect()
 * asks the session bus for the accessibility bus address and opens a connection to it, which every
 * later call uses. find() starts at the registry's desktop root, picks the program with the wanted
 * accessible name and walks its subtree depth first through children() and name(). act() lists a
 * node's actions and invokes one of them by index. Each query blocks for at most two seconds, and
 * a failed or empty reply gives an empty result rather than an error.
 */
#include "Atspi.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString kAccessible = u"org.a11y.atspi.Accessible"_s;
const QString kAction = u"org.a11y.atspi.Action"_s;

} // namespace

bool Atspi::connect(QString *why)
{
    QDBusInterface launcher(
        u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, QDBusConnection::sessionBus());
    // The session bus only supplies the address; every query below goes over the connection opened
    // to that address.
    const QDBusReply<QString> address = launcher.call(u"GetAddress"_s);
    if (!address.isValid()) {
        *why = u"no accessibility bus: "_s + address.error().message();
        return false;
    }
    m_bus = QDBusConnection::connectToBus(address.value(), u"orbisel-atspi"_s);
    if (!m_bus.isConnected()) {
        *why = u"cannot reach the accessibility bus at "_s + address.value();
        return false;
    }
    return true;
}

QList<Atspi::Node> Atspi::children(const Node &node)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        node.service, node.path.path(), kAccessible, u"GetChildren"_s);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, 2000);
    QList<Node> out;
    // An error, a timeout or an empty reply yields no children, which ends the search below this
    // node.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    // The reply is an array of (service, object path) structures, one per child.
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        Node child;
        list.beginStructure();
        list >> child.service >> child.path;
        list.endStructure();
        out << child;
    }
    list.endArray();
    return out;
}

QString Atspi::name(const Node &node)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        node.service, node.path.path(), u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    call << kAccessible << u"Name"_s;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Properties.Get wraps the value in a variant; a failed call gives an empty name.
    return reply.arguments().first().value<QDBusVariant>().variant().toString();
}

std::optional<Atspi::Node> Atspi::search(const Node &node, const QString &wanted, int depth)
{
    // The node itself is checked before its children, so a match is returned even at depth 0, and
    // depth 1 also searches the direct children.
    if (name(node) == wanted)
        return node;
    if (depth <= 0)
        return std::nullopt;
    for (const Node &child : children(node)) {
        if (auto found = search(child, wanted, depth - 1))
            return found;
    }
    return std::nullopt;
}

std::optional<Atspi::Node> Atspi::find(const QString &application, const QString &wanted, int depth)
{
    const Node desktop {
        u"org.a11y.atspi.Registry"_s, QDBusObjectPath(u"/org/a11y/atspi/accessible/root"_s)};
    for (const Node &app : children(desktop)) {
        // Only the first program with this name is searched; a later one with the same name is
        // never looked at.
        if (name(app) == application)
            return search(app, wanted, depth);
    }
    return std::nullopt;
}

QStringList Atspi::applications()
{
    const Node desktop {
        u"org.a11y.atspi.Registry"_s, QDBusObjectPath(u"/org/a11y/atspi/accessible/root"_s)};
    QStringList out;
    for (const Node &app : children(desktop))
        out << name(app);
    return out;
}

QStringList Atspi::actions(const Node &node)
{
    const QDBusMessage call
        = QDBusMessage::createMethodCall(node.service, node.path.path(), kAction, u"GetActions"_s);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, 2000);
    QStringList out;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return out;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString action, description, keys;
        list.beginStructure();
        // Each entry carries a name, a description and a key binding. Only the name is kept, in
        // the order the node reports them, which is the index DoAction expects.
        list >> action >> description >> keys;
        list.endStructure();
        out << action;
    }
    list.endArray();
    return out;
}

bool Atspi::act(const Node &node, const QStringList &wanted)
{
    const QStringList offered = actions(node);
    for (const QString &w : wanted) {
        // Matches the whole action name, case-insensitively, with w escaped so it is taken
        // literally. For example, offered ["Press", "Toggle"] and wanted ["toggle", "press"] runs
        // index 1.
        const qsizetype index = offered.indexOf(QRegularExpression(
            QRegularExpression::escape(w), QRegularExpression::CaseInsensitiveOption));
        if (index < 0)
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(
            node.service, node.path.path(), kAction, u"DoAction"_s);
        call << static_cast<int>(index);
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, 2000);
        // The first wanted name that is found ends the loop, and true means only that a reply came
        // back.
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    return false;
}
