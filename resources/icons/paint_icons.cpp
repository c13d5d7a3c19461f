// Draws the program's images as PNG files at build time and writes the resource file that lists
// them. Every image is made of simple shapes here; what each one shows follows what it means on
// screen where it is shown (for example the switch image shown while a sensor is disconnected is
// drawn as a switch in its off position).
//
// Usage: quend-icon-painter <output folder>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>

namespace {

// Side length of each 64-pixel image; all drawing coordinates below are in 0 to 64 space, and the
// logo scales this space up.
constexpr int kSize = 64;

// Shared palette: kInk for plain outlines, kActive for the active state of paired images, and the
// rest for status marks.
const QColor kInk(58, 66, 86);
const QColor kActive(24, 118, 226);
const QColor kRed(220, 50, 47);
const QColor kGreen(46, 160, 67);
const QColor kGrey(150, 156, 168);
const QColor kOrange(240, 140, 20);

using Painter = std::function<void(QPainter&)>;

// One output image: its file name, used for both the PNG and its resource entry; its square side
// in pixels; and the drawing call, which gets a cleared transparent canvas with antialiasing
// already on.
struct Image {
    const char* file;
    int size;
    Painter paint;
};

// Round caps and joins soften line ends and corners; the width defaults to 5 px.
QPen Line(const QColor& color, double width = 5)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The outline starts with a tab from x 6 to 24, slopes down to (29, 22), then forms the body to x
// 58 and y 52, filled with a lighter shade of the same colour.
void Folder(QPainter& p, const QColor& c)
{
    QPainterPath path;
    path.moveTo(6, 16);
    path.lineTo(24, 16);
    path.lineTo(29, 22);
    path.lineTo(58, 22);
    path.lineTo(58, 52);
    path.lineTo(6, 52);
    path.closeSubpath();
    p.setPen(Line(c, 4));
    p.setBrush(c.lighter(170));
    p.drawPath(path);
}

// A sensor: a rounded housing with a round window, and scan waves in front of it.
void Sensor(QPainter& p, const QColor& c, bool waves)
{
    // The housing is 28×30 at (6, 20), and the lens is a filled circle of radius 6 at (20, 35).
    p.setPen(Line(c, 4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(6, 20, 28, 30), 5, 5);
    p.setBrush(c);
    p.drawEllipse(QPointF(20, 35), 6, 6);
    if (waves) {
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            const double r = 10 + 8 * i;
            // The rectangle's centre works out to (40, 35) for every i, so the arcs have radii 10,
            // 18 and 26; each spans -40° to +40° in Qt's sixteenths of a degree, opening to the
            // right.
            p.drawArc(QRectF(20 - r + 20, 35 - r, 2 * r, 2 * r), -40 * 16, 80 * 16);
        }
    }
}

// A 48×44 frame with a filled 11 px header band; two row lines at y 32 and 43, and column lines at
// x 24 and 40 that make three 16 px columns.
void Table(QPainter& p, const QColor& c)
{
    p.setPen(Line(c, 4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(8, 10, 48, 44));
    p.fillRect(QRectF(8, 10, 48, 11), c);
    for (double y : {32.0, 43.0}) {
        p.drawLine(QPointF(8, y), QPointF(56, y));
    }
    p.drawLine(QPointF(24, 10), QPointF(24, 54));
    p.drawLine(QPointF(40, 10), QPointF(40, 54));
}

void List(QPainter& p, const QColor& c)
{
    // With a 5 px round-cap pen, drawPoint gives a bullet dot; rows sit at y 16, 32 and 48, each
    // with a line from x 20 to 56.
    p.setPen(Line(c, 5));
    for (int i = 0; i < 3; ++i) {
        const double y = 16 + 16 * i;
        p.drawPoint(QPointF(10, y));
        p.drawLine(QPointF(20, y), QPointF(56, y));
    }
}

// A cube drawn in oblique projection; face 0 none, 1 front, 2 right side, 3 top, 4 back.
void Cube(QPainter& p, int face)
{
    // The front square runs from (8, 24) to (40, 56); the back square is that square moved by (16,
    // -16), so it runs from (24, 8) to (56, 40).
    const QPointF f[4] = {{8, 24}, {40, 24}, {40, 56}, {8, 56}};
    const QPointF d(16, -16);
    const QPointF b[4] = {f[0] + d, f[1] + d, f[2] + d, f[3] + d};
    const QColor fill = kActive.lighter(150);
    // The chosen face is filled first so the edges drawn after it stay on top; face 0, or any
    // value outside 1 to 4, fills nothing.
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    if (face == 1) {
        p.drawPolygon(f, 4);
    } else if (face == 2) {
        const QPointF side[4] = {f[1], b[1], b[2], f[2]};
        p.drawPolygon(side, 4);
    } else if (face == 3) {
        const QPointF top[4] = {f[0], b[0], b[1], f[1]};
        p.drawPolygon(top, 4);
    } else if (face == 4) {
        p.drawPolygon(b, 4);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(Line(kInk, 3));
    // Each pass draws one front edge, one back edge and the depth edge joining them, 12 edges over
    // four passes.
    for (int i = 0; i < 4; ++i) {
        p.drawLine(f[i], f[(i + 1) % 4]);
        p.drawLine(b[i], b[(i + 1) % 4]);
        p.drawLine(f[i], b[i]);
    }
}

void Grid(QPainter& p)
{
    p.setPen(Line(kInk, 3));
    for (int i = 0; i < 4; ++i) {
        // Lines at 8, 24, 40 and 56 in both directions make a 3×3 grid of 16 px cells.
        const double t = 8 + 16 * i;
        p.drawLine(QPointF(8, t), QPointF(56, t));
        p.drawLine(QPointF(t, 8), QPointF(t, 56));
    }
}

void Gear(QPainter& p, const QColor& c)
{
    QPainterPath path;
    const int teeth = 8;
    // Sixteen steps of π/8 (22.5°) each; even steps run at radius 28 as tooth tops and odd steps
    // at radius 21 as gaps, giving 8 teeth. Step 0 covers -11.25° to +11.25° at radius 28.
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = (i - 0.5) * M_PI / teeth;
        const double a1 = (i + 0.5) * M_PI / teeth;
        const double r = (i % 2 == 0) ? 28 : 21;
        const QPointF p0(32 + r * std::cos(a0), 32 + r * std::sin(a0));
        const QPointF p1(32 + r * std::cos(a1), 32 + r * std::sin(a1));
        if (i == 0) {
            path.moveTo(p0);
        } else {
            path.lineTo(p0);
        }
        path.lineTo(p1);
    }
    path.closeSubpath();
    path.addEllipse(QPointF(32, 32), 9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.setRenderHint(QPainter::Antialiasing);
    // With odd-even fill, the radius-9 circle inside the outline is left empty as a hub hole.
    path.setFillRule(Qt::OddEvenFill);
    p.drawPath(path);
}

void Crosshair(QPainter& p, const QColor& c)
{
    p.setPen(Line(c, 4));
    p.setBrush(Qt::NoBrush);
    // A ring of radius 18 spans 14 to 50 on each axis; the four ticks run from 4 px off the edge
    // to 12 px from the centre, crossing the ring.
    p.drawEllipse(QPointF(32, 32), 18, 18);
    p.drawLine(QPointF(32, 4), QPointF(32, 20));
    p.drawLine(QPointF(32, 44), QPointF(32, 60));
    p.drawLine(QPointF(4, 32), QPointF(20, 32));
    p.drawLine(QPointF(44, 32), QPointF(60, 32));
    p.setBrush(c);
    p.drawEllipse(QPointF(32, 32), 3, 3);
}

// A sensor model with its field of view opening to the right.
void ModelView(QPainter& p, const QColor& c)
{
    // The cone's apex at (22, 32) lies inside the body. It is drawn first at alpha 90, so the body
    // is painted over its point.
    QPolygonF cone;
    cone << QPointF(22, 32) << QPointF(60, 10) << QPointF(60, 54);
    QColor fov = c;
    fov.setAlpha(90);
    p.setPen(Qt::NoPen);
    p.setBrush(fov);
    p.drawPolygon(cone);
    p.setPen(Line(c, 4));
    p.setBrush(c.lighter(160));
    p.drawRoundedRect(QRectF(4, 20, 22, 24), 4, 4);
}

void ColorBar(QPainter& p, bool on)
{
    // The gradient runs from y 56 at the bottom to y 8 at the top: on goes blue, cyan, yellow, red
    // at stops 0, 0.35, 0.65 and 1; off goes between two greys.
    QLinearGradient g(0, 56, 0, 8);
    if (on) {
        g.setColorAt(0, QColor(40, 60, 230));
        g.setColorAt(0.35, QColor(40, 220, 220));
        g.setColorAt(0.65, QColor(240, 230, 40));
        g.setColorAt(1, QColor(230, 40, 40));
    } else {
        g.setColorAt(0, QColor(200, 200, 205));
        g.setColorAt(1, QColor(120, 122, 130));
    }
    p.setPen(Line(kInk, 3));
    p.setBrush(g);
    p.drawRect(QRectF(20, 8, 16, 48));
    // Scale ticks at y 12, 32 and 52 sit right of the bar, from x 40 to 48.
    for (double y : {12.0, 32.0, 52.0}) {
        p.drawLine(QPointF(40, y), QPointF(48, y));
    }
    if (!on) {
        p.setPen(Line(kRed, 5));
        p.drawLine(QPointF(10, 54), QPointF(54, 10));
    }
}

void Bell(QPainter& p, bool active)
{
    // The bell body is made of three curves and filled white with no outline; the ellipse at (32,
    // 51) is its clapper.
    QPainterPath path;
    path.moveTo(12, 46);
    path.cubicTo(18, 40, 16, 30, 18, 24);
    path.cubicTo(20, 12, 44, 12, 46, 24);
    path.cubicTo(48, 30, 46, 40, 52, 46);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.drawEllipse(QPointF(32, 51), 6, 5);
    // The active state adds a red dot of radius 10 at the top right.
    if (active) {
        p.setBrush(kRed);
        p.drawEllipse(QPointF(50, 14), 10, 10);
    }
}

void CheckSquare(QPainter& p, bool checked)
{
    p.setPen(Line(kInk, 4));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(6, 6, 52, 52), 6, 6);
    if (checked) {
        p.setPen(Line(kActive, 8));
        // Three-point check mark drawn in an 8 px pen.
        p.drawPolyline(QPolygonF() << QPointF(16, 32) << QPointF(28, 45) << QPointF(49, 19));
    }
}

void Triangle(QPainter& p, const QPointF& a, const QPointF& b, const QPointF& c, const QColor& k)
{
    // A 2 px outline in the fill colour, with round joins, slightly rounds the corners.
    p.setPen(Line(k, 2));
    p.setBrush(k);
    p.drawPolygon(QPolygonF() << a << b << c);
}

void Chevron(QPainter& p, bool down)
{
    p.setPen(Line(kInk, 6));
    // Down puts the middle point at y 42, below the ends at y 24; up puts it at y 22, above the
    // ends at y 40.
    if (down) {
        p.drawPolyline(QPolygonF() << QPointF(14, 24) << QPointF(32, 42) << QPointF(50, 24));
    } else {
        p.drawPolyline(QPolygonF() << QPointF(14, 40) << QPointF(32, 22) << QPointF(50, 40));
    }
}

// Two plug halves, joined or apart.
void Plug(QPainter& p, bool joined)
{
    const QColor c = joined ? kGreen : kRed;
    // The gap moves the left half left and the right half right. Joined (gap 0): left body 10 to
    // 28, prongs 28 to 34 touching the right body at 34. Apart (gap 8): left body 2 to 20, prongs
    // 20 to 30, right body 42 to 60.
    const double gap = joined ? 0 : 8;
    p.setPen(Line(c, 4));
    p.setBrush(c.lighter(160));
    p.drawRoundedRect(QRectF(10 - gap, 22, 18, 20), 3, 3);
    p.drawLine(QPointF(28 - gap, 27), QPointF(34 - gap / 2, 27));
    p.drawLine(QPointF(28 - gap, 37), QPointF(34 - gap / 2, 37));
    p.drawRoundedRect(QRectF(34 + gap, 22, 18, 20), 3, 3);
    p.drawLine(QPointF(2, 32), QPointF(10 - gap, 32));
    p.drawLine(QPointF(52 + gap, 32), QPointF(62, 32));
}

void Eye(QPainter& p, bool open)
{
    // The almond outline is two quadratic curves between (4, 32) and (60, 32), bowing to y 6 above
    // and y 58 below.
    QPainterPath path;
    path.moveTo(4, 32);
    path.quadTo(32, 6, 60, 32);
    path.quadTo(32, 58, 4, 32);
    p.setPen(Line(open ? kActive : kGrey, 4));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.setBrush(open ? kActive : kGrey);
    p.drawEllipse(QPointF(32, 32), 9, 9);
    // The closed state adds a slash in ink across the greyed eye.
    if (!open) {
        p.setPen(Line(kInk, 5));
        p.drawLine(QPointF(10, 54), QPointF(54, 10));
    }
}

// A toggle switch; on: green track, knob right.
void Switch(QPainter& p, bool on)
{
    p.setPen(Qt::NoPen);
    p.setBrush(on ? kGreen : kGrey);
    // A corner radius of 14, half the 28 px height, makes both track ends fully round.
    p.drawRoundedRect(QRectF(4, 18, 56, 28), 14, 14);
    p.setBrush(Qt::white);
    // The knob sits at x 46 when on and x 18 when off.
    p.drawEllipse(QPointF(on ? 46 : 18, 32), 11, 11);
}

void CurvedArrow(QPainter& p, bool left)
{
    // For the right-pointing arrow, translate by kSize then scale(-1, 1) maps x to 64 − x, so the
    // tip at (8, 24) lands at (56, 24). save and restore keep the mirror from affecting later
    // drawing.
    p.save();
    if (!left) {
        p.translate(kSize, 0);
        p.scale(-1, 1);
    }
    QPainterPath path;
    path.moveTo(18, 22);
    path.cubicTo(40, 10, 62, 26, 50, 48);
    p.setPen(Line(kInk, 5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    Triangle(p, QPointF(8, 24), QPointF(22, 12), QPointF(24, 32), kInk);
    p.restore();
}

void Refresh(QPainter& p)
{
    p.setPen(Line(kActive, 5));
    p.setBrush(Qt::NoBrush);
    // Two 150° arcs, 30° to 180° and 210° to 360°, leave 30° gaps where the arrowheads go.
    p.drawArc(QRectF(12, 12, 40, 40), 30 * 16, 150 * 16);
    p.drawArc(QRectF(12, 12, 40, 40), 210 * 16, 150 * 16);
    Triangle(p, QPointF(52, 14), QPointF(54, 30), QPointF(40, 26), kActive);
    Triangle(p, QPointF(12, 50), QPointF(10, 34), QPointF(24, 38), kActive);
}

void DownArrow(QPainter& p, const QColor& c, double top, double bottom)
{
    // The shaft stops 8 px above the bottom, so its round cap is hidden under the head. The head's
    // base is 12 px above the bottom and its tip is at the bottom; with top 2 and bottom 40, the
    // shaft runs 2 to 32, the base is at 28 and the tip at 40.
    p.setPen(Line(c, 5));
    p.drawLine(QPointF(32, top), QPointF(32, bottom - 8));
    Triangle(p, QPointF(22, bottom - 12), QPointF(42, bottom - 12), QPointF(32, bottom), c);
}

// The brand mark: a ring broken by a scan sweep, on a deep blue tile.
void Logo(QPainter& p)
{
    // Scaling by 4 lets the logo be drawn in the 64-unit space while filling the 256 px canvas.
    p.scale(4, 4);
    QLinearGradient g(0, 0, 0, kSize);
    g.setColorAt(0, QColor(40, 70, 150));
    g.setColorAt(1, QColor(16, 28, 70));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    // Flat caps give square ends to the ring's gap. The ring starts at 70° and spans 290°, so 0°
    // to 70° stays open; the translucent pie from 20° to 70° lies inside that gap.
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(14, 14, 36, 36), 70 * 16, 290 * 16);
    p.setPen(Line(QColor(90, 220, 255), 5));
    p.drawLine(QPointF(34, 34), QPointF(50, 50));
    QColor sweep(90, 220, 255, 110);
    p.setPen(Qt::NoPen);
    p.setBrush(sweep);
    p.drawPie(QRectF(8, 8, 48, 48), 20 * 16, 50 * 16);
}

std::vector<Image> Images()
{
    // The order here sets the painting order and the order of the resource entries.
    return {
        {"QUEND_PC_logo@256px.png", 256, Logo},
        {"ic_topbar_scan.png", kSize, [](QPainter& p) { Folder(p, kInk); }},
        {"ic_topbar_scan_nor.png", kSize, [](QPainter& p) { Sensor(p, kInk, true); }},
        {"ic_topbar_scan_activate.png", kSize, [](QPainter& p) { Sensor(p, kActive, true); }},
        {"ic_topbar_datalist_nor.png", kSize, [](QPainter& p) { Table(p, kInk); }},
        {"ic_topbar_datalist_activate.png", kSize, [](QPainter& p) { Table(p, kActive); }},
        {"ic_topbar_list_nor.png", kSize, [](QPainter& p) { List(p, kInk); }},
        {"ic_topbar_list_activate.png", kSize, [](QPainter& p) { List(p, kActive); }},
        {"ic_topbar_coordinate_nor.png", kSize, Grid},
        {"ic_topbar_view_front_nor.png", kSize, [](QPainter& p) { Cube(p, 1); }},
        {"ic_topbar_view_side_nor.png", kSize, [](QPainter& p) { Cube(p, 2); }},
        {"ic_topbar_view_plan_nor.png", kSize, [](QPainter& p) { Cube(p, 3); }},
        {"ic_topbar_view_back_nor.png", kSize, [](QPainter& p) { Cube(p, 4); }},
        {"ic_topbar_view_main_nor.png", kSize,
         [](QPainter& p) {
             // The main view is the bare cube, with a small active-colour ring at the centre.
             Cube(p, 0);
             p.setPen(Line(kActive, 4));
             p.drawEllipse(QPointF(32, 32), 4, 4);
         }},
        {"ic_settings.png", kSize, [](QPainter& p) { Gear(p, kInk); }},
        {"ic_extrinsic_cali_off.png", kSize, [](QPainter& p) { Crosshair(p, kInk); }},
        {"ic_extrinsic_cali_on.png", kSize, [](QPainter& p) { Crosshair(p, kActive); }},
        {"ic_lidar_visualizer_off.png", kSize, [](QPainter& p) { ModelView(p, kInk); }},
        {"ic_lidar_visualizer_on.png", kSize, [](QPainter& p) { ModelView(p, kActive); }},
        {"ic_colorbar_on.png", kSize, [](QPainter& p) { ColorBar(p, true); }},
        {"ic_colorbar_off.png", kSize, [](QPainter& p) { ColorBar(p, false); }},
        {"ic_notice.png", kSize, [](QPainter& p) { Bell(p, false); }},
        {"ic_notice_active.png", kSize, [](QPainter& p) { Bell(p, true); }},
        {"no.png", kSize, [](QPainter& p) { CheckSquare(p, false); }},
        {"ic_checked.png", kSize, [](QPainter& p) { CheckSquare(p, true); }},
        {"combobox-down-arrow2.png", kSize,
         [](QPainter& p) { Triangle(p, QPointF(14, 24), QPointF(50, 24), QPointF(32, 44), kInk); }},
        {"ic_close.png", kSize,
         [](QPainter& p) {
             // Two crossing diagonals in a 7 px pen.
             p.setPen(Line(kInk, 7));
             p.drawLine(QPointF(14, 14), QPointF(50, 50));
             p.drawLine(QPointF(50, 14), QPointF(14, 50));
         }},
        {"ic_sort.png", kSize,
         [](QPainter& p) {
             // An upward triangle above a left shaft (26 to 56) and a downward triangle below a
             // right shaft (8 to 38).
             Triangle(p, QPointF(10, 26), QPointF(30, 26), QPointF(20, 8), kInk);
             p.setPen(Line(kInk, 5));
             p.drawLine(QPointF(20, 26), QPointF(20, 56));
             p.drawLine(QPointF(44, 8), QPointF(44, 38));
             Triangle(p, QPointF(34, 38), QPointF(54, 38), QPointF(44, 56), kInk);
         }},
        {"ic_topbar_arrow_more.png", kSize, [](QPainter& p) { Chevron(p, true); }},
        {"ic_topbar_arrow_packup.png", kSize, [](QPainter& p) { Chevron(p, false); }},
        {"ic_topbar_connect_on.png", kSize, [](QPainter& p) { Plug(p, true); }},
        {"ic_topbar_connect_off.png", kSize, [](QPainter& p) { Plug(p, false); }},
        {"ic_topbar_eyes_display.png", kSize, [](QPainter& p) { Eye(p, true); }},
        {"ic_topbar_eyes_hide.png", kSize, [](QPainter& p) { Eye(p, false); }},
        {"ic_topbar_switch_on.png", kSize, [](QPainter& p) { Switch(p, false); }},
        {"ic_topbar_switch_off.png", kSize, [](QPainter& p) { Switch(p, true); }},
        {"ic_topbar_medium_play.png", kSize,
         [](QPainter& p) { Triangle(p, QPointF(18, 10), QPointF(18, 54), QPointF(54, 32), kInk); }},
        {"ic_topbar_medium_stop.png", kSize,
         [](QPainter& p) {
             // A filled rounded 36 px square.
             p.setPen(Qt::NoPen);
             p.setBrush(kInk);
             p.drawRoundedRect(QRectF(14, 14, 36, 36), 4, 4);
         }},
        {"ic_topbar_medium_fastforward.png", kSize,
         [](QPainter& p) {
             // Two play triangles that meet at x 32.
             Triangle(p, QPointF(6, 14), QPointF(6, 50), QPointF(32, 32), kInk);
             Triangle(p, QPointF(32, 14), QPointF(32, 50), QPointF(58, 32), kInk);
         }},
        {"ic_topbar_medium_fastreverse.png", kSize,
         [](QPainter& p) {
             // The fast-forward shapes mirrored about x 32.
             Triangle(p, QPointF(58, 14), QPointF(58, 50), QPointF(32, 32), kInk);
             Triangle(p, QPointF(32, 14), QPointF(32, 50), QPointF(6, 32), kInk);
         }},
        {"ic_topbar_medium_end.png", kSize,
         [](QPainter& p) {
             // A play triangle and a bar at x 46 to 54.
             Triangle(p, QPointF(10, 12), QPointF(10, 52), QPointF(44, 32), kInk);
             p.fillRect(QRectF(46, 12, 8, 40), kInk);
         }},
        {"ic_topbar_medium_origin.png", kSize,
         [](QPainter& p) {
             // The end image mirrored: the triangle points left and the bar is at x 10 to 18.
             Triangle(p, QPointF(54, 12), QPointF(54, 52), QPointF(20, 32), kInk);
             p.fillRect(QRectF(10, 12, 8, 40), kInk);
         }},
        // Shown while not recording: the record button.
        {"ic_topbar_medium_video_off.png", kSize,
         [](QPainter& p) {
             // A white disc with an ink ring and a red centre of radius 13.
             p.setPen(Line(kInk, 4));
             p.setBrush(Qt::white);
             p.drawEllipse(QPointF(32, 32), 24, 24);
             p.setPen(Qt::NoPen);
             p.setBrush(kRed);
             p.drawEllipse(QPointF(32, 32), 13, 13);
         }},
        // Shown while recording: a lit recorder that stops when pressed.
        {"ic_topbar_medium_video_on.png", kSize,
         [](QPainter& p) {
             // A red disc of radius 26 with a white 18 px square on it.
             p.setPen(Qt::NoPen);
             p.setBrush(kRed);
             p.drawEllipse(QPointF(32, 32), 26, 26);
             p.setBrush(Qt::white);
             p.drawRect(QRectF(23, 23, 18, 18));
         }},
        {"ic_cali_off.png", kSize,
         [](QPainter& p) {
             // An ink crosshair with a green play triangle in the bottom-right corner.
             Crosshair(p, kInk);
             Triangle(p, QPointF(40, 40), QPointF(40, 62), QPointF(60, 51), kGreen);
         }},
        {"ic_cali_on.png", kSize,
         [](QPainter& p) {
             // An orange crosshair with a red square in the bottom-right corner.
             Crosshair(p, kOrange);
             p.fillRect(QRectF(42, 42, 18, 18), kRed);
         }},
        {"ic_cali_load.png", kSize,
         [](QPainter& p) {
             // The arrow runs from the top edge (y 2) down to y 40, inside the folder body.
             Folder(p, kInk);
             DownArrow(p, kActive, 2, 40);
         }},
        {"ic_cali_save.png", kSize,
         [](QPainter& p) {
             // The body has one clipped corner from (48, 8) to (56, 16); the two white rectangles
             // sit on its top and bottom edges.
             p.setPen(Line(kInk, 4));
             p.setBrush(kInk.lighter(180));
             p.drawPolygon(QPolygonF() << QPointF(8, 8) << QPointF(48, 8) << QPointF(56, 16)
                                       << QPointF(56, 56) << QPointF(8, 56));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(18, 8, 24, 14));
             p.drawRect(QRectF(16, 34, 32, 22));
         }},
        {"ic_cali_read_from_lidar.png", kSize,
         [](QPainter& p) {
             // A housing outline across the top, with an arrow from y 28 down to y 62.
             p.setPen(Line(kInk, 4));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(8, 4, 48, 22), 5, 5);
             DownArrow(p, kActive, 28, 62);
         }},
        {"ic_clear_extrinsic.png", kSize,
         [](QPainter& p) {
             // A lid line, a handle on top, a body narrowing from 36 px at the top to 28 px at the
             // bottom, and two slats inside.
             p.setPen(Line(kInk, 4));
             p.setBrush(Qt::NoBrush);
             p.drawLine(QPointF(8, 14), QPointF(56, 14));
             p.drawLine(QPointF(24, 14), QPointF(26, 6));
             p.drawLine(QPointF(26, 6), QPointF(38, 6));
             p.drawLine(QPointF(38, 6), QPointF(40, 14));
             p.drawPolygon(QPolygonF() << QPointF(14, 20) << QPointF(50, 20) << QPointF(46, 58)
                                       << QPointF(18, 58));
             p.drawLine(QPointF(27, 28), QPointF(27, 50));
             p.drawLine(QPointF(37, 28), QPointF(37, 50));
         }},
        {"ic_extrinsic_back.png", kSize, [](QPainter& p) { CurvedArrow(p, true); }},
        {"ic_extrinsic_forward.png", kSize, [](QPainter& p) { CurvedArrow(p, false); }},
        {"ic_refresh_cali_device.png", kSize, Refresh},
    };
}

// One resource entry indented four spaces. The name goes in as given, which works because the
// names here hold only letters, digits, '_', '-', '@' and '.'.
QString QrcLine(const char* file)
{
    return QStringLiteral("    <file>%1</file>\n").arg(QLatin1String(file));
}

}  // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means a wrong argument count; 1 means a folder or file could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: quend-icon-painter <output folder>\n");
        return 2;
    }
    // No display is needed: every image is painted into memory.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created after QT_QPA_PLATFORM is set, because the platform plugin is chosen when the
    // application starts.
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the folder and any missing parents, and succeeds if it already exists.
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "quend-icon-painter: cannot create %s\n", argv[1]);
        return 1;
    }
    QString qrc = QStringLiteral(
        "<!DOCTYPE RCC><RCC version=\"1.0\">\n"
        "<qresource prefix=\"/Kyt View Resource\">\n");
    for (const Image& image : Images()) {
        // Each canvas starts transparent, so areas left unpainted stay see-through in the PNG.
        QImage canvas(image.size, image.size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        {
            // The painter ends with this scope, so all drawing is finished before the canvas is
            // saved.
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::Antialiasing);
            image.paint(painter);
        }
        const QString path = out.filePath(QLatin1String(image.file));
        // The first failed save exits with 1 and no resource list is written; PNGs saved before it
        // stay in the folder.
        if (!canvas.save(path, "PNG")) {
            std::fprintf(stderr, "quend-icon-painter: cannot write %s\n", qPrintable(path));
            return 1;
        }
        // An entry is added only after its PNG has been saved.
        qrc += QrcLine(image.file);
    }
    qrc += QStringLiteral("</qresource>\n</RCC>\n");
    QFile file(out.filePath(QStringLiteral("quend_icons.qrc")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "quend-icon-painter: cannot write the resource list\n");
        return 1;
    }
    // The result of the write is not checked; the program returns 0 once the file opens.
    file.write(qrc.toUtf8());
    return 0;
}
