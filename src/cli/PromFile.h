#pragma once

#include <optional>
#include <string>
#include <utility>

namespace envpanel {

// --prom-file: the Prometheus text, replaced whole each time. A failure is news
// once, and so is the file's return.
class PromFile
{
public:
    explicit PromFile(std::string path) : m_path(std::move(path)) {}

    // Whether a file was asked for.
    bool wanted() const { return !m_path.empty(); }
    // Writes text; gives what to say about the file, when there is news.
    std::optional<std::string> write(const std::string &text);
    // Whether the last write failed.
    bool failed() const { return m_failed; }

private:
    std::string m_path;
    bool m_failed = false;
};

} // namespace envpanel
