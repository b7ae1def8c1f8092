/*
 * Connects the main window's readings to a history, an optional CSV log and a trend window made on
 * first demand. The history and the log belong to this object and work without the trend window,
 * so code that touches m_trend checks it first. Whenever logging starts, stops or fails during a
 * write, setLogFile() tells an existing window, with an empty path meaning no log.
 */
#include "trend/TrendAttacher.h"

#include "ui/frmMain.h"
#include "views/WindowPlacement.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>

namespace envpanel {

TrendAttacher::TrendAttacher(frmMain &window, WindowMaker makeWindow)
    : QObject(&window)
    , m_window(window)
    , m_makeWindow(std::move(makeWindow))
{
    m_action = new QAction(QStringLiteral("趋势记录…"), this);
    m_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    m_action->setShortcutContext(Qt::WindowShortcut);
    connect(m_action, &QAction::triggered, this, &TrendAttacher::showTrendWindow);
    window.addMenuEntry(m_action);

    connect(&window, &frmMain::requestSent, this, &TrendAttacher::onRequestSent);
    connect(&window, &frmMain::readingAccepted, this, &TrendAttacher::onReadingAccepted);
}

TrendAttacher::~TrendAttacher()
{
    // The trend window was made with m_history, a member that is destroyed after this body, so the
    // window goes first.
    delete m_trend;
}

void TrendAttacher::setFileChooser(TrendView::FileChooser chooser)
{
    // Kept for a window made later, and handed at once to one that exists.
    m_chooseFile = std::move(chooser);
    if (m_trend)
        m_trend->setFileChooser(m_chooseFile);
}

void TrendAttacher::showTrendWindow()
{
    if (!m_trend) {
        m_trend = m_makeWindow(m_history, &m_window);
        // Nothing is shown when the maker gives no window; the next call tries again.
        if (!m_trend)
            return;
        // Closing the main window ends the program even with this one open.
        m_trend->setAttribute(Qt::WA_QuitOnClose, false);
        m_trend->setWindowIcon(m_window.windowIcon());
        if (m_chooseFile)
            m_trend->setFileChooser(m_chooseFile);
        // The log may have been started before this window existed, so it is told the present
        // state.
        m_trend->setLogFile(m_log.isOpen() ? m_log.path() : QString());
        connect(m_trend, &TrendView::logStartRequested, this, &TrendAttacher::startLog);
        connect(m_trend, &TrendView::logStopRequested, this, &TrendAttacher::stopLog);
        connect(m_trend, &TrendView::problem, this,
                [this](const QString &text, const QString &detail) { notify(text, detail); });
        // Clear of the main window's controls.
        placeClearOf(m_window, *m_trend);
    }
    m_trend->show();
    m_trend->raise();
    m_trend->activateWindow();
}

bool TrendAttacher::startLog(const QString &path)
{
    QString reason;
    if (!m_log.open(path, &reason)) {
        const QString where = path == QLatin1String("-") ? QStringLiteral("标准输出") : QDir::toNativeSeparators(path);
        std::fprintf(stderr, "envpanel: %s: %s\n", qPrintable(path), qPrintable(reason));
        notify(QStringLiteral("无法打开记录文件“%1”，记录未开始。").arg(where), reason);
        return false;
    }
    if (m_trend)
        m_trend->setLogFile(path);
    return true;
}

void TrendAttacher::stopLog()
{
    m_log.close();
    if (m_trend)
        m_trend->setLogFile(QString());
}

void TrendAttacher::onRequestSent(RequestKind kind)
{
    if (kind != RequestKind::Measurement)
        return;
    // A measurement request sent while another is still waiting means the earlier one brought no
    // reading. Sent, sent, accepted marks that reading as following a miss; sent, accepted does
    // not.
    if (m_awaiting)
        m_missed = true;
    m_awaiting = true;
}

void TrendAttacher::onReadingAccepted(const Reading &reading)
{
    // One time for both, so the history and the log date the reading alike.
    const QDateTime now = QDateTime::currentDateTime();
    // Takes m_missed before it is reset below, and comes before historyChanged() so that the
    // window finds the new reading in place.
    m_history.append(now.toMSecsSinceEpoch(), reading, m_missed);
    m_awaiting = false;
    m_missed = false;
    if (m_trend)
        m_trend->historyChanged();
    if (!m_log.isOpen())
        return;
    QString reason;
    // A failed write has closed the log, so later readings return at the check above and the
    // operator is told once.
    if (!m_log.write(now, reading, &reason)) {
        const QString path = m_log.path();
        const QString where = path == QLatin1String("-") ? QStringLiteral("标准输出") : QDir::toNativeSeparators(path);
        std::fprintf(stderr, "envpanel: %s: %s\n", qPrintable(path), qPrintable(reason));
        if (m_trend)
            m_trend->setLogFile(QString());
        notify(QStringLiteral("无法写入记录文件“%1”，记录已停止。").arg(where), reason);
    }
}

void TrendAttacher::notify(const QString &text, const QString &reason)
{
    // The trend window shows the text in any case; a notice sink, when set, then takes the place
    // of the message box.
    if (m_trend)
        m_trend->showProblem(text);
    if (m_noticeSink) {
        m_noticeSink(text, reason);
        return;
    }
    // Not modal: the main window goes on reading while the box is open.
    auto *box = new QMessageBox(QMessageBox::Warning, frmMain::applicationTitle(), text, QMessageBox::Ok,
                                m_trend && m_trend->isVisible() ? static_cast<QWidget *>(m_trend) : &m_window);
    if (!reason.isEmpty())
        box->setDetailedText(reason);
    // Nothing keeps a pointer to the box, so it deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

} // namespace envpanel
