// Draws the programs' tool-bar and status icons as 32x32 PNG files.
// The pictures are ours, made with QPainter; run this again after changing one:
//   g++ -std=c++17 -fPIC scripts/draw_icons.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_icons
//   QT_QPA_PLATFORM=offscreen /tmp/draw_icons .
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <functional>

namespace {

// Every icon is drawn on a side by side image, so all coordinates below lie in a 32-pixel square
// with the origin at the top left and y growing downward.
const int side = 32;

void save(const QString& path, const std::function<void(QPainter&)>& draw)
{
    // The image is filled with transparency first so undrawn pixels stay clear; painter.end() runs
    // before save so every stroke is in the image, and a failed write stops the program through
    // qFatal.
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    if (!image.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
}

void drawCircularArrow(QPainter& p, const QColor& color)
{
    p.setPen(QPen(color, 4, Qt::SolidLine, Qt::FlatCap));
    // Qt angles are in sixteenths of a degree, counterclockwise from three o'clock: the arc starts
    // at 60° and sweeps 280° to 340°, leaving an 80° gap at the upper right of the 20-pixel circle
    // centred on (16, 16).
    p.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 280 * 16);
    // Arrow head at the arc's start, pointing along the turn.
    const double a = qDegreesToRadians(60.0);
    // The tip is the arc's start point, radius 10 at 60° around (16, 16); y is subtracted because
    // screen y grows downward, giving about (21, 7.3).
    QPointF tip(16 + 10 * qCos(a), 16 - 10 * qSin(a));
    QPolygonF head;
    head << tip + QPointF(-7, -4) << tip + QPointF(3, -7) << tip + QPointF(1, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(head);
}

void drawMagnifier(QPainter& p)
{
    p.setPen(QPen(QColor(60, 60, 60), 3));
    p.setBrush(QColor(200, 230, 255));
    p.drawEllipse(QRectF(4, 4, 17, 17));
    p.setPen(QPen(QColor(120, 80, 30), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(19, 19), QPointF(28, 28));
}

void drawEraser(QPainter& p)
{
    // Moves the origin to the centre and turns the axes 35° counterclockwise on screen, so both
    // rectangles are tilted around the icon's middle.
    p.translate(16, 16);
    p.rotate(-35);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(235, 90, 110));
    p.drawRoundedRect(QRectF(-4, -7, 17, 14), 2, 2);
    p.setBrush(QColor(90, 130, 220));
    // The blue end spans x −13 to −3 and overlaps the pink body, which starts at −4, by one unit,
    // so no gap shows between the two.
    p.drawRoundedRect(QRectF(-13, -7, 10, 14), 2, 2);
}

void drawCamera(QPainter& p)
{
    p.setPen(QPen(QColor(30, 30, 30), 1.5));
    p.setBrush(QColor(70, 80, 95));
    p.drawRoundedRect(QRectF(3, 9, 21, 16), 3, 3);
    p.setBrush(QColor(40, 40, 40));
    // The 6-wide block at x 24 to 30 sits against the body's right edge, since 3 + 21 = 24.
    p.drawRect(QRectF(24, 12, 6, 10));
    p.setBrush(QColor(120, 190, 255));
    p.drawEllipse(QRectF(8, 12, 10, 10));
    p.setBrush(QColor(240, 160, 30));
    p.drawRect(QRectF(6, 6, 6, 3));
}

void drawLog(QPainter& p)
{
    p.setPen(QPen(QColor(80, 80, 80), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 3, 20, 26));
    p.setPen(QPen(QColor(40, 80, 160), 2));
    // Draws lines at y 9, 14, 19 and 24, four text lines inside the page that runs from y 3 to 29.
    for (int y = 9; y <= 24; y += 5)
        p.drawLine(QPointF(10, y), QPointF(22, y));
}

void drawSpinner(QPainter& p, int frame)
{
    // Four frames of a turning ring of dots; the bright dot moves a quarter turn per frame.
    for (int i = 0; i < 8; ++i) {
        const double a = qDegreesToRadians(45.0 * i);
        // i / 2 pairs the eight dots, so frame 1 lights dots 0 and 1 and frame 4 lights dots 6 and
        // 7; a frame outside 1 to 4 lights none.
        const bool lit = (i / 2) == (frame - 1);
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? QColor(30, 120, 220) : QColor(180, 190, 205));
        // Dot centres lie on a radius-11 circle around (16, 16), starting at three o'clock and
        // running counterclockwise because y is subtracted.
        p.drawEllipse(QPointF(16 + 11 * qCos(a), 16 - 11 * qSin(a)), 3.5, 3.5);
    }
}

void drawGood(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 160, 60));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(9, 16);
    tick.lineTo(14, 22);
    tick.lineTo(23, 10);
    // The brush is cleared before drawPath so the open tick is only stroked, not filled as a
    // closed shape.
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

void drawWarning(QPainter& p)
{
    QPolygonF triangle;
    triangle << QPointF(16, 2) << QPointF(30, 29) << QPointF(2, 29);
    p.setPen(QPen(QColor(120, 90, 0), 1.5));
    p.setBrush(QColor(250, 200, 40));
    p.drawPolygon(triangle);
    p.setPen(QPen(Qt::black, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 11), QPointF(16, 20));
    // With the round-capped 3.5 pen, a single point becomes the exclamation mark's dot.
    p.drawPoint(QPointF(16, 25));
}

void drawError(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(22, 22));
    p.drawLine(QPointF(22, 10), QPointF(10, 22));
}

void drawDisabled(QPainter& p)
{
    p.setPen(QPen(QColor(120, 120, 120), 3));
    p.setBrush(QColor(220, 220, 220));
    p.drawEllipse(QRectF(3, 3, 26, 26));
    // The slash reuses the circle's pen and runs from lower left to upper right.
    p.drawLine(QPointF(8, 24), QPointF(24, 8));
}

void drawSpinArrow(QPainter& p, bool up)
{
    QPolygonF triangle;
    if (up)
        triangle << QPointF(16, 6) << QPointF(29, 26) << QPointF(3, 26);
    else
        triangle << QPointF(3, 6) << QPointF(29, 6) << QPointF(16, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawPolygon(triangle);
}

// The focus buttons: one arrow steps toward an end, two arrows against a bar
// go all the way; toward zero points left, toward infinity right.
void drawFocus(QPainter& p, bool towardInfinity, bool toTheEnd)
{
    if (!towardInfinity) {
        // Mirroring around x = 16 (translate by side, then scale x by −1) turns the right-pointing
        // shapes into left-pointing ones for the toward-zero icons.
        p.translate(side, 0);
        p.scale(-1, 1);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 160));
    const auto arrow = [&p](double x) {
        QPolygonF triangle;
        triangle << QPointF(x, 7) << QPointF(x + 11, 16) << QPointF(x, 25);
        p.drawPolygon(triangle);
    };
    if (toTheEnd) {
        // Each arrow is 11 wide, so these span 5 to 16 and 14 to 25, and the second touches the
        // bar drawn at x 25 to 28.
        arrow(5);
        arrow(14);
        p.drawRect(QRectF(25, 7, 3, 18));
    } else {
        // A lone arrow spans x 11 to 22, near the middle of the square.
        arrow(11);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The first argument is the root folder, and the current folder is used without it; the icon
    // folders below it must already exist, or save stops the program.
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString gui = root + "/Common/gui/icons/";
    const QString isp = root + "/quarn_isp/icons/";
    save(gui + "find.png", drawMagnifier);
    save(gui + "eraser.png", drawEraser);
    // The same circular arrow is written in green for the common icons and in blue for quarn_isp
    // and quarn_sdi_gui.
    save(gui + "refresh.png", [](QPainter& p) { drawCircularArrow(p, QColor(30, 130, 60)); });
    save(isp + "camera.png", drawCamera);
    save(isp + "refresh.png", [](QPainter& p) { drawCircularArrow(p, QColor(30, 100, 200)); });
    save(isp + "log.png", drawLog);
    // Writes restore_status_1.png to restore_status_4.png, each lighting a different pair of dots.
    for (int frame = 1; frame <= 4; ++frame)
        save(isp + QString("restore_status_%1.png").arg(frame),
             [frame](QPainter& p) { drawSpinner(p, frame); });
    save(isp + "status_good.png", drawGood);
    save(isp + "status_warning.png", drawWarning);
    const QString sdi = root + "/camera_control/quarn_sdi_gui/icons/";
    // The sdi program reuses the camera drawing as its application icon.
    save(sdi + "app.png", drawCamera);
    save(sdi + "refresh.png", [](QPainter& p) { drawCircularArrow(p, QColor(30, 100, 200)); });
    save(sdi + "log.png", drawLog);
    save(sdi + "status_good.png", drawGood);
    save(sdi + "status_error.png", drawError);
    save(sdi + "status_warning.png", drawWarning);
    save(sdi + "disabled.png", drawDisabled);
    save(sdi + "spin_up.png", [](QPainter& p) { drawSpinArrow(p, true); });
    save(sdi + "spin_down.png", [](QPainter& p) { drawSpinArrow(p, false); });
    // focus_zero and focus_infinity are the double-arrow-and-bar icons; the two step icons have a
    // single arrow.
    save(sdi + "focus_zero.png", [](QPainter& p) { drawFocus(p, false, true); });
    save(sdi + "focus_step_zero.png", [](QPainter& p) { drawFocus(p, false, false); });
    save(sdi + "focus_step_infinity.png", [](QPainter& p) { drawFocus(p, true, false); });
    save(sdi + "focus_infinity.png", [](QPainter& p) { drawFocus(p, true, true); });
    return 0;
}
