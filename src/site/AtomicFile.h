#pragma once

#include <QByteArray>
#include <QString>

namespace envpanel {

// Replaces the file at path with content so that a reader sees the old file or
// the new one, never a part: a temporary file in the same folder (whose name
// does not end in .prom, so the textfile collector skips it), synced to disk,
// then renamed over the old one. A new file is readable by every user, as the
// collector runs as a user of its own. False with the reason in *error.
bool writeFileAtomically(const QString &path, const QByteArray &content, QString *error);

} // namespace envpanel
