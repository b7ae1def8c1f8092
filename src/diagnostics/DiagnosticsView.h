#pragma once

#include "link/LineRecord.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace envpanel {

// What the diagnostics window's attacher asks of the window. The window draws
// on Qt Charts, which the main window's program loads only when the window is
// first opened (from the chart library); the program reaches it through these
// calls.
class DiagnosticsView : public QWidget
{
    Q_OBJECT

public:
    using RecordSource = std::function<const LineRecord &()>;
    // Asks for a file to save: caption, suggested name, filter; empty when the
    // operator cancels. Tests replace it so that no dialog blocks them.
    using FileChooser = std::function<QString(const QString &caption, const QString &suggested,
                                              const QString &filter)>;

    using QWidget::QWidget;

    // Where the record comes from, and how "清零" empties it.
    virtual void setSource(RecordSource source, std::function<void()> clear) = 0;
    virtual void setFileChooser(FileChooser chooser) = 0;
    // The record changed; the next redraw shows it.
    virtual void recordChanged() = 0;

signals:
    // A failure the operator must hear of, beyond the status line.
    void problem(const QString &text, const QString &detail);
};

} // namespace envpanel
