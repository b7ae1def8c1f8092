#include "site/AtomicFile.h"

#include <QSaveFile>

namespace envpanel {

bool writeFileAtomically(const QString &path, const QByteArray &content, QString *error)
{
    // QSaveFile writes beside the file, syncs it to disk and renames it over
    // the old one on commit; a failure on the way leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace envpanel
