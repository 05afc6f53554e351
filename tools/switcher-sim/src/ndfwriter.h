#pragma once

#include "switcherdescription.h"

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QString>

namespace switchersim {

class SwitcherState;

// File names and byte images of the network data files the panel reads.
namespace ndf {

QString crosspointFileName(Variant variant);
QString alphaFileName(Variant variant);
QString inhibitFileName(Variant variant);
QString statusFileName();
// Every data file this variant keeps, in the order they are written.
QStringList fileNames(Variant variant);

QByteArray crosspointFile(const SwitcherState &state, Variant variant);
QByteArray alphaFile(const SwitcherState &state, Variant variant);
QByteArray inhibitFile(const SwitcherState &state, Variant variant);
QByteArray statusFile(const SwitcherState &state);

} // namespace ndf

// Keeps the data files in one directory in step with a SwitcherState.
// Every file is written under a temporary name and renamed over the old one, so a reader
// never sees a half-written file.
class NdfWriter : public QObject
{
    Q_OBJECT

public:
    NdfWriter(const SwitcherState &state, const QString &directory, Variant variant,
        QObject *parent = nullptr);

    Variant variant() const { return m_variant; }

    // Writes every file whose content differs from what is on disk and removes the other
    // variant's files, which the panel would otherwise prefer or mix in. Follows the state
    // afterwards. False when a file could not be written (reported through problem()).
    bool writeAll();

    // Removes every data file and stops following the state until writeAll().
    bool removeAll();

    bool isWriting() const { return m_writing; }

signals:
    void problem(const QString &message);

private:
    bool writeIfChanged(const QString &fileName, const QByteArray &content);
    bool remove(const QString &fileName);

    const SwitcherState &m_state;
    QDir m_directory;
    Variant m_variant;
    bool m_writing = false;
};

} // namespace switchersim
