// Draws the two example pictures: a maze as if photographed (tilted, unevenly lit, noisy, saved
// as a JPEG) and a map whose towns are food sources. Both use the cells' colours, so that every
// pixel reads as the state it is meant to be. The output depends only on this code.

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <QtMath>

#include <cstdint>
#include <vector>

namespace {

const QColor kFree(0, 0, 0);
const QColor kSource(0, 0, 204);
const QColor kRepellent(255, 0, 0);
const QColor kInitial(255, 205, 0);

// A small generator of our own, so the pictures are the same with every compiler.
class Random
{
public:
    explicit Random(std::uint32_t seed) : state(seed ? seed : 1) {}
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int below(int n) { return int(next() % std::uint32_t(n)); }
    double unit() { return next() / 4294967296.0; }

private:
    std::uint32_t state;
};

// A perfect maze of size by size rooms by a depth-first walk: open[r][c] bit 0 east, bit 1 south.
std::vector<std::vector<int>> maze(int size, Random &random)
{
    std::vector<std::vector<int>> open(size, std::vector<int>(size, 0));
    std::vector<std::vector<bool>> seen(size, std::vector<bool>(size, false));
    std::vector<std::pair<int, int>> path = {{0, 0}};
    seen[0][0] = true;
    while (!path.empty()) {
        const auto [r, c] = path.back();
        std::vector<int> ways;
        const int dr[4] = {0, 1, 0, -1};
        const int dc[4] = {1, 0, -1, 0};
        for (int d = 0; d < 4; ++d) {
            const int nr = r + dr[d], nc = c + dc[d];
            if (nr >= 0 && nc >= 0 && nr < size && nc < size && !seen[nr][nc])
                ways.push_back(d);
        }
        if (ways.empty()) {
            path.pop_back();
            continue;
        }
        const int d = ways[std::size_t(random.below(int(ways.size())))];
        const int nr = r + dr[d], nc = c + dc[d];
        if (d == 0)
            open[r][c] |= 1;
        else if (d == 1)
            open[r][c] |= 2;
        else if (d == 2)
            open[nr][nc] |= 1;
        else
            open[nr][nc] |= 2;
        seen[nr][nc] = true;
        path.push_back({nr, nc});
    }
    return open;
}

QImage photographedMaze()
{
    const int rooms = 14;
    const int room = 40; // pixels per room: a 16-pixel wall and a 24-pixel corridor
    const int wall = 16;
    const int side = rooms * room + wall;
    Random random(2026);
    const auto open = maze(rooms, random);

    QImage plan(side, side, QImage::Format_RGB32);
    plan.fill(kRepellent);
    {
        QPainter p(&plan);
        for (int r = 0; r < rooms; ++r) {
            for (int c = 0; c < rooms; ++c) {
                const int x = wall + c * room, y = wall + r * room;
                p.fillRect(x, y, room - wall, room - wall, kFree);
                if (open[r][c] & 1)
                    p.fillRect(x + room - wall, y, wall, room - wall, kFree);
                if (open[r][c] & 2)
                    p.fillRect(x, y + room - wall, room - wall, wall, kFree);
            }
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kInitial);
        p.drawEllipse(QPointF(wall + 12, wall + 12), 7, 7);
        p.setBrush(kSource);
        p.drawRect(QRectF(side - room + 4, side - room + 4, 16, 16));
    }

    // The photograph: the sheet a little tilted and off centre on a dark table, lit from one
    // corner, with sensor noise.
    const int shot = 640;
    QImage photo(shot, shot, QImage::Format_RGB32);
    photo.fill(QColor(20, 10, 10));
    {
        QPainter p(&photo);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(shot / 2.0 + 3, shot / 2.0 - 2);
        p.rotate(2.0);
        p.scale(0.97, 0.96);
        p.translate(-side / 2.0, -side / 2.0);
        p.drawImage(0, 0, plan);
    }
    for (int y = 0; y < shot; ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < shot; ++x) {
            const double light = 1.0 - 0.28 * std::hypot(x - 80.0, y - 60.0) / (shot * 1.3);
            auto shade = [&](int v) { return qBound(0, int(v * light + random.below(41) - 20 + 6), 255); };
            line[x] = qRgb(shade(qRed(line[x])), shade(qGreen(line[x])), shade(qBlue(line[x])));
        }
    }
    return photo;
}

QImage mapWithSources()
{
    const int side = 300;
    QImage map(side, side, QImage::Format_RGB32);
    map.fill(kRepellent); // the sea
    QPainter p(&map);
    p.setPen(Qt::NoPen);
    // The land: a wobbly outline round the middle.
    QPainterPath land;
    for (int k = 0; k <= 360; k += 3) {
        const double a = qDegreesToRadians(double(k));
        const double r = 118 + 14 * std::sin(3 * a) + 9 * std::cos(5 * a + 1) + 5 * std::sin(11 * a);
        const QPointF at(150 + r * std::cos(a), 150 + 0.85 * r * std::sin(a));
        if (k == 0)
            land.moveTo(at);
        else
            land.lineTo(at);
    }
    p.setBrush(kFree);
    p.drawPath(land);
    // A lake and a mountain ridge the network has to go round.
    p.setBrush(kRepellent);
    p.drawEllipse(QPointF(105, 170), 26, 16);
    p.drawRect(QRectF(170, 95, 12, 80));
    // Towns: the capital is the initial point, the others are food sources.
    p.setBrush(kSource);
    const QPointF towns[] = {{60, 120}, {95, 225}, {160, 226}, {235, 205}, {250, 120}, {205, 65}, {120, 70}};
    for (const QPointF &t : towns)
        p.drawRect(QRectF(t - QPointF(3, 3), QSizeF(6, 6)));
    p.setBrush(kInitial);
    p.drawRect(QRectF(140, 140, 6, 6));
    return map;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        err << "usage: veltrane-draw-arenas DIRECTORY\n";
        return 2;
    }
    const QDir dir(args.at(1));
    if (!QDir().mkpath(dir.path())) {
        err << "cannot create " << dir.path() << "\n";
        return 1;
    }
    if (!photographedMaze().save(dir.filePath("maze-photo.jpg"), "jpeg", 80) ||
        !mapWithSources().save(dir.filePath("map-sources.png"), "png")) {
        err << "cannot write the pictures into " << dir.path() << "\n";
        return 1;
    }
    return 0;
}
