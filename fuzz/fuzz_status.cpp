// Link status file on arbitrary bytes: the same bytes once as a file, found under a name
// spelled in another case and read back through the file helpers, and once in memory through
// the reader.

#include "FuzzSupport.h"
#include "filelink/NetworkFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzz::view(data, size);

    // One directory for the whole run; the file in it is rewritten for every input.
    static QTemporaryDir dir;
    FUZZ_CHECK(dir.isValid());
    const QString serverPath = dir.path() + u'/';
    const QString written = dir.filePath(u"STATUS.NDF"_s);
    {
        QFile file(written);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }

    const auto found = NetworkFiles::locate(serverPath, NetworkFiles::kStatus);
    FUZZ_CHECK(found.has_value());
    FUZZ_CHECK(QDir::cleanPath(*found) == QDir::cleanPath(written));
    const auto all = NetworkFiles::readAll(*found);
    FUZZ_CHECK(all.has_value() && *all == bytes);
    const auto first = NetworkFiles::readFirstByte(*found);
    FUZZ_CHECK(first.has_value() == (size > 0));
    FUZZ_CHECK(!first || *first == data[0]);
    FUZZ_CHECK(NetworkFiles::stampOf(*found).size == qint64(size));

    quint8 status = 0x5A;
    const bool ok = NetworkFiles::readStatus(bytes, status);
    FUZZ_CHECK(ok == (size > 0));
    FUZZ_CHECK(status == (ok ? data[0] : 0x5A));
    return 0;
}
