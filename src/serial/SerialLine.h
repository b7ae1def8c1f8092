#pragma once

#include "serial/LineCounters.h"
#include "serial/OpenDiagnosis.h"
#include "serial/SerialSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace envpanel {

// The port itself, as this platform opens, reads and writes it: received bytes
// are announced by readyRead() and taken with readAll(); a device that goes
// away while open closes the line and raises gone().
class SerialLine : public QObject
{
    Q_OBJECT

public:
    explicit SerialLine(QObject *parent = nullptr);
    ~SerialLine() override;

    // Opens path with the settings; false with the reason in failure.
    bool open(const QString &path, const SerialSettings &settings, OpenDiagnosis *failure);
    void close();
    bool isOpen() const;
    // The device as opened: two names of one device open as the same one.
    QString device() const;

    // Takes in what the system holds by now: readyRead() comes before this
    // returns when there is any.
    void takeIn();
    QByteArray readAll();
    // Whether the line had been quiet for the silent interval after the bytes
    // readAll() returned last, where the port's reads end on that silence.
    bool quietAfterRead() const;
    // Line errors since the last call.
    LineErrors takeLineErrors();
    // False when the line is closed or the write fails.
    bool write(const QByteArray &bytes);
    void discardInput();
    void discardOutput();

signals:
    void readyRead();
    void gone();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace envpanel
