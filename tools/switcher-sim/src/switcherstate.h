#pragma once

#include "switcherdescription.h"

#include <QObject>

#include <vector>

namespace switchersim {

// The live switcher: names, crosspoints, inhibits and link status.
// Every front end (data files now, a network server later) reads it and requests takes here.
class SwitcherState : public QObject
{
    Q_OBJECT

public:
    enum class TakeResult { Applied, NoSuchDestination, NoSuchSource, Inhibited };

    // The description must have passed checkDescription().
    explicit SwitcherState(
        const SwitcherDescription &description, quint8 changeByte = 1, QObject *parent = nullptr);

    int type() const { return m_type; }
    int sourceCount() const { return int(m_sources.size()); }
    int destinationCount() const { return int(m_destinations.size()); }
    bool hasOffSource() const { return m_type == kTypeWithOff; }
    // Channel a take uses to switch a destination off (type 1301 only).
    int offSource() const { return sourceCount(); }

    const QList<Entry> &sources() const { return m_sources; }
    const QList<Entry> &destinations() const { return m_destinations; }
    // In list order; numbered 0..size-1.
    const QList<Salvo> &salvos() const { return m_salvos; }
    const Salvo *salvo(int number) const;
    QByteArray sourceName(int channel) const;
    QByteArray destinationName(int channel) const;

    int routedSource(int destination) const { return m_routes.at(destination); }
    bool isOff(int destination) const
    {
        return hasOffSource() && routedSource(destination) == offSource();
    }
    bool isInhibited(int destination, int source) const;

    // Changes with every applied take, never to the value it had just before.
    quint8 changeByte() const { return m_changeByte; }

    // 1 while the serial link to the switcher is up.
    quint8 statusByte() const { return m_statusByte; }
    void setStatusByte(quint8 status);

    // Gives a channel a new name of kNameLength bytes; false when there is no such channel.
    bool renameSource(int channel, const QByteArray &name);
    bool renameDestination(int channel, const QByteArray &name);

    struct InhibitChange
    {
        int destination;
        int source;
        bool inhibited;
    };
    // Inhibits or allows sources on destinations; pairs outside the switcher are left out.
    // One inhibitsChanged() for all of them. The number of pairs that changed.
    int changeInhibits(const QList<InhibitChange> &changes);

    // The switcher as it stands now, as a description: names, inhibits, routes and salvos.
    SwitcherDescription describe() const;

    // Routes source to destination. An applied take always gets a new change byte, also when the
    // source was routed already: the server confirms every take it carries out.
    TakeResult take(int destination, int source);

signals:
    void crosspointChanged(int destination, int source);
    void statusChanged(quint8 status);
    void sourceNamesChanged();
    void destinationNamesChanged();
    void inhibitsChanged();

private:
    int m_type;
    QList<Entry> m_sources;
    QList<Entry> m_destinations;
    QList<int> m_sourcePosition; // by channel
    QList<int> m_destinationPosition; // by channel
    QList<int> m_routes;
    QList<Salvo> m_salvos;
    QList<int> m_salvoPosition; // by number
    std::vector<bool> m_inhibits; // destination-major
    quint8 m_changeByte;
    quint8 m_statusByte = 1;
};

} // namespace switchersim
