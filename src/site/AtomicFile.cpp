#include "site/AtomicFile.h"

#include "site/RenameRetry.h"

#include <QSaveFile>

namespace envpanel {

bool writeFileAtomically(const QString &path, const QByteArray &content, QString *error)
{
    // QSaveFile writes beside the file, syncs it to disk and renames it over
    // the old one on commit; a failure on the way leaves the old file as it was.
    // A refused rename removes what was written beside it, so a new attempt
    // writes it again.
    for (int attempt = 1;; ++attempt) {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit())
            return true;
        if (file.error() == QFileDevice::RenameError && attempt < RenameRetry::attempts()) {
            RenameRetry::pauseBefore(attempt + 1);
            continue;
        }
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
}

} // namespace envpanel
