#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace envpanel {

// What the trend window's attacher asks of the window. The window draws on Qt
// Charts, which the main window's program loads only when the window is first
// opened (from the chart library); the program reaches it through these calls.
class TrendView : public QWidget
{
    Q_OBJECT

public:
    // Asks for a file to save: caption, suggested name, filter; empty when the
    // operator cancels. Tests replace it so that no dialog blocks them.
    using FileChooser = std::function<QString(const QString &caption, const QString &suggested,
                                              const QString &filter, bool confirmOverwrite)>;

    using QWidget::QWidget;

    virtual void setFileChooser(FileChooser chooser) = 0;
    // The history grew; the next redraw shows it.
    virtual void historyChanged() = 0;
    // The log's state as the window shows it: its file, or empty when off.
    virtual void setLogFile(const QString &path) = 0;
    // A failure said once in the window's status line.
    virtual void showProblem(const QString &text) = 0;

signals:
    void logStartRequested(const QString &path);
    void logStopRequested();
    // A failure the operator must hear of, beyond the status line.
    void problem(const QString &text, const QString &detail);
};

} // namespace envpanel
