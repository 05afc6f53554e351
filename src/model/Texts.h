#pragma once

#include <QByteArray>
#include <QString>

// The fixed names and texts the panel shows or reads, each written once.
namespace Texts {

// The OFF source of a switcher of type `Switcher::kTypeWithOff`: its list entry and its name.
inline const QByteArray kOffName = QByteArrayLiteral("- OFF -");
inline const QString kOff = QString::fromLatin1(kOffName);
// The one list entry while no switcher is known.
inline const QString kNoSystem = QStringLiteral("NoSystem");
// A name table's entry that is not in use.
inline const QByteArray kUnusedName = QByteArrayLiteral("{{{{{{{{");

// Window titles.
inline const QString kTitle = QStringLiteral("VEQ Orbisel");
inline const QString kTitleConnected = QStringLiteral("VEQ Orbisel - Connected");
inline const QString kTitleNotConnected = QStringLiteral("VEQ Orbisel - Not Connected");
inline const QString kTitleServerModule = QStringLiteral("VEQ Quorv Corvane - Connected");

} // namespace Texts

namespace Switcher {
// A switcher of this type has an OFF source, the last of its sources: routing it switches the
// destination off.
constexpr int kTypeWithOff = 1301;
} // namespace Switcher
