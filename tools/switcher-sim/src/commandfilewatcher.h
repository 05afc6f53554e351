#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <array>

namespace switchersim {

// Picks up the take requests that panels drop into the directory:
// "xpt00001.wcf" holds source and destination as one byte each,
// "xpt00002.wcf" as two 16-bit little-endian numbers, source first.
// Each request is claimed by renaming it, read, deleted, and then reported.
class CommandFileWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultIntervalMs = 25;
    static constexpr int kDefaultIncompleteGraceMs = 1000;

    explicit CommandFileWatcher(const QString &directory, QObject *parent = nullptr);

    void start(int intervalMs = kDefaultIntervalMs);
    void stop();
    bool isActive() const { return m_timer.isActive(); }

    // How long a file shorter than its form may stay before it is discarded. Panels write
    // the bytes one after the other, so a short file is usually still being written.
    void setIncompleteGrace(int milliseconds) { m_incompleteGraceMs = milliseconds; }

    // One look at both files; the timer calls this.
    void pollOnce();

signals:
    void takeRequested(int destination, int source, const QString &fileName);
    void problem(const QString &message);

private:
    struct Form
    {
        const char *fileName;
        qint64 size;
    };
    static constexpr std::array<Form, 2> kForms {{{"xpt00001.wcf", 2}, {"xpt00002.wcf", 4}}};

    void check(std::size_t form);
    void reportOnce(const QString &fileName, const QString &message);
    void forget(std::size_t form);

    QDir m_directory;
    QTimer m_timer;
    int m_incompleteGraceMs = kDefaultIncompleteGraceMs;
    std::array<QElapsedTimer, kForms.size()> m_incompleteSince;
    QSet<QString> m_reported;
};

} // namespace switchersim
