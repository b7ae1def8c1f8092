#pragma once

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QString;
class QWidget;
class LampImage;
class LineShape;

// Every control of the main window, at its place, size, caption and colours.
// Places are given in twips and converted at 15 twips a pixel; Qt's high-DPI
// scaling takes it from there. Indexed controls keep their indexes (lblDanWei[13]
// is the CO2 caption); unused indexes stay null.
struct frmMainUi
{
    // The window's title, also the title of its message boxes.
    static QString windowTitle();

    static constexpr int twipsPerPixel = 15;
    static constexpr int clientWidthTwips = 10305;
    static constexpr int clientHeightTwips = 5895;

    // Twips to pixels, rounded to the nearest pixel (no figure here falls on
    // a half). Written with the remainder so that no value can overflow.
    static constexpr int px(int twips)
    {
        const int whole = twips / twipsPerPixel;
        const int rest = twips % twipsPerPixel;
        if (2 * rest >= twipsPerPixel)
            return whole + 1;
        if (2 * rest <= -twipsPerPixel)
            return whole - 1;
        return whole;
    }

    // Frames
    QGroupBox *Frame5 = nullptr;  // 串口设置
    QGroupBox *Frame10 = nullptr; // MODBUS设置
    QGroupBox *Frame12 = nullptr; // 设备地址修改操作
    QGroupBox *Frame3 = nullptr;  // 数据及自动控制

    // Frame10: the measurement request fields
    std::array<QLabel *, 6> Label8{};
    QLineEdit *txtStationID = nullptr;
    QLineEdit *txtFunID = nullptr;
    QLineEdit *txtStartID = nullptr;
    QLineEdit *txtDataLength = nullptr;

    // Frame12: address change and address read
    std::array<QLabel *, 8> Label2{};
    std::array<QLineEdit *, 2> txtSetID{};
    QPushButton *cmdChangeID = nullptr;
    QPushButton *cmdReadAdd = nullptr;

    // Frame3: values, polling, device information
    std::array<QLabel *, 14> lblDanWei{};
    std::array<QLineEdit *, 4> txtValue{};
    LineShape *Line2 = nullptr;
    QPushButton *comDoOnce = nullptr;
    QPushButton *cmdOneM = nullptr;
    QPushButton *cmdStopOnce = nullptr;
    QLineEdit *txtTimerSet = nullptr;
    QLineEdit *TXTtype = nullptr;
    QPushButton *Command2 = nullptr;

    // Frame5: serial port, lamps, hex text, counters
    QLabel *Label3 = nullptr;
    std::array<QLabel *, 4> Label5{};
    QComboBox *Combo1 = nullptr;
    QComboBox *Combo2 = nullptr;
    QComboBox *Combo3 = nullptr;
    QComboBox *Combo4 = nullptr;
    QComboBox *Combo5 = nullptr;
    QWidget *Picture2 = nullptr;
    LampImage *imgConnected = nullptr;
    LampImage *ImgYellow = nullptr;
    LampImage *imgNotConnected = nullptr;
    QPushButton *cmdCom = nullptr;
    QPushButton *Command1 = nullptr;
    QLabel *Label7 = nullptr;
    QPlainTextEdit *txtCommand = nullptr;
    std::array<QLabel *, 2> Label1{};
    QPlainTextEdit *txtState = nullptr;
    QLabel *lblErrCounter = nullptr;
    std::array<LineShape *, 1> Line1{};
    QLabel *lblCounter = nullptr;

    // Creates every control as a child of form, sets the form's caption, ground,
    // fixed client size, title-bar buttons and the keyboard focus order.
    void setupUi(QWidget *form);
};
