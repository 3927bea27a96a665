// Draws the picture files the application loads from its working directory: the button
// icons, the two logos of the about dialog, the background picture (a network grown by
// the automaton itself) and the application icon. The output depends only on the code
// and on the fonts installed (DejaVu Sans / DejaVu Serif), never on the time.

#include "automaton.h"
#include "lattice.h"
#include "states.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

constexpr int kIcon = 128;

// Flat palette: every shape has a fill and a darker edge, so it reads both on the
// bright and on the dark parts of the yellow button gradient.
const QColor kInk(0x1f, 0x2a, 0x33);
const QColor kGreen(0x43, 0xa0, 0x47), kGreenDark(0x1b, 0x5e, 0x20);
const QColor kRed(0xe5, 0x39, 0x35), kRedDark(0x8e, 0x1b, 0x1b);
const QColor kBlue(0x1e, 0x88, 0xe5), kBlueDark(0x0d, 0x3c, 0x7a);
const QColor kSky(0x64, 0xb5, 0xf6);
const QColor kIndigo(0x39, 0x49, 0xab), kIndigoDark(0x1a, 0x23, 0x7e);
const QColor kPaper(0xfa, 0xfa, 0xfa);
const QColor kSlate(0x78, 0x90, 0x9c), kSlateDark(0x37, 0x47, 0x4f);
const QColor kGold(0xe0, 0xb8, 0x4a), kNavy(0x14, 0x21, 0x3d), kTeal(0x00, 0x69, 0x5c);

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void prepare(QPainter &p)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
}

QPen roundPen(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Fills path with rounded corners (radius about round / 2) inside an edge of edgeWidth.
void roundedShape(QPainter &p, const QPainterPath &path, const QColor &fill, const QColor &edge,
                  qreal round, qreal edgeWidth)
{
    p.setPen(roundPen(edge, round + 2 * edgeWidth));
    p.setBrush(edge);
    p.drawPath(path);
    p.setPen(round > 0 ? roundPen(fill, round) : Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path);
}

QPainterPath polygonPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QVector<QPointF>(points)));
    path.closeSubpath();
    return path;
}

QFont font(const QString &family, qreal pixelSize, int weight = QFont::Bold)
{
    QFont f(family);
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// ---------------------------------------------------------------- icons

QImage drawPlay()
{
    QImage image = canvas(kIcon, kIcon);
    QPainter p(&image);
    prepare(p);
    roundedShape(p, polygonPath({{42, 30}, {42, 98}, {100, 64}}), kGreen, kGreenDark, 16, 6);
    return image;
}

QImage drawStop()
{
    QImage image = canvas(kIcon, kIcon);
    QPainter p(&image);
    prepare(p);
    QPainterPath square;
    square.addRect(38, 38, 52, 52);
    roundedShape(p, square, kRed, kRedDark, 20, 6);
    return image;
}

QImage drawOpen()
{
    QImage image = canvas(kIcon, kIcon);
    QPainter p(&image);
    prepare(p);
    const QPainterPath back = polygonPath({{18, 24}, {50, 24}, {60, 34}, {104, 34}, {104, 100}, {18, 100}});
    roundedShape(p, back, QColor(0x15, 0x65, 0xc0), kBlueDark, 10, 5);
    // Paper sticking out of the folder.
    p.setPen(QPen(kSlateDark, 4));
    p.setBrush(kPaper);
    p.drawRect(QRectF(30, 42, 64, 40));
    const QPainterPath flap = polygonPath({{36, 56}, {116, 56}, {100, 102}, {14, 102}});
    roundedShape(p, flap, kSky, kBlueDark, 8, 5);
    return image;
}

QImage drawSave()
{
    QImage image = canvas(kIcon, kIcon);
    QPainter p(&image);
    prepare(p);
    const QPainterPath body = polygonPath({{22, 22}, {92, 22}, {106, 36}, {106, 106}, {22, 106}});
    roundedShape(p, body, kIndigo, kIndigoDark, 10, 5);
    // Metal shutter with its slot.
    p.setPen(QPen(kIndigoDark, 4));
    p.setBrush(QColor(0xcf, 0xd8, 0xdc));
    p.drawRoundedRect(QRectF(40, 22, 46, 30), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kIndigoDark);
    p.drawRect(QRectF(70, 28, 9, 18));
    // Label with two lines of writing.
    p.setPen(QPen(kIndigoDark, 4));
    p.setBrush(kPaper);
    p.drawRoundedRect(QRectF(34, 64, 60, 42), 4, 4);
    p.setPen(roundPen(QColor(0x9f, 0xa8, 0xda), 5));
    p.drawLine(QPointF(44, 78), QPointF(84, 78));
    p.drawLine(QPointF(44, 92), QPointF(76, 92));
    return image;
}

QImage drawOk()
{
    QImage image = canvas(kIcon, kIcon);
    QPainter p(&image);
    prepare(p);
    p.setPen(QPen(kGreenDark, 6));
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(64, 64), 52, 52);
    p.setPen(roundPen(Qt::white, 15));
    p.setBrush(Qt::NoBrush);
    QPainterPath check;
    check.moveTo(38, 66);
    check.lineTo(57, 85);
    check.lineTo(92, 46);
    p.drawPath(check);
    return image;
}

// A magnifier with a plus (zoom in) or a minus (zoom out) on its glass.
QImage drawMagnifier(bool plus)
{
    QImage image = canvas(kIcon, kIcon);
    QPainter p(&image);
    prepare(p);
    const QPointF centre(54, 54);
    // A light halo keeps the dark outline visible on the darker button tones.
    p.setPen(roundPen(QColor(255, 255, 255, 150), 30));
    p.drawLine(QPointF(84, 84), QPointF(110, 110));
    p.setBrush(QColor(255, 255, 255, 150));
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, 48, 48);

    p.setPen(roundPen(kInk, 20));
    p.drawLine(QPointF(86, 86), QPointF(108, 108));
    p.setPen(QPen(kInk, 10));
    p.setBrush(QColor(0xe3, 0xf2, 0xfd));
    p.drawEllipse(centre, 38, 38);

    p.setPen(roundPen(plus ? kGreenDark : kRedDark, 10));
    p.drawLine(centre + QPointF(-18, 0), centre + QPointF(18, 0));
    if (plus)
        p.drawLine(centre + QPointF(0, -18), centre + QPointF(0, 18));
    return image;
}

// A toggle switch: grey with the knob on the left (off), green with the knob on the right (on).
QImage drawSwitch(bool on)
{
    QImage image = canvas(kIcon, kIcon);
    QPainter p(&image);
    prepare(p);
    const QRectF track(8, 36, 112, 56);
    const QColor edge = on ? kGreenDark : kSlateDark;
    p.setPen(QPen(edge, 5));
    p.setBrush(on ? kGreen : kSlate);
    p.drawRoundedRect(track, 28, 28);

    // The mark on the free side: a bar for on, a ring for off.
    p.setPen(roundPen(Qt::white, 7));
    p.setBrush(Qt::NoBrush);
    if (on)
        p.drawLine(QPointF(38, 52), QPointF(38, 76));
    else
        p.drawEllipse(QPointF(90, 64), 11, 11);

    p.setPen(QPen(edge, 4));
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(on ? 92 : 36, 64), 22, 22);
    return image;
}

// The about button shows a wide, short icon: its content stays in the middle band.
QImage drawAbout()
{
    QImage image = canvas(kIcon, kIcon);
    QPainter p(&image);
    prepare(p);
    const QRectF pill(4, 47, 120, 34);
    p.setPen(QPen(kBlueDark, 4));
    p.setBrush(kBlue);
    p.drawRoundedRect(pill, 17, 17);

    const QPointF badge(22, 64);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(badge, 12, 12);
    p.setBrush(kBlue);
    p.drawEllipse(badge + QPointF(0, -6), 2.6, 2.6);
    p.drawRoundedRect(QRectF(badge.x() - 2.4, badge.y() - 1.5, 4.8, 10.5), 1.5, 1.5);

    p.setPen(Qt::white);
    p.setFont(font(QStringLiteral("DejaVu Sans"), 21));
    p.drawText(QRectF(38, 47, 84, 34), Qt::AlignCenter, QStringLiteral("About"));
    return image;
}

QImage drawClock()
{
    QImage image = canvas(kIcon, kIcon);
    QPainter p(&image);
    prepare(p);
    const QPointF c(64, 64);
    p.setPen(QPen(kSlateDark, 10));
    p.setBrush(kPaper);
    p.drawEllipse(c, 56, 56);
    for (int h = 0; h < 12; ++h) {
        const qreal a = qDegreesToRadians(h * 30.0);
        const QPointF dir(std::sin(a), -std::cos(a));
        const bool major = h % 3 == 0;
        p.setPen(roundPen(kSlateDark, major ? 8 : 4));
        p.drawLine(c + dir * (major ? 34 : 38), c + dir * 43);
    }
    // Ten past ten.
    auto hand = [&](qreal degrees, qreal length, qreal width, const QColor &color) {
        const qreal a = qDegreesToRadians(degrees);
        p.setPen(roundPen(color, width));
        p.drawLine(c, c + QPointF(std::sin(a), -std::cos(a)) * length);
    };
    hand(305, 26, 10, kInk);
    hand(60, 36, 7, kInk);
    hand(180, 38, 3, kRed);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(c, 6, 6);
    return image;
}

QImage drawBluetooth()
{
    QImage image = canvas(kIcon, kIcon);
    QPainter p(&image);
    prepare(p);
    p.setPen(QPen(kBlueDark, 5));
    p.setBrush(QColor(0x15, 0x65, 0xc0));
    p.drawRoundedRect(QRectF(22, 6, 84, 116), 42, 42);
    // The bind rune of Hagall and Bjarkan.
    QPainterPath rune;
    rune.moveTo(42, 44);
    rune.lineTo(84, 84);
    rune.lineTo(64, 104);
    rune.lineTo(64, 24);
    rune.lineTo(84, 44);
    rune.lineTo(42, 84);
    p.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rune);
    return image;
}

// ---------------------------------------------------------------- logos

// Writes text along a circle of the given radius around centre, centred on the angle
// (degrees, 0 east, 90 south); letters stand upright at that angle, their tops outward
// on the upper half and inward on the lower half.
void textOnCircle(QPainter &p, const QString &text, const QPointF &centre, qreal radius, qreal angle,
                  qreal spacing)
{
    const QFontMetricsF metrics(p.font());
    const bool lower = angle > 0 && angle < 180;
    std::vector<qreal> advances;
    qreal total = 0;
    for (const QChar ch : text) {
        advances.push_back(metrics.horizontalAdvance(ch) + spacing);
        total += advances.back();
    }
    total -= spacing;
    const qreal baseline = lower ? radius + metrics.capHeight() / 2 : radius - metrics.capHeight() / 2;
    qreal along = -total / 2;
    for (int k = 0; k < text.size(); ++k) {
        const qreal middle = along + (advances[std::size_t(k)] - spacing) / 2;
        const qreal a = qDegreesToRadians(angle) + (lower ? -middle : middle) / baseline;
        p.save();
        p.translate(centre + QPointF(std::cos(a), std::sin(a)) * baseline);
        p.rotate(qRadiansToDegrees(a) + (lower ? -90 : 90));
        p.drawText(QPointF(-(advances[std::size_t(k)] - spacing) / 2, 0), QString(text[k]));
        p.restore();
        along += advances[std::size_t(k)];
    }
}

void drawStar(QPainter &p, const QPointF &centre, qreal outer, const QColor &color)
{
    QPolygonF star;
    for (int k = 0; k < 10; ++k) {
        const qreal r = k % 2 ? outer * 0.42 : outer;
        const qreal a = qDegreesToRadians(-90 + k * 36.0);
        star << centre + QPointF(std::cos(a), std::sin(a)) * r;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(star);
}

// The institute's seal, in the proportions of its label in the about dialog.
QImage drawDulmarLogo()
{
    QImage image = canvas(524, 484);
    QPainter p(&image);
    prepare(p);
    const QPointF c(262, 242);

    p.setPen(QPen(kGold, 10));
    p.setBrush(kNavy);
    p.drawEllipse(c, 232, 232);
    p.setPen(QPen(kGold, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 218, 218);
    p.setPen(QPen(kGold, 5));
    p.setBrush(QColor(0x1d, 0x30, 0x57));
    p.drawEllipse(c, 150, 150);

    p.setPen(kGold);
    p.setFont(font(QStringLiteral("DejaVu Serif"), 36));
    textOnCircle(p, QStringLiteral("DULMAR INSTITUTE"), c, 184, -90, 3);
    p.setFont(font(QStringLiteral("DejaVu Serif"), 30));
    textOnCircle(p, QStringLiteral("NATURA \u00b7 COMPUTATIO"), c, 184, 90, 3);
    drawStar(p, c + QPointF(-184, 0), 14, kGold);
    drawStar(p, c + QPointF(184, 0), 14, kGold);

    // A small transport network: a hub joined to six nodes and the nodes to each other.
    std::vector<QPointF> nodes;
    for (int k = 0; k < 6; ++k) {
        const qreal a = qDegreesToRadians(-90 + k * 60.0 + (k % 2 ? 8.0 : -6.0));
        nodes.push_back(c + QPointF(std::cos(a), std::sin(a)) * (k % 2 ? 92.0 : 104.0));
    }
    p.setBrush(Qt::NoBrush);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const QPointF &a = nodes[k];
        const QPointF &b = nodes[(k + 1) % nodes.size()];
        QPainterPath arc;
        arc.moveTo(a);
        arc.quadTo((a + b) / 2 + ((a + b) / 2 - c) * 0.12, b);
        p.setPen(roundPen(QColor(0xe0, 0xb8, 0x4a, 150), 5));
        p.drawPath(arc);
        QPainterPath spoke;
        spoke.moveTo(c);
        spoke.quadTo((c + a) / 2 + QPointF((a - c).y(), -(a - c).x()) * 0.12, a);
        p.setPen(roundPen(kGold, k % 2 ? 7 : 11));
        p.drawPath(spoke);
    }
    p.setPen(QPen(kNavy, 4));
    p.setBrush(kGold);
    for (std::size_t k = 0; k < nodes.size(); ++k)
        p.drawEllipse(nodes[k], k % 2 ? 11 : 15, k % 2 ? 11 : 15);
    p.drawEllipse(c, 24, 24);
    return image;
}

// The school's shield; square, since it is the application's window icon as well.
QImage drawOrvaneLogo()
{
    QImage image = canvas(512, 512);
    QPainter p(&image);
    prepare(p);

    QPainterPath shield;
    shield.moveTo(256, 24);
    shield.cubicTo(330, 60, 400, 64, 456, 56);
    shield.lineTo(456, 250);
    shield.cubicTo(456, 370, 360, 440, 256, 492);
    shield.cubicTo(152, 440, 56, 370, 56, 250);
    shield.lineTo(56, 56);
    shield.cubicTo(112, 64, 182, 60, 256, 24);
    shield.closeSubpath();
    p.setPen(QPen(kGold, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kTeal);
    p.drawPath(shield);
    p.save();
    p.translate(256, 262);
    p.scale(0.9, 0.9);
    p.translate(-256, -262);
    p.setPen(QPen(QColor(255, 255, 255, 90), 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shield);
    p.restore();

    // Name band.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x00, 0x4d, 0x40));
    p.drawRect(QRectF(64, 110, 384, 84));
    p.setPen(kGold);
    p.setFont(font(QStringLiteral("DejaVu Serif"), 64));
    p.drawText(QRectF(64, 110, 384, 84), Qt::AlignCenter, QStringLiteral("ORVANE"));

    // A seedling growing out of an open book.
    const QColor leaf(0xa5, 0xd6, 0xa7), leafDark(0x2e, 0x7d, 0x32);
    p.setPen(roundPen(leafDark, 9));
    p.setBrush(Qt::NoBrush);
    QPainterPath stem;
    stem.moveTo(256, 330);
    stem.cubicTo(256, 290, 252, 262, 256, 230);
    p.drawPath(stem);
    auto drawLeaf = [&](const QPointF &base, const QPointF &tip, qreal bulge) {
        const QPointF d = tip - base;
        const QPointF n(-d.y(), d.x());
        QPainterPath path;
        path.moveTo(base);
        path.quadTo(base + d / 2 + n * bulge, tip);
        path.quadTo(base + d / 2 - n * bulge, base);
        p.setPen(QPen(leafDark, 5));
        p.setBrush(leaf);
        p.drawPath(path);
    };
    drawLeaf(QPointF(256, 262), QPointF(196, 222), 0.35);
    drawLeaf(QPointF(256, 246), QPointF(320, 204), 0.35);

    p.setPen(QPen(QColor(0x00, 0x4d, 0x40), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kPaper);
    for (const int side : {-1, 1}) {
        QPainterPath page;
        page.moveTo(256, 330);
        page.cubicTo(256 + side * 50, 304, 256 + side * 100, 304, 256 + side * 142, 318);
        page.lineTo(256 + side * 142, 404);
        page.cubicTo(256 + side * 100, 390, 256 + side * 50, 390, 256, 416);
        page.closeSubpath();
        p.drawPath(page);
        p.save();
        p.setPen(roundPen(QColor(0x80, 0xcb, 0xc4), 4));
        for (int line = 0; line < 3; ++line) {
            const qreal y = 336 + line * 18;
            p.drawLine(QPointF(256 + side * 30, y + 4), QPointF(256 + side * 118, y - 2));
        }
        p.restore();
    }
    return image;
}

// ---------------------------------------------------------------- grown network

// A network grown by the automaton, seen as a set of cells with a parent each.
struct Network
{
    int rows = 0, columns = 0;
    std::vector<int> state;     // per cell, row-major
    std::vector<int> parent;    // index of the cell its orientation points at, or -1
    std::vector<double> weight; // cells draining through the cell, itself included
};

// The first `rows` rows of the automaton's lattice as a network.
Network capture(const veltrane::Automaton &automaton, int rows)
{
    const veltrane::Lattice &lattice = automaton.lattice;
    const int n = lattice.dimension();
    Network net;
    net.rows = rows;
    net.columns = n;
    const std::size_t cells = std::size_t(rows) * std::size_t(n);
    net.state.assign(cells, veltrane::Q0);
    net.parent.assign(cells, -1);
    net.weight.assign(cells, 0);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < n; ++j) {
            const std::size_t k = std::size_t(i) * std::size_t(n) + std::size_t(j);
            const int s = lattice.state(i, j);
            net.state[k] = s;
            const int d = lattice.orientation(i, j);
            const int pi = i + veltrane::rowStep(d), pj = j + veltrane::columnStep(d);
            const bool tube = s == veltrane::Q5 || s == veltrane::Q8 || s == veltrane::Q4;
            if (tube && veltrane::isDirection(d) && pi >= 0 && pj >= 0 && pi < rows && pj < n)
                net.parent[k] = pi * n + pj;
        }
    }
    // Every cell adds itself to the weight of its ancestors; the walk is bounded so a
    // loop of orientations cannot hang it.
    for (std::size_t k = 0; k < cells; ++k) {
        if (!veltrane::isNetworkState(net.state[k]) && net.state[k] != veltrane::Q4)
            continue;
        int at = int(k);
        for (int hops = 0; at >= 0 && hops < rows * n; ++hops) {
            net.weight[std::size_t(at)] += 1;
            at = net.parent[std::size_t(at)];
        }
    }
    return net;
}

// Grows a network from one initial point toward a few sources on an n-by-n lattice
// whose rows from `rows` down are walled off with repellent; captures it after each
// of the given numbers of generations (ascending).
std::vector<Network> grow(int n, int rows, int row0, int column0, const std::vector<std::pair<int, int>> &sources,
                          const std::vector<int> &snapshots, std::uint32_t seed)
{
    veltrane::Automaton automaton;
    automaton.rebuild(n);
    automaton.random.setSeed(seed);
    for (int i = rows - 1; i < n; ++i)
        for (int j = 0; j < n; ++j)
            automaton.lattice.setState(i, j, veltrane::Q2);
    automaton.lattice.setState(row0, column0, veltrane::Q3);
    for (const auto &s : sources)
        automaton.lattice.setState(s.first, s.second, veltrane::Q1);
    std::vector<Network> captured;
    for (const int generations : snapshots) {
        while (automaton.generation < generations)
            automaton.step(0);
        captured.push_back(capture(automaton, rows));
    }
    return captured;
}

// A fixed jitter per cell, so the tubes do not follow the grid exactly.
QPointF jitter(int k, qreal amount)
{
    std::uint32_t h = std::uint32_t(k) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    const qreal x = (h & 0xffff) / 65535.0 - 0.5;
    const qreal y = ((h >> 16) & 0xffff) / 65535.0 - 0.5;
    return QPointF(x, y) * amount;
}

// Three box blurs in each direction: close to a Gaussian of the given radius.
void blur(QImage &image, int radius)
{
    if (radius < 1)
        return;
    const int w = image.width(), h = image.height();
    std::vector<std::uint32_t> line(std::size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int length = horizontal ? w : h;
        const int count = horizontal ? h : w;
        for (int c = 0; c < count; ++c) {
            auto pixel = [&](int k) -> QRgb & {
                return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(c))[k]
                                  : reinterpret_cast<QRgb *>(image.scanLine(k))[c];
            };
            for (int k = 0; k < length; ++k)
                line[std::size_t(k)] = pixel(k);
            int sum[4] = {0, 0, 0, 0};
            auto add = [&](int k, int sign) {
                const QRgb v = line[std::size_t(std::clamp(k, 0, length - 1))];
                sum[0] += sign * qAlpha(v);
                sum[1] += sign * qRed(v);
                sum[2] += sign * qGreen(v);
                sum[3] += sign * qBlue(v);
            };
            for (int k = -radius; k <= radius; ++k)
                add(k, 1);
            const int span = 2 * radius + 1;
            for (int k = 0; k < length; ++k) {
                pixel(k) = qRgba(sum[1] / span, sum[2] / span, sum[3] / span, sum[0] / span);
                add(k + radius + 1, 1);
                add(k - radius, -1);
            }
        }
    };
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

// How a network is painted: cell (i, j) lies at origin + (j, i) * cell.
struct Look
{
    QPointF origin;
    qreal cell = 1;
    qreal widthScale = 1; // tube width relative to the cell
    qreal glow = 0.4;     // strength of the halo
    qreal tubes = 0.72;   // strength of the tubes
    qreal opacity = 1;    // of the tubes
    bool nodes = true;    // draw the initial point and the sources
};

// Paints the network as glowing tubes onto the image behind out.
void paintNetwork(QPainter &out, const Network &net, const Look &look)
{
    const QSize size(out.device()->width(), out.device()->height());
    const qreal cell = look.cell;
    const int cells = int(net.state.size());
    std::vector<char> feeds(net.state.size(), 0);
    for (const int up : net.parent)
        if (up >= 0)
            feeds[std::size_t(up)] = 1;
    // Cell centres, slightly jittered, then relaxed along the tubes (every inner tube
    // cell moves toward its parent and its children) so the network loses the grid's stairs.
    std::vector<QPointF> position(net.state.size());
    for (int k = 0; k < cells; ++k)
        position[std::size_t(k)] = look.origin + QPointF(k % net.columns + 0.5, k / net.columns + 0.5) * cell
                                   + jitter(k, cell * 0.3);
    std::vector<QPointF> childSum(net.state.size());
    std::vector<int> childCount(net.state.size());
    for (int round = 0; round < 8; ++round) {
        std::fill(childSum.begin(), childSum.end(), QPointF());
        std::fill(childCount.begin(), childCount.end(), 0);
        for (int k = 0; k < cells; ++k) {
            const int up = net.parent[std::size_t(k)];
            if (up >= 0) {
                childSum[std::size_t(up)] += position[std::size_t(k)];
                ++childCount[std::size_t(up)];
            }
        }
        std::vector<QPointF> relaxed = position;
        for (int k = 0; k < cells; ++k) {
            const std::size_t u = std::size_t(k);
            const int up = net.parent[u];
            if (up < 0 || childCount[u] == 0)
                continue;
            relaxed[u] = position[u] * 0.4 + position[std::size_t(up)] * 0.3 + childSum[u] / childCount[u] * 0.3;
        }
        position.swap(relaxed);
    }
    auto centre = [&](int k) { return position[std::size_t(k)]; };
    auto tubeWidth = [&](int k) {
        return cell * look.widthScale * (0.2 + 0.11 * std::log2(1 + net.weight[std::size_t(k)]));
    };
    // One smooth piece per tube cell: from the middle of its tube to the middle of its
    // parent's, bent through the parent's centre.
    auto pieces = [&](QPainter &p, const std::function<QPen(int)> &pen) {
        p.setBrush(Qt::NoBrush);
        for (int k = 0; k < cells; ++k) {
            const int s = net.state[std::size_t(k)];
            const int up = net.parent[std::size_t(k)];
            if ((s != veltrane::Q5 && s != veltrane::Q8) || up < 0)
                continue;
            const QPointF a = centre(k), b = centre(up);
            QPainterPath path;
            // A tube that feeds nothing starts at its own cell.
            path.moveTo(feeds[std::size_t(k)] ? (a + b) / 2 : a);
            if (!feeds[std::size_t(k)])
                path.lineTo((a + b) / 2);
            const int upup = net.parent[std::size_t(up)];
            if (upup >= 0)
                path.quadTo(b, (b + centre(upup)) / 2);
            else
                path.lineTo(b);
            p.setPen(pen(k));
            p.drawPath(path);
        }
    };
    auto layer = [&] {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    };

    QImage glowLayer = layer();
    {
        QPainter p(&glowLayer);
        prepare(p);
        pieces(p, [&](int k) { return roundPen(QColor(255, 170, 40, 150), tubeWidth(k) * 3.2 + cell); });
        // The front of the expansion, gel still in evaluation, as a faint haze.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 190, 80, 40));
        for (int k = 0; k < cells; ++k)
            if (net.state[std::size_t(k)] == veltrane::Q4)
                p.drawEllipse(centre(k), cell * 0.6, cell * 0.6);
    }
    blur(glowLayer, std::max(1, qRound(cell * 1.4)));
    out.save();
    out.setCompositionMode(QPainter::CompositionMode_Plus);
    out.setOpacity(look.glow * look.opacity);
    out.drawImage(0, 0, glowLayer);
    out.restore();

    // Opaque strokes in a layer of their own, so overlapping pieces do not add up.
    QImage tubes = layer();
    {
        QPainter p(&tubes);
        prepare(p);
        pieces(p, [&](int k) { return roundPen(QColor(230, 160, 50), tubeWidth(k)); });
        pieces(p, [&](int k) { return roundPen(QColor(248, 206, 120), std::max(0.6, tubeWidth(k) * 0.35)); });
    }
    out.save();
    out.setOpacity(look.tubes * look.opacity);
    out.drawImage(0, 0, tubes);
    out.restore();
    if (!look.nodes)
        return;

    // Initial point and reached sources glow warm, sources not yet reached cool.
    out.save();
    prepare(out);
    for (int k = 0; k < cells; ++k) {
        const int s = net.state[std::size_t(k)];
        if (s != veltrane::Q3 && s != veltrane::Q6 && s != veltrane::Q1)
            continue;
        const QPointF c = centre(k);
        const qreal r = cell * (s == veltrane::Q3 ? 3.2 : 2.4);
        QRadialGradient halo(c, r * 2.6);
        const QColor core = s == veltrane::Q1 ? QColor(120, 200, 255) : QColor(255, 230, 150);
        halo.setColorAt(0, QColor(core.red(), core.green(), core.blue(), 170));
        halo.setColorAt(0.35, QColor(core.red(), core.green(), core.blue(), 60));
        halo.setColorAt(1, QColor(core.red(), core.green(), core.blue(), 0));
        out.setPen(Qt::NoPen);
        out.setBrush(halo);
        out.drawEllipse(c, r * 2.6, r * 2.6);
        out.setBrush(QColor(255, 244, 214));
        out.drawEllipse(c, r * 0.5, r * 0.5);
    }
    out.restore();
}

void darkBackground(QPainter &p, const QRectF &area)
{
    QLinearGradient base(area.topLeft(), area.bottomRight());
    base.setColorAt(0, QColor(0x0b, 0x10, 0x16));
    base.setColorAt(1, QColor(0x04, 0x06, 0x09));
    p.fillRect(area, base);
}

QImage drawBackground()
{
    const QSize size(1352, 734);
    const int n = 240, rows = 131;
    const std::vector<std::pair<int, int>> sources = {
        {14, 22},  {40, 10},  {108, 16}, {84, 44},  {20, 70},  {118, 78}, {8, 100},  {46, 112},
        {98, 140}, {28, 170}, {50, 196}, {122, 205}, {16, 226}, {58, 228}, {100, 232}};
    // The exploring plasmodium, faint, under the network it has settled on.
    const std::vector<Network> stages = grow(n, rows, 77, 178, sources, {220, 1000}, 1352u);

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    prepare(p);
    darkBackground(p, QRectF(QPointF(0, 0), size));
    Look look;
    look.cell = size.width() / qreal(n);
    look.origin = QPointF(0, (size.height() - rows * look.cell) / 2);
    // Dim enough for white text on top.
    look.glow = 0.32;
    look.tubes = 0.6;
    look.opacity = 0.28;
    look.nodes = false;
    paintNetwork(p, stages[0], look);
    look.opacity = 1;
    look.nodes = true;
    paintNetwork(p, stages[1], look);

    // A vignette darkens the edges.
    QRadialGradient vignette(QPointF(size.width() / 2.0, size.height() / 2.0), size.width() * 0.62);
    vignette.setColorAt(0.55, QColor(0, 0, 0, 0));
    vignette.setColorAt(1, QColor(0, 0, 0, 150));
    p.fillRect(QRectF(QPointF(0, 0), size), vignette);
    p.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage drawApplicationIcon()
{
    const int side = 256;
    QImage image = canvas(side, side);
    QPainter p(&image);
    prepare(p);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(8, 8, side - 16, side - 16), 52, 52);
    p.setClipPath(tile);
    darkBackground(p, QRectF(0, 0, side, side));

    const int n = 52;
    const std::vector<std::pair<int, int>> sources = {{8, 10}, {6, 34}, {20, 46}, {44, 42}, {45, 14}, {28, 6}};
    const std::vector<Network> stages = grow(n, n, 27, 25, sources, {40, 400}, 7u);
    Look look;
    look.cell = (side - 16) / qreal(n);
    look.origin = QPointF(8, 8);
    look.widthScale = 1.5;
    look.glow = 0.8;
    look.opacity = 0.35;
    look.nodes = false;
    paintNetwork(p, stages[0], look);
    look.opacity = 1;
    look.nodes = true;
    paintNetwork(p, stages[1], look);
    p.setClipping(false);
    p.setPen(QPen(QColor(255, 196, 64, 120), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tile);
    return image;
}

struct Picture
{
    const char *file;
    std::function<QImage()> draw;
};

} // namespace

int main(int argc, char *argv[])
{
    // Drawing needs fonts but no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltrane-draw-pictures"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Draws the icons, logos and background pictures of Veltrane into a directory."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("directory"), QStringLiteral("Where to write the pictures."));
    parser.process(app);
    QTextStream err(stderr);
    if (parser.positionalArguments().size() != 1) {
        err << "usage: veltrane-draw-pictures DIRECTORY\n";
        return 2;
    }
    const QDir dir(parser.positionalArguments().constFirst());
    if (!QDir().mkpath(dir.path())) {
        err << "cannot create " << dir.path() << "\n";
        return 1;
    }

    const std::vector<Picture> pictures = {
        {"play.png", drawPlay},
        {"stop.png", drawStop},
        {"open.png", drawOpen},
        {"save.png", drawSave},
        {"ok.png", drawOk},
        {"up.png", [] { return drawMagnifier(true); }},
        {"down.png", [] { return drawMagnifier(false); }},
        {"off.png", [] { return drawSwitch(false); }},
        {"on.png", [] { return drawSwitch(true); }},
        {"about.png", drawAbout},
        {"clock.png", drawClock},
        {"blue.png", drawBluetooth},
        {"logoorvane.png", drawOrvaneLogo},
        {"logodulmar.png", drawDulmarLogo},
        {"phy.jpg", drawBackground},
        {"veltrane.png", drawApplicationIcon},
    };
    int failures = 0;
    for (const Picture &picture : pictures) {
        const QString path = dir.filePath(QLatin1String(picture.file));
        const QImage image = picture.draw();
        const int quality = path.endsWith(QLatin1String(".jpg")) ? 90 : -1;
        if (!image.save(path, nullptr, quality)) {
            err << "cannot write " << path << "\n";
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
