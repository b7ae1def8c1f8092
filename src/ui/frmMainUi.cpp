#include "ui/frmMainUi.h"

#include "board/BoardTable.h"
#include "ui/LampImage.h"
#include "ui/LineShape.h"
#include "ui/PlatformFonts.h"
#include "ui/ProgramImages.h"

#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <qdrawutil.h>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace {

const QColor groundColour(0xE0, 0xE0, 0xE0);

enum class Ground { Opaque, Transparent };

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(frmMainUi::px(left), frmMainUi::px(top), frmMainUi::px(width), frmMainUi::px(height));
}

QPoint twipsPoint(int x, int y)
{
    return QPoint(frmMainUi::px(x), frmMainUi::px(y));
}

// Indexed controls are found as "txtValue(0)", the way their owner names them.
QString indexed(const char *name, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

void setGround(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, groundColour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QGroupBox *addFrame(QWidget *form, QStyle *style, const char *name, const QString &caption, const QRect &place)
{
    auto *frame = new QGroupBox(caption, form);
    frame->setStyle(style);
    frame->setObjectName(QLatin1String(name));
    frame->setGeometry(place);
    setGround(frame);
    return frame;
}

QLabel *addLabel(QWidget *frame, const QString &name, const QString &text, const QRect &place,
                 Ground ground, const QColor &textColour = Qt::black)
{
    auto *label = new QLabel(frame);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setGeometry(place);
    // The ground is fixed and light, so the text colour is fixed too: a dark
    // desktop theme must not turn it white.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, textColour);
    label->setPalette(palette);
    if (ground == Ground::Opaque)
        setGround(label);
    return label;
}

QLineEdit *addLineEdit(QWidget *frame, const QString &name, const QString &text, const QRect &place,
                       bool centred, const QString &accessibleName)
{
    auto *box = new QLineEdit(text, frame);
    box->setObjectName(name);
    box->setGeometry(place);
    if (centred)
        box->setAlignment(Qt::AlignCenter);
    box->setAccessibleName(accessibleName);
    return box;
}

void setSmallerFont(QWidget *widget)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    widget->setFont(font);
}

QComboBox *addCombo(QWidget *frame, const char *name, const QRect &place, const QStringList &entries,
                    const QString &accessibleName)
{
    auto *box = new QComboBox(frame);
    box->setObjectName(QLatin1String(name));
    box->setEditable(true);
    // What is typed into the field only names an entry; it never adds one.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(entries);
    box->setGeometry(place);
    box->setAccessibleName(accessibleName);
    // The boxes are narrow beside their drop-down button: a slightly smaller
    // font keeps "COM25" and "38400" whole in the field.
    setSmallerFont(box);
    return box;
}

QPlainTextEdit *addHexBox(QWidget *frame, const char *name, const QRect &place, const QString &accessibleName)
{
    auto *box = new QPlainTextEdit(frame);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(place);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab walks on to the next control, as it does from every other box.
    box->setTabChangesFocus(true);
    box->setAccessibleName(accessibleName);
    // An eight-byte request fits one line of the box.
    setSmallerFont(box);
    return box;
}

QPushButton *addButton(QWidget *frame, const char *name, const QString &caption, const QRect &place)
{
    auto *button = new QPushButton(caption, frame);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    return button;
}

LineShape *addLine(QWidget *frame, const QString &name, const QPoint &from, const QPoint &to)
{
    auto *line = new LineShape(frame);
    line->setObjectName(name);
    line->setLine(from, to);
    return line;
}

LampImage *addLamp(QWidget *holder, const char *name, const char *picture, const QString &colour,
                   const QRect &place)
{
    auto *lamp = new LampImage(envpanel::ProgramImages::read(QString::fromLatin1(picture), "xpm"), holder);
    lamp->setObjectName(QLatin1String(name));
    lamp->setGeometry(place);
    const QString tip = QStringLiteral("数据采集通讯状态指示");
    lamp->setToolTip(tip);
    lamp->setAccessibleName(QStringLiteral("%1（%2）").arg(tip, colour));
    return lamp;
}

// The caption's blanks keep room for the address box laid over it: each was
// measured as half a Chinese character. The default face's blank is narrower,
// and Qt's word spacing passes over blanks between Chinese characters, so this
// caption takes the fixed-pitch face of the same family at the default size:
// the same Chinese glyphs, with blanks of half their width.
void useHalfWidthBlanks(QLabel *label)
{
    QFont font = label->font();
    font.setFamilies(envpanel::PlatformFonts::halfWidthBlankFamilies());
    label->setFont(font);
}

// The frames share one flat ground with the controls inside them, and their
// outline is an etched line that runs through the middle of the caption.
// Fusion would shade a frame's inside a shade darker than that ground.
class FrameStyle : public QProxyStyle
{
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
        if (control != CC_GroupBox || !box || (box->subControls & SC_GroupBoxCheckBox)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // The caption stands a little in from the corner, so the outline shows on both sides of it.
        QRect label = labelRect(box, widget);
        const int indent = box->rect.left() + 6 - label.left();
        if (indent > 0)
            label.translate(indent, 0);
        const int top = box->text.isEmpty() ? box->rect.top() : label.center().y();
        const QRect frame(box->rect.left(), top, box->rect.width(), box->rect.bottom() - top + 1);
        painter->save();
        QRegion outline(box->rect);
        if (!box->text.isEmpty())
            outline -= label.adjusted(-2, 0, 2, 0);
        painter->setClipRegion(outline);
        qDrawShadeRect(painter, frame, box->palette, true, 1, 0);
        painter->restore();
        if (!box->text.isEmpty() && mayShow(painter, label))
            drawItemText(painter, label, Qt::AlignCenter | Qt::TextShowMnemonic, box->palette,
                         box->state.testFlag(State_Enabled), box->text, QPalette::WindowText);
    }

private:
    // Where the caption goes: the style measures the caption's text for it,
    // at every paint; a cursor blinking in a box on the frame repaints the
    // frame under it twice a second.
    QRect labelRect(const QStyleOptionGroupBox *box, const QWidget *widget) const
    {
        const auto same = [box, widget](const Label &kept) {
            return kept.widget == widget && kept.rect == box->rect && kept.text == box->text
                    && kept.fontMetrics == box->fontMetrics && kept.alignment == box->textAlignment
                    && kept.direction == box->direction && kept.features == box->features;
        };
        auto kept = std::find_if(m_labels.begin(), m_labels.end(), same);
        if (kept == m_labels.end()) {
            // One a frame; never more than a handful.
            if (m_labels.size() >= 16)
                m_labels.clear();
            m_labels.push_back({widget, box->rect, box->text, box->fontMetrics, box->textAlignment, box->direction,
                                box->features, subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, widget)});
            kept = m_labels.end() - 1;
        }
        return kept->label;
    }

    struct Label
    {
        const QWidget *widget;
        QRect rect;
        QString text;
        QFontMetrics fontMetrics;
        Qt::Alignment alignment;
        Qt::LayoutDirection direction;
        QStyleOptionFrame::FrameFeatures features;
        QRect label;
    };
    mutable std::vector<Label> m_labels;

    // A repaint under a box on the frame (a blinking cursor) is clipped to that
    // box: the caption, laid out and shaped for every draw, need not be drawn
    // when none of it can show.
    static bool mayShow(QPainter *painter, const QRect &place)
    {
        const QPaintEngine *engine = painter->paintEngine();
        const QRegion dirty = engine ? engine->systemClip() : QRegion();
        if (dirty.isEmpty())
            return true;
        const QRect reach = painter->deviceTransform().mapRect(place.adjusted(-4, -4, 4, 4));
        return dirty.intersects(reach);
    }
};

// The value boxes are written on every reply. The style draws a box's rounded,
// antialiased panel anew for every paint, and the box, not opaque, has its frame
// and the captions beneath repainted with it. These boxes lie on their frame's
// flat ground, so the panel is drawn once onto that ground and kept: the same
// pixels, and the box can paint all of its own.
class GroundedPanelStyle : public QProxyStyle
{
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        if (element != PE_PanelLineEdit || !frame || !widget || !widget->parentWidget()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const Panel wanted{frame->rect.size(), int(frame->state), frame->lineWidth, frame->palette.cacheKey(),
                           widget->parentWidget()->palette().color(QPalette::Window).rgba(),
                           painter->device()->devicePixelRatio(), {}};
        auto kept = std::find_if(m_panels.begin(), m_panels.end(), [&wanted](const Panel &panel) {
            return panel.size == wanted.size && panel.state == wanted.state && panel.lineWidth == wanted.lineWidth
                    && panel.palette == wanted.palette && panel.ground == wanted.ground && panel.ratio == wanted.ratio;
        });
        if (kept == m_panels.end()) {
            // A few states only (focus, enabled); never more than a handful.
            if (m_panels.size() >= 16)
                m_panels.clear();
            Panel panel = wanted;
            panel.pixmap = QPixmap(wanted.size * wanted.ratio);
            panel.pixmap.setDevicePixelRatio(wanted.ratio);
            panel.pixmap.fill(QColor::fromRgba(wanted.ground));
            QStyleOptionFrame atOrigin(*frame);
            atOrigin.rect.moveTo(0, 0);
            QPainter onPanel(&panel.pixmap);
            onPanel.setFont(painter->font());
            onPanel.setPen(painter->pen());
            onPanel.setBrush(painter->brush());
            onPanel.setRenderHints(painter->renderHints());
            QProxyStyle::drawPrimitive(element, &atOrigin, &onPanel, widget);
            onPanel.end();
            m_panels.push_back(std::move(panel));
            kept = m_panels.end() - 1;
        }
        painter->drawPixmap(frame->rect.topLeft(), kept->pixmap);
    }

private:
    struct Panel
    {
        QSize size;
        int state;
        int lineWidth;
        qint64 palette;
        QRgb ground;
        qreal ratio;
        QPixmap pixmap;
    };
    mutable std::vector<Panel> m_panels;
};

} // namespace

QString frmMainUi::windowTitle()
{
    return QStringLiteral("PV5937K温湿度光照度及二氧化碳看板");
}

void frmMainUi::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("frmMain"));
    form->setWindowTitle(windowTitle());
    // No maximise button: the layout is drawn for one size only.
    form->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    form->setWindowIcon(envpanel::ProgramImages::icon());
    setGround(form);
    form->setFixedSize(px(clientWidthTwips), px(clientHeightTwips));

    // Owned by the form; a frame's hold on its style lapses by itself when the style goes.
    auto *frameStyle = new FrameStyle;
    frameStyle->setParent(form);
    Frame5 = addFrame(form, frameStyle, "Frame5", QStringLiteral("串口设置"), twipsRect(120, 120, 2415, 5655));
    Frame10 = addFrame(form, frameStyle, "Frame10", QStringLiteral("MODBUS设置"), twipsRect(2640, 120, 7575, 735));
    Frame12 = addFrame(form, frameStyle, "Frame12", QStringLiteral("设备地址修改操作"), twipsRect(2640, 960, 7575, 855));
    Frame3 = addFrame(form, frameStyle, "Frame3", QStringLiteral("数据及自动控制"), twipsRect(2640, 1920, 7575, 3855));

    // Frame10: the measurement request.
    Label8[0] = addLabel(Frame10, indexed("Label8", 0), QStringLiteral("设备地址"), twipsRect(120, 360, 855, 255), Ground::Opaque);
    txtStationID = addLineEdit(Frame10, QStringLiteral("txtStationID"), QStringLiteral("2"), twipsRect(840, 360, 495, 270), true, Label8[0]->text());
    Label8[3] = addLabel(Frame10, indexed("Label8", 3), QStringLiteral("功 能 码"), twipsRect(1560, 360, 855, 255), Ground::Opaque);
    txtFunID = addLineEdit(Frame10, QStringLiteral("txtFunID"), QStringLiteral("3"), twipsRect(2280, 360, 495, 270), true, QStringLiteral("功能码"));
    Label8[1] = addLabel(Frame10, indexed("Label8", 1), QStringLiteral("超始地址"), twipsRect(2880, 360, 855, 255), Ground::Opaque);
    txtStartID = addLineEdit(Frame10, QStringLiteral("txtStartID"), QStringLiteral("0"), twipsRect(3600, 360, 495, 270), true, Label8[1]->text());
    Label8[2] = addLabel(Frame10, indexed("Label8", 2), QStringLiteral("数据长度"), twipsRect(4320, 360, 735, 255), Ground::Opaque);
    txtDataLength = addLineEdit(Frame10, QStringLiteral("txtDataLength"), QStringLiteral("4"), twipsRect(5040, 360, 495, 270), true, Label8[2]->text());

    // Frame12: address change and address read.
    Label2[7] = addLabel(Frame12, indexed("Label2", 7), QStringLiteral("将地址      修改为  "), twipsRect(240, 390, 1815, 255), Ground::Opaque);
    useHalfWidthBlanks(Label2[7]);
    txtSetID[0] = addLineEdit(Frame12, indexed("txtSetID", 0), QStringLiteral("1"), twipsRect(840, 360, 435, 270), false, QStringLiteral("将地址"));
    txtSetID[1] = addLineEdit(Frame12, indexed("txtSetID", 1), QStringLiteral("1"), twipsRect(1920, 360, 555, 270), false, QStringLiteral("修改为"));
    cmdChangeID = addButton(Frame12, "cmdChangeID", QStringLiteral("执行"), twipsRect(2760, 240, 1215, 375));
    cmdReadAdd = addButton(Frame12, "cmdReadAdd", QStringLiteral("读地址"), twipsRect(4560, 240, 1215, 375));

    // Frame3: the values, polling and the device information.
    const auto unitLabel = [this](int index, const QString &text, const QRect &place) {
        lblDanWei[size_t(index)] = addLabel(Frame3, indexed("lblDanWei", index), text, place, Ground::Transparent);
    };
    unitLabel(7, QStringLiteral("实时值"), twipsRect(240, 360, 795, 300));
    // The board's quantities in the table's order; their texts are the table's.
    const struct {
        int caption;
        int unit;
        int unitWidth;
        int top;
    } rows[] = {
        {2, 4, 1395, 840},
        {1, 5, 1395, 1200},
        {8, 3, 4875, 1560},
        {13, 0, 1395, 1920},
    };
    auto *panelStyle = new GroundedPanelStyle;
    panelStyle->setParent(form);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto &row = rows[i];
        const envpanel::Quantity &quantity = envpanel::BoardTable::standard()[i];
        const QString caption = QString::fromStdString(quantity.caption);
        unitLabel(row.caption, caption, twipsRect(240, row.top, 1395, 300));
        txtValue[i] = addLineEdit(Frame3, indexed("txtValue", int(i)), QStringLiteral("0"),
                                  twipsRect(1080, row.top, 1000, 270), true, caption);
        txtValue[i]->setStyle(panelStyle);
        txtValue[i]->setAttribute(Qt::WA_OpaquePaintEvent);
        unitLabel(row.unit, QString::fromStdString(quantity.captionUnit), twipsRect(2160, row.top, row.unitWidth, 300));
    }
    Line2 = addLine(Frame3, QStringLiteral("Line2"), twipsPoint(600, 2760), twipsPoint(6600, 2760));
    comDoOnce = addButton(Frame3, "comDoOnce", QStringLiteral("单次"), twipsRect(3000, 2880, 975, 375));
    cmdOneM = addButton(Frame3, "cmdOneM", QStringLiteral("循环"), twipsRect(4140, 2880, 975, 375));
    cmdStopOnce = addButton(Frame3, "cmdStopOnce", QStringLiteral("停止"), twipsRect(5280, 2880, 855, 375));
    Label8[4] = addLabel(Frame3, indexed("Label8", 4), QStringLiteral("定时时长(ms)"), twipsRect(360, 3000, 1215, 255), Ground::Opaque);
    txtTimerSet = addLineEdit(Frame3, QStringLiteral("txtTimerSet"), QStringLiteral("1000"), twipsRect(1680, 3000, 615, 270), false, Label8[4]->text());
    // The device-information row lies below the frame's bottom edge and is
    // cut off there: it is kept for its handler but not offered on screen.
    Label8[5] = addLabel(Frame3, indexed("Label8", 5), QStringLiteral("设备信息"), twipsRect(360, 5400, 975, 255), Ground::Opaque);
    TXTtype = addLineEdit(Frame3, QStringLiteral("TXTtype"), QStringLiteral("1000"), twipsRect(1440, 5400, 1935, 270), false, Label8[5]->text());
    Command2 = addButton(Frame3, "Command2", QStringLiteral("读设备信息"), twipsRect(3600, 5400, 1215, 375));
    // Range hints for fields this board does not offer; kept hidden.
    const QColor hintColour(0xFF, 0x00, 0x00);
    Label2[2] = addLabel(Frame3, indexed("Label2", 2), QStringLiteral("值范围为：1，2，4，8"), twipsRect(9720, 2040, 2055, 255), Ground::Opaque, hintColour);
    Label2[6] = addLabel(Frame3, indexed("Label2", 6), QStringLiteral("值范围为：4000-4095"), twipsRect(9720, 2400, 2175, 255), Ground::Opaque, hintColour);
    Label2[0] = addLabel(Frame3, indexed("Label2", 0), QStringLiteral("值范围为：750-9000"), twipsRect(9720, 2760, 2055, 255), Ground::Opaque, hintColour);
    for (QLabel *hint : {Label2[2], Label2[6], Label2[0]})
        hint->hide();

    // Frame5: the serial port, the lamps, the hex texts and the counters.
    Label3 = addLabel(Frame5, QStringLiteral("Label3"), QStringLiteral("串口号"), twipsRect(360, 240, 1092, 252), Ground::Opaque);
    QStringList ports;
    for (int n = 1; n <= 25; ++n)
        ports << QStringLiteral("COM%1").arg(n);
    Combo1 = addCombo(Frame5, "Combo1", twipsRect(1080, 240, 855, 300), ports, Label3->text());
    // The field names a port that is not chosen from the list yet.
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QStringLiteral("COM4"));
    Label5[2] = addLabel(Frame5, indexed("Label5", 2), QStringLiteral("波特率"), twipsRect(360, 600, 612, 252), Ground::Opaque);
    Combo2 = addCombo(Frame5, "Combo2", twipsRect(1080, 600, 855, 300), {QStringLiteral("9600"), QStringLiteral("19200")}, Label5[2]->text());
    Label5[0] = addLabel(Frame5, indexed("Label5", 0), QStringLiteral("校验位"), twipsRect(360, 960, 612, 252), Ground::Opaque);
    Combo3 = addCombo(Frame5, "Combo3", twipsRect(1080, 960, 855, 300), {QStringLiteral("无校验")}, Label5[0]->text());
    Label5[1] = addLabel(Frame5, indexed("Label5", 1), QStringLiteral("数据位"), twipsRect(360, 1320, 612, 252), Ground::Opaque);
    Combo4 = addCombo(Frame5, "Combo4", twipsRect(1080, 1320, 855, 300), {QStringLiteral("8")}, Label5[1]->text());
    Label5[3] = addLabel(Frame5, indexed("Label5", 3), QStringLiteral("停止位"), twipsRect(360, 1680, 612, 252), Ground::Opaque);
    Combo5 = addCombo(Frame5, "Combo5", twipsRect(1080, 1680, 855, 300), {QStringLiteral("1")}, Label5[3]->text());

    Picture2 = new QWidget(Frame5);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setGeometry(twipsRect(600, 2160, 900, 255));
    Picture2->setFocusPolicy(Qt::TabFocus);
    setGround(Picture2);
    // The last one made starts in front; the window brings the right one forward.
    imgConnected = addLamp(Picture2, "imgConnected", ":/lamps/green.xpm", QStringLiteral("绿"), twipsRect(360, 0, 240, 240));
    ImgYellow = addLamp(Picture2, "ImgYellow", ":/lamps/yellow.xpm", QStringLiteral("黄"), twipsRect(360, 0, 240, 240));
    imgNotConnected = addLamp(Picture2, "imgNotConnected", ":/lamps/red.xpm", QStringLiteral("红"), twipsRect(360, 0, 225, 240));

    cmdCom = addButton(Frame5, "cmdCom", QStringLiteral("打开串口"), twipsRect(120, 2520, 975, 375));
    Command1 = addButton(Frame5, "Command1", QStringLiteral("关闭串口"), twipsRect(1320, 2520, 975, 375));
    Label7 = addLabel(Frame5, QStringLiteral("Label7"), QStringLiteral("串口发送数据"), twipsRect(120, 3000, 1335, 255), Ground::Opaque);
    txtCommand = addHexBox(Frame5, "txtCommand", twipsRect(120, 3360, 2175, 435), Label7->text());
    Label1[0] = addLabel(Frame5, indexed("Label1", 0), QStringLiteral("串口接收数据"), twipsRect(120, 3840, 1335, 255), Ground::Opaque);
    txtState = addHexBox(Frame5, "txtState", twipsRect(120, 4080, 2175, 495), Label1[0]->text());
    Label1[1] = addLabel(Frame5, indexed("Label1", 1), QStringLiteral("成功接收/循环 计数"), twipsRect(120, 4680, 1935, 255), Ground::Opaque);
    lblErrCounter = addLabel(Frame5, QStringLiteral("lblErrCounter"), QStringLiteral("0"), twipsRect(120, 5040, 975, 255), Ground::Opaque);
    lblErrCounter->setAlignment(Qt::AlignCenter);
    // The slash between the two counters, made after them so it lies on top.
    Line1[0] = addLine(Frame5, indexed("Line1", 0), twipsPoint(1200, 5040), twipsPoint(1080, 5280));
    lblCounter = addLabel(Frame5, QStringLiteral("lblCounter"), QStringLiteral("0"), twipsRect(1320, 5040, 975, 255), Ground::Opaque);
    lblCounter->setAlignment(Qt::AlignCenter);
    Line1[0]->raise();

    // Where a caption's box runs under a field, the field lies on top.
    for (QWidget *box : std::initializer_list<QWidget *>{
             txtStationID, txtFunID, txtStartID, txtDataLength, txtSetID[0], txtSetID[1],
             txtValue[0], txtValue[1], txtValue[2], txtValue[3], txtTimerSet, TXTtype,
             Combo1, Combo2, Combo3, Combo4, Combo5, txtCommand, txtState})
        box->raise();

    const std::initializer_list<QWidget *> focusOrder{
        txtFunID, txtDataLength, txtStartID, txtStationID, cmdReadAdd, txtSetID[0], txtSetID[1],
        cmdChangeID, Combo5, Combo4, Combo3, txtState, txtCommand, Picture2, Combo2, cmdCom, Combo1,
        txtValue[3], txtValue[2], txtValue[1], txtValue[0], txtTimerSet, comDoOnce, cmdOneM,
        cmdStopOnce, Command1, Command2, TXTtype};
    QWidget *previous = nullptr;
    for (QWidget *widget : focusOrder) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    txtFunID->setFocus();
}
