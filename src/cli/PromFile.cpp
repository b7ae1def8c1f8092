/*
 * Writes the file atomically and reports only a change between success and failure.
 */
#include "cli/PromFile.h"

#include "site/AtomicFile.h"

namespace envpanel {

std::optional<std::string> PromFile::write(const std::string &text)
{
    QString why;
    const bool written = writeFileAtomically(QString::fromStdString(m_path), QByteArray::fromStdString(text), &why);
    // First failure: false == false, news; first success: true == false, none.
    const bool news = written == m_failed;
    m_failed = !written;
    if (!news)
        return std::nullopt;
    return m_path + (written ? ": written again" : ": " + why.toStdString());
}

} // namespace envpanel
