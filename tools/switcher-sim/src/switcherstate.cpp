/*
 * Keeps a live copy of a checked switcher description and applies takes, renames and inhibit
 * changes to it, emitting a signal after each change. Entries stay in list order, while
 * m_sourcePosition, m_destinationPosition and m_salvoPosition map a channel or salvo number to its
 * index in that list. Inhibits live in a flat destination-major bit matrix of destinations ×
 * sources. The constructor relies on every channel and salvo number being in range and present
 * once, and describe() turns the live state back into a description.
 */
#include "switcherstate.h"

namespace switchersim {

namespace {

// Inverts the list order: for entries with channels {2, 0, 1} the result is {1, 2, 0}. It needs
// each channel 0..size-1 exactly once, which checkDescription guarantees.
QList<int> positionsByChannel(const QList<Entry> &entries)
{
    QList<int> positions(entries.size(), 0);
    for (qsizetype i = 0; i < entries.size(); ++i)
        positions[entries[i].channel] = int(i);
    return positions;
}

} // namespace

SwitcherState::SwitcherState(
    const SwitcherDescription &description, quint8 changeByte, QObject *parent)
    : QObject(parent), m_type(description.type), m_sources(description.sources),
      m_destinations(description.destinations),
      m_sourcePosition(positionsByChannel(description.sources)),
      m_destinationPosition(positionsByChannel(description.destinations)),
      m_routes(description.routes), m_salvos(description.salvos),
      m_salvoPosition(description.salvos.size(), 0),
      m_inhibits(std::size_t(description.sources.size() * description.destinations.size()), false),
      m_changeByte(changeByte)
{
    // The cell of (destination o, source i) is o × sourceCount + i, so with 16 sources the pair
    // (2, 5) is cell 37. An inhibit given twice just sets the same cell again.
    for (const auto &[o, i] : description.inhibits)
        m_inhibits[std::size_t(o) * std::size_t(sourceCount()) + std::size_t(i)] = true;
    for (qsizetype k = 0; k < m_salvos.size(); ++k)
        m_salvoPosition[m_salvos[k].number] = int(k);
}

const Salvo *SwitcherState::salvo(int number) const
{
    // Salvo numbers run 0..size-1, so the count bounds the number, and an unknown number gives
    // nullptr.
    if (number < 0 || number >= m_salvos.size())
        return nullptr;
    return &m_salvos[m_salvoPosition[number]];
}

QByteArray SwitcherState::sourceName(int channel) const
{
    return m_sources.at(m_sourcePosition.at(channel)).name;
}

QByteArray SwitcherState::destinationName(int channel) const
{
    return m_destinations.at(m_destinationPosition.at(channel)).name;
}

bool SwitcherState::isInhibited(int destination, int source) const
{
    // The OFF source is never inhibited.
    if (source >= sourceCount())
        return false;
    // The destination must be in range here, and callers check that first.
    return m_inhibits[std::size_t(destination) * std::size_t(sourceCount()) + std::size_t(source)];
}

void SwitcherState::setStatusByte(quint8 status)
{
    if (status == m_statusByte)
        return;
    m_statusByte = status;
    emit statusChanged(status);
}

SwitcherState::TakeResult SwitcherState::take(int destination, int source)
{
    if (destination < 0 || destination >= destinationCount())
        return TakeResult::NoSuchDestination;
    // Type 1301 accepts one channel more, the OFF channel sourceCount(): 16 sources allow 0..16,
    // while type 1201 allows only 0..15.
    const int sourceLimit = hasOffSource() ? offSource() : sourceCount() - 1;
    if (source < 0 || source > sourceLimit)
        return TakeResult::NoSuchSource;
    if (isInhibited(destination, source))
        return TakeResult::Inhibited;
    m_routes[destination] = source;
    ++m_changeByte; // wraps at 256; always differs from the value before
    emit crosspointChanged(destination, source);
    return TakeResult::Applied;
}

bool SwitcherState::renameSource(int channel, const QByteArray &name)
{
    // A name of any length other than kNameLength is refused, as is a channel outside the list.
    if (channel < 0 || channel >= sourceCount() || name.size() != kNameLength)
        return false;
    m_sources[m_sourcePosition[channel]].name = name;
    emit sourceNamesChanged();
    return true;
}

bool SwitcherState::renameDestination(int channel, const QByteArray &name)
{
    if (channel < 0 || channel >= destinationCount() || name.size() != kNameLength)
        return false;
    m_destinations[m_destinationPosition[channel]].name = name;
    emit destinationNamesChanged();
    return true;
}

int SwitcherState::changeInhibits(const QList<InhibitChange> &changes)
{
    int changed = 0;
    for (const InhibitChange &c : changes) {
        // Pairs with the OFF source are skipped too, since it has no cell in the matrix.
        if (c.destination < 0 || c.destination >= destinationCount() || c.source < 0
            || c.source >= sourceCount())
            continue;
        const std::size_t at
            = std::size_t(c.destination) * std::size_t(sourceCount()) + std::size_t(c.source);
        // Only real transitions count, so a list that repeats the current values returns 0 and
        // emits nothing.
        if (m_inhibits[at] != c.inhibited) {
            m_inhibits[at] = c.inhibited;
            ++changed;
        }
    }
    if (changed > 0)
        emit inhibitsChanged();
    return changed;
}

SwitcherDescription SwitcherState::describe() const
{
    SwitcherDescription d;
    d.type = m_type;
    d.sources = m_sources;
    d.destinations = m_destinations;
    // The inhibits are rebuilt from the matrix, so they come out sorted by destination, then
    // source, with duplicates from the original description folded into one.
    for (int o = 0; o < destinationCount(); ++o) {
        for (int i = 0; i < sourceCount(); ++i) {
            if (isInhibited(o, i))
                d.inhibits.append({o, i});
        }
    }
    d.routes = m_routes;
    d.salvos = m_salvos;
    return d;
}

} // namespace switchersim
