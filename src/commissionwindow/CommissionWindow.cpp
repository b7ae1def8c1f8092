/*
 * Builds the commissioning window and drives a run from it. Start checks the inputs, opens the
 * report, stops the main window's cyclic reading and creates a Commissioner, whose signals do the
 * rest: phases set the status line, each recorded board becomes a table row, and the end of the
 * run gives the controls back. The last record is kept because the take-off message is built from
 * it. Commissioner and report stay alive after a run, so their counts can still be read, until a
 * later start replaces them.
 */
#include "commissionwindow/CommissionWindow.h"

#include "board/BoardTable.h"
#include "commission/CommissionReport.h"
#include "commission/Commissioner.h"
#include "core/SystemReason.h"
#include "core/SyncedCsvFile.h"
#include "views/WindowPlacement.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace envpanel {

namespace {

using Phase = CommissionSequence::Phase;
using Failure = CommissionSequence::Failure;

QString reasonOf(int error)
{
    // This value has its own wording and is caught before the general lookup of system error
    // texts.
    if (error == SyncedCsvFile::replacedError)
        return QStringLiteral("文件已被删除或替换");
    return QString::fromStdString(systemReasonText(error));
}

} // namespace

CommissionWindow::CommissionWindow(BoardMaster &master, QString portName, CycleStopper stopCycling,
                                   QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_master(master)
    , m_portName(std::move(portName))
    , m_stopCycling(std::move(stopCycling))
{
    setWindowTitle(QStringLiteral("批量设址"));
    setAccessibleName(QStringLiteral("批量设址"));

    // Read from a step away.
    m_status = new QLabel(QStringLiteral("请选择地址和记录文件，然后按“开始”"), this);
    // A screen reader reads what it says; what it is goes in its description.
    m_status->setAccessibleDescription(QStringLiteral("状态"));
    QFont big = m_status->font();
    // A 9 point default becomes 22 point.
    big.setPointSize(big.pointSize() * 2 + 4);
    big.setBold(true);
    m_status->setFont(big);
    m_status->setWordWrap(true);
    // Room for two lines from the start, since a long text wraps and the cycle note adds a second
    // line; the form below then keeps its place.
    m_status->setMinimumHeight(QFontMetrics(big).height() * 2 + 8);

    m_next = new QSpinBox(this);
    m_next->setRange(lowestStation, highestStation);
    m_next->setValue(lowestStation);
    m_next->setAccessibleName(QStringLiteral("下一个地址"));
    m_last = new QSpinBox(this);
    m_last->setRange(lowestStation, highestStation);
    m_last->setValue(highestStation);
    m_last->setAccessibleName(QStringLiteral("最后一个地址"));
    m_report = new QLineEdit(this);
    m_report->setAccessibleName(QStringLiteral("记录文件"));
    m_chooseReport = new QPushButton(QStringLiteral("选择…"), this);
    m_chooseReport->setAccessibleName(QStringLiteral("选择记录文件"));
    auto *reportRow = new QHBoxLayout;
    reportRow->addWidget(m_report, 1);
    reportRow->addWidget(m_chooseReport);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("下一个地址"), m_next);
    form->addRow(QStringLiteral("最后一个地址"), m_last);
    form->addRow(QStringLiteral("记录文件"), reportRow);

    m_start = new QPushButton(QStringLiteral("开始"), this);
    m_start->setAccessibleName(QStringLiteral("开始"));
    m_stop = new QPushButton(QStringLiteral("停止"), this);
    m_stop->setAccessibleName(QStringLiteral("停止"));
    m_stop->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);

    // Four fixed columns, one for each quantity of the standard table, then the result.
    // onBoardRecorded fills its cells by position, so both places must keep the same order.
    QStringList headers{QStringLiteral("时间"), QStringLiteral("原地址"), QStringLiteral("新地址"),
                        QStringLiteral("设备信息")};
    for (const Quantity &quantity : BoardTable::standard().quantities())
        headers << QString::fromStdString(quantity.name + ' ' + quantity.unit);
    headers << QStringLiteral("结果");
    m_boards = new QTableWidget(0, int(headers.size()), this);
    m_boards->setHorizontalHeaderLabels(headers);
    m_boards->setAccessibleName(QStringLiteral("本次设址的板"));
    m_boards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_boards->verticalHeader()->hide();
    m_boards->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_boards->horizontalHeader()->setStretchLastSection(true);

    // Whole on a small screen, scrolled where the room is smaller than it.
    auto *layout = new QVBoxLayout(scrollingContents(*this));
    layout->addWidget(m_status);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_boards, 1);
    resize(900, 520);

    m_chooseFile = [](QWidget *parent, const QString &current) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("记录文件"), current,
                                            QStringLiteral("CSV (*.csv)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    connect(m_start, &QPushButton::clicked, this, &CommissionWindow::onStartClicked);
    connect(m_stop, &QPushButton::clicked, this, &CommissionWindow::onStopClicked);
    connect(m_chooseReport, &QPushButton::clicked, this, &CommissionWindow::onChooseReportClicked);
}

// Defined here, where CommissionReport and Commissioner are complete types, as their unique_ptr
// members need. Members go in reverse order of declaration, so the Commissioner is destroyed
// before the report it refers to.
CommissionWindow::~CommissionWindow() = default;

bool CommissionWindow::isRunning() const
{
    // Before the first start there is no Commissioner, which counts as not running.
    return m_commissioner && m_commissioner->isRunning();
}

void CommissionWindow::setReportPath(const QString &path)
{
    m_report->setText(path);
}

void CommissionWindow::onChooseReportClicked()
{
    const QString path = m_chooseFile(this, m_report->text());
    // An empty path means the dialog was cancelled, and the path already entered stays.
    if (!path.isEmpty())
        m_report->setText(path);
}

void CommissionWindow::setStatus(const QString &text)
{
    m_status->setText(m_cycleNote.isEmpty() ? text : text + QLatin1Char('\n') + m_cycleNote);
}

// Start and Stop are opposites: the inputs and Start are usable between runs, Stop only during
// one.
void CommissionWindow::setEditable(bool editable)
{
    m_next->setEnabled(editable);
    m_last->setEnabled(editable);
    m_report->setEnabled(editable);
    m_chooseReport->setEnabled(editable);
    m_start->setEnabled(editable);
    m_stop->setEnabled(!editable);
}

void CommissionWindow::onStartClicked()
{
    if (isRunning())
        return;
    const QString path = m_report->text().trimmed();
    if (path.isEmpty()) {
        setStatus(QStringLiteral("请先选择记录文件"));
        return;
    }
    // Equal values pass: 7 and 7 is a run for the single address 7.
    if (m_next->value() > m_last->value()) {
        setStatus(QStringLiteral("下一个地址大于最后一个地址"));
        return;
    }
    // The old Commissioner holds a reference to the old report, so it has to go before the next
    // line replaces that report.
    m_commissioner.reset();
    m_reportFile = std::make_unique<CommissionReport>(m_portName.toStdString());
    if (!m_reportFile->open(path.toStdString())) {
        setStatus(QStringLiteral("无法写入记录文件 %1：%2").arg(path, reasonOf(m_reportFile->error())));
        return;
    }
    m_reportFailed = false;
    // Cyclic reading is stopped only now, after the checks and the opening of the report, so a
    // refused start leaves the main window reading. An empty callback counts as nothing stopped.
    m_cycleNote = m_stopCycling && m_stopCycling() ? QStringLiteral("（主窗口的循环读取已停止）") : QString();

    CommissionSequence::Settings settings;
    settings.first = m_next->value();
    settings.last = m_last->value();
    m_commissioner = std::make_unique<Commissioner>(m_master, *m_reportFile, settings);
    connect(m_commissioner.get(), &Commissioner::phaseChanged, this, &CommissionWindow::onPhaseChanged);
    connect(m_commissioner.get(), &Commissioner::boardRecorded, this, &CommissionWindow::onBoardRecorded);
    connect(m_commissioner.get(), &Commissioner::reportFailed, this, &CommissionWindow::onReportFailed);
    connect(m_commissioner.get(), &Commissioner::finished, this, &CommissionWindow::onFinished);
    // The controls are locked and the start announced before start() is called, so that signals
    // sent from within it, even the end of the run, find the window already in its running state.
    setEditable(false);
    emit runningChanged(true);
    m_commissioner->start();
}

void CommissionWindow::onStopClicked()
{
    // The controls stay locked here; onFinished unlocks them once the run has really ended.
    if (m_commissioner)
        m_commissioner->stop();
}

void CommissionWindow::onPhaseChanged(Phase phase)
{
    const int address = m_commissioner->sequence().currentAddress();
    switch (phase) {
    case Phase::WaitingForBoard:
        setStatus(QStringLiteral("请接入下一块板"));
        break;
    case Phase::SeveralBoards:
        setStatus(QStringLiteral("线上有多块板，请只接一块"));
        break;
    case Phase::Setting:
        setStatus(QStringLiteral("正在设置地址 %1…").arg(address));
        break;
    case Phase::Confirming:
        setStatus(QStringLiteral("正在确认地址 %1…").arg(address));
        break;
    case Phase::TakeOff:
        // Uses the record stored by onBoardRecorded, so boardRecorded has to be received before
        // this phase; otherwise the text would describe the previous board.
        if (m_lastRecord.ok)
            setStatus(QStringLiteral("已设为 %1，请取下").arg(m_lastRecord.newAddress));
        else
            setStatus(QStringLiteral("设址失败：%1，请取下").arg(failureText(m_lastRecord)));
        break;
    case Phase::Finished:
        setStatus(QStringLiteral("地址已用完，最后一个地址是 %1").arg(m_last->value()));
        break;
    // Shown for a lost port. A stop by the button ends in another phase, and onFinished writes its
    // summary.
    case Phase::Stopped:
        setStatus(QStringLiteral("串口已断开，设址停止"));
        break;
    }
}

void CommissionWindow::onBoardRecorded(const CommissionSequence::Record &record)
{
    m_lastRecord = record;
    m_boards->insertRow(0);
    int column = 0;
    // Fills row 0 from left to right, moving one column on with each call; the table takes
    // ownership of the item.
    const auto put = [&](const QString &text) {
        auto *item = new QTableWidgetItem(text);
        m_boards->setItem(0, column++, item);
    };
    put(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")));
    put(QString::number(record.oldAddress));
    put(QString::number(record.newAddress));
    // The length is passed explicitly, so a zero byte does not cut the text short, and Latin-1
    // turns each byte into one character.
    put(QString::fromLatin1(record.deviceInfo.data(), qsizetype(record.deviceInfo.size())));
    const BoardTable &table = BoardTable::standard();
    // A register that was not read still gets an empty cell. Skipping it would move the later
    // values, and the result, under the wrong headers.
    for (std::size_t i = 0; i < table.size(); ++i)
        put(i < record.registers.size() && record.registers[i]
                ? QString::fromStdString(text(table[i], *record.registers[i]))
                : QString());
    put(record.ok ? QStringLiteral("成功") : failureText(record));
    m_next->setValue(std::max(m_next->minimum(), m_commissioner->sequence().nextAddress()));
}

void CommissionWindow::onReportFailed(const QString &path, int error)
{
    // Tells onFinished to leave this message standing instead of replacing it with the summary.
    m_reportFailed = true;
    m_cycleNote.clear();
    setStatus(QStringLiteral("无法写入记录文件 %1：%2。设址已停止").arg(path, reasonOf(error)));
}

void CommissionWindow::onFinished()
{
    setEditable(true);
    const int next = m_commissioner->sequence().nextAddress();
    // A next address of zero or below is not taken over, and the box keeps its value.
    if (next > 0)
        m_next->setValue(next);
    // Only a run stopped by hand gets the summary. A failed report, used-up addresses and a lost
    // port have already put their own reason on the status line.
    if (!m_reportFailed && m_commissioner->sequence().phase() != Phase::Finished
        && m_commissioner->sequence().phase() != Phase::Stopped) {
        m_cycleNote.clear();
        setStatus(QStringLiteral("已停止：%1 块成功，%2 块失败，下一个地址 %3")
                      .arg(m_commissioner->sequence().done())
                      .arg(m_commissioner->sequence().failed())
                      .arg(next));
    }
    // Sent last, so a listener finds the controls unlocked and the final status in place.
    emit runningChanged(false);
}

// Gives the status line and the table's result column the same wording. Each reason picks the
// record field it needs: StillElsewhere names answeredAt, while NoAnswer with newAddress 5 reads
// "改为 5 后读地址无应答".
QString CommissionWindow::failureText(const CommissionSequence::Record &record)
{
    switch (record.failure) {
    case Failure::None: return QStringLiteral("成功");
    case Failure::RefusedChange: return QStringLiteral("板拒绝修改地址（异常码 %1）").arg(record.exceptionCode);
    case Failure::StillElsewhere: return QStringLiteral("板仍在地址 %1 应答").arg(record.answeredAt);
    case Failure::NoAnswer: return QStringLiteral("改为 %1 后读地址无应答").arg(record.newAddress);
    case Failure::SeveralAnswer: return QStringLiteral("读地址的应答混乱，线上可能有多块板");
    case Failure::NoValues: return QStringLiteral("在地址 %1 读不到测量值").arg(record.newAddress);
    case Failure::NoInfo: return QStringLiteral("在地址 %1 读不到设备信息").arg(record.newAddress);
    case Failure::PortLost: return QStringLiteral("串口已断开");
    }
    // Reached only by a value outside the enumerators above.
    return {};
}

} // namespace envpanel
