// Reads a board a number of times through the master, one request after the
// other, then shows the window "通信诊断" over the master's record and saves a
// picture of it.
//
//   envpanel-diagnostics-screenshot [--baud N] [--count N] DEVICE OUT.png
#include "diagnostics/DiagnosticsWindow.h"
#include "link/BoardMaster.h"
#include "link/SerialTransport.h"

#include "PictureTool.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QTimer>


// The readings form a chain: the first request is submitted by hand, and each finished signal
// submits the next until the count is reached and the event loop is left. The picture is taken
// only after that.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    envpanel::likeTheProgram(app);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("The line's rate."), QStringLiteral("N"),
                                  QStringLiteral("9600"));
    const QCommandLineOption count(QStringLiteral("count"), QStringLiteral("Readings before the picture."),
                                   QStringLiteral("N"), QStringLiteral("200"));
    parser.addOptions({baud, count});
    parser.addPositionalArgument(QStringLiteral("DEVICE"), QStringLiteral("The board's serial device."));
    parser.addPositionalArgument(QStringLiteral("OUT.png"), QStringLiteral("The picture."));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2)
        return envpanel::toolFailure(QStringLiteral("a device and a picture file are needed (see --help)"));
    const int readings = parser.value(count).toInt();

    envpanel::SerialTransport transport;
    // The rate is put in front of the fixed part, so the default gives "9600,N,8,1". The steps
    // stop at the first that fails.
    if (!transport.setDevicePath(args[0]) || !transport.setSettings(parser.value(baud) + QStringLiteral(",N,8,1"))
        || !transport.open())
        return envpanel::toolFailure(QStringLiteral("%1: %2").arg(args[0], transport.errorString()));
    envpanel::BoardMaster master(transport);
    envpanel::DiagnosticsWindow window;
    // The return type is spelled out because a deduced one would drop the reference and hand back
    // a copy of the record.
    window.setSource([&]() -> const envpanel::LineRecord & { return master.record(); },
                     [&] { master.clearRecord(); });

    const envpanel::Request request = envpanel::makeRequest(envpanel::RequestKind::Measurement,
                                                            envpanel::measurementHead(1, 3, 0, 4));
    // Counts finished signals without looking at how a request ended, so it is not a count of good
    // replies.
    int ended = 0;
    QObject::connect(&master, &envpanel::BoardMaster::finished, &app, [&] {
        window.recordChanged();
        // With a count of 3, the handler submits again at 1 and 2 and quits at 3. A count of 0, or
        // text that is not a number, still makes one reading, as the first request is submitted
        // regardless.
        if (++ended < readings)
            master.submit(request);
        else
            QTimer::singleShot(0, &app, &QApplication::quit);
    });
    master.submit(request);
    window.show();
    app.exec();
    // Closing the window ends the event loop early; no picture is written then.
    if (ended < readings)
        return envpanel::toolFailure(QStringLiteral("the readings did not end"));
    // Brings the window up to date with the finished record and lets pending paints run before it
    // is grabbed.
    window.refresh();
    QApplication::processEvents();
    if (!window.grab().save(args[1]))
        return envpanel::toolFailure(QStringLiteral("cannot write %1").arg(args[1]));
    return 0;
}
