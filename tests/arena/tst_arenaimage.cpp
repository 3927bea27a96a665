#include "arenaimage.h"
#include "imageimportdialog.h"
#include "latticefile.h"
#include "testfiles.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using veltrane::ArenaImage;
using veltrane::LatticeFile;
using veltrane::LatticeStates;

namespace {

// A lattice of n holding every state 0..8 in a pattern with no symmetry.
LatticeStates patterned(int n)
{
    LatticeStates l;
    l.dimension = n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            l.states.push_back(std::uint8_t((i * 7 + j * j + i * j) % 9));
    return l;
}

// The lattice drawn with block × block pixels per cell in the cells' colours.
QImage drawn(const LatticeStates &l, int block)
{
    return ArenaImage::picture(l).scaled(l.dimension * block, l.dimension * block, Qt::IgnoreAspectRatio,
                                         Qt::FastTransformation);
}

// A GIF of image (at most 16 colours). Qt reads GIF but cannot write it: the codes are written
// 5 bits wide, with a clear code often enough that the width never grows.
QByteArray gifOf(const QImage &image)
{
    QVector<QRgb> palette;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!palette.contains(image.pixel(x, y) | 0xff000000u))
                palette << (image.pixel(x, y) | 0xff000000u);
    Q_ASSERT(palette.size() <= 16);
    palette.resize(16);
    auto le16 = [](QByteArray &b, int v) {
        b.append(char(v & 0xff));
        b.append(char((v >> 8) & 0xff));
    };
    QByteArray gif("GIF89a");
    le16(gif, image.width());
    le16(gif, image.height());
    gif.append(char(0xf3)); // global colour table of 16 entries
    gif.append('\0');
    gif.append('\0');
    for (const QRgb c : palette) {
        gif.append(char(qRed(c)));
        gif.append(char(qGreen(c)));
        gif.append(char(qBlue(c)));
    }
    gif.append(',');
    le16(gif, 0);
    le16(gif, 0);
    le16(gif, image.width());
    le16(gif, image.height());
    gif.append('\0');
    gif.append(char(4)); // minimum code size: clear = 16, end = 17
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    auto put = [&](int code) {
        bits |= quint32(code) << count;
        count += 5;
        while (count >= 8) {
            data.append(char(bits & 0xff));
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = 0;
    put(16);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (sinceClear == 12) {
                put(16);
                sinceClear = 0;
            }
            put(palette.indexOf(image.pixel(x, y) | 0xff000000u));
            ++sinceClear;
        }
    }
    put(17);
    if (count > 0)
        data.append(char(bits & 0xff));
    for (int k = 0; k < data.size(); k += 255) {
        const QByteArray chunk = data.mid(k, 255);
        gif.append(char(chunk.size()));
        gif.append(chunk);
    }
    gif.append('\0');
    gif.append(';');
    return gif;
}

// The 54-byte header of a 24-bit BMP of width by height, with no pixels after it.
QByteArray bmpHeader(qint32 width, qint32 height)
{
    QByteArray b(54, '\0');
    auto put = [&b](int at, quint32 v, int bytes) {
        for (int k = 0; k < bytes; ++k)
            b[at + k] = char((v >> (8 * k)) & 0xff);
    };
    b[0] = 'B';
    b[1] = 'M';
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, quint32(width), 4);
    put(22, quint32(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    return b;
}

struct Run
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Run start(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

Run runner(const QStringList &args)
{
#ifdef VELTRANE_RUN
    return start(QStringLiteral(VELTRANE_RUN), args);
#else
    Q_UNUSED(args);
    return Run();
#endif
}

} // namespace

class ArenaImageTest : public QObject
{
    Q_OBJECT

private slots:
    void readsHandMadePictures_data();
    void readsHandMadePictures();
    void readsANoisyPhotograph();
    void readsAPhotographTheWayUp();
    void refusesBadPictures_data();
    void refusesBadPictures();
    void toldByContentNotName();
    void fitsPicturesKeepingProportions();
    void defaultDimension_data();
    void defaultDimension();
    void dialogPreviewsBeforeAnythingIsReplaced();
    void runnerTakesPictures();
    void sweepTakesPictures();

private:
    QTemporaryDir dir;
};

void ArenaImageTest::readsHandMadePictures_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("block");  // pixels per cell side
    QTest::addColumn<int>("size");   // the lattice asked for, 0 for the picture's own
    QTest::newRow("PNG, a pixel a cell") << "png" << 1 << 0;
    QTest::newRow("BMP, a pixel a cell") << "bmp" << 1 << 0;
    QTest::newRow("PNG, 3 by 3 pixels a cell") << "png" << 3 << 12;
    QTest::newRow("BMP, 4 by 4 pixels a cell") << "bmp" << 4 << 12;
    QTest::newRow("GIF, 2 by 2 pixels a cell") << "gif" << 2 << 12;
}

void ArenaImageTest::readsHandMadePictures()
{
    QFETCH(QString, format);
    QFETCH(int, block);
    QFETCH(int, size);
    const LatticeStates expected = patterned(12);
    const QImage picture = drawn(expected, block);
    const QString path = dir.filePath("hand." + format);
    if (format == "gif")
        QVERIFY(writeBytes(path, gifOf(picture)));
    else
        QVERIFY(picture.save(path, format.toLatin1()));

    const veltrane::ReadResult read = veltrane::readArena(path, 660, size);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.lattice.dimension, 12 * (size ? 1 : block));
    if (size)
        QVERIFY(read.lattice.states == expected.states);
}

void ArenaImageTest::readsANoisyPhotograph()
{
    // 8 by 8 pixels a cell, every channel shaken by up to ±40, then saved as a JPEG.
    const LatticeStates expected = patterned(16);
    QImage photo = drawn(expected, 8);
    QRandomGenerator noise(11);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            const QRgb c = photo.pixel(x, y);
            auto shake = [&](int v) { return qBound(0, v + int(noise.bounded(81)) - 40, 255); };
            photo.setPixel(x, y, qRgb(shake(qRed(c)), shake(qGreen(c)), shake(qBlue(c))));
        }
    }
    const QString path = dir.filePath("photo.jpg");
    QVERIFY(photo.save(path, "jpeg", 70));
    const veltrane::ReadResult read = veltrane::readArena(path, 660, 16);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QVERIFY(read.lattice.states == expected.states);

    // Read pixel by pixel, the noise shows: it is the vote of each cell's pixels that removes it.
    const veltrane::ReadResult fine = veltrane::readArena(path, 660);
    QCOMPARE(fine.lattice.dimension, 128);
    int wrong = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            wrong += fine.lattice.at(y, x) != expected.at(y / 8, x / 8);
    QVERIFY(wrong > 0);
}

void ArenaImageTest::readsAPhotographTheWayUp()
{
    // 32 by 16 pixels, blue left and red right, marked by its camera as turned a quarter to the
    // right (orientation 6): upright it is 16 wide and 32 tall, blue above and red below.
    QImage shot(32, 16, QImage::Format_RGB32);
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 16; ++y)
            shot.setPixel(x, y, x < 16 ? qRgb(0, 0, 204) : qRgb(255, 0, 0));
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    QVERIFY(shot.save(&jpeg, "jpeg", 95));
    const QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 32);
    QByteArray app1("\xff\xe1", 2);
    app1.append(char((exif.size() + 2) >> 8));
    app1.append(char((exif.size() + 2) & 0xff));
    app1.append(exif);
    QByteArray bytes = jpeg.data();
    bytes.insert(2, app1);
    const QString path = dir.filePath("turned.jpg");
    QVERIFY(writeBytes(path, bytes));

    const veltrane::ReadResult read = veltrane::readArena(path, 660, 8);
    QVERIFY2(read.ok(), qPrintable(read.error));
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(read.lattice.at(i, 0), 2); // beside the picture: repellent
        for (int j = 2; j < 6; ++j)
            QCOMPARE(read.lattice.at(i, j), i < 4 ? 1 : 2);
    }
}

void ArenaImageTest::refusesBadPictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("truncated PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "cannot be read as PNG";
    QTest::newRow("JPEG start only") << QByteArray("\xff\xd8\xff\xe0", 4) << "cannot be read as JPEG";
    QTest::newRow("wider than 20000") << bmpHeader(20001, 1) << "20001 × 1 pixels, more than 20000 on a side";
    QTest::newRow("taller than 20000") << bmpHeader(2, 30000) << "2 × 30000 pixels, more than 20000 on a side";
    QTest::newRow("no pixels") << bmpHeader(0, 0) << "cannot be read as BMP";
    QTest::newRow("GIF header only") << QByteArray("GIF89a\0\0\0\0", 10) << "GIF";
}

void ArenaImageTest::refusesBadPictures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = dir.filePath("bad.picture");
    QVERIFY(writeBytes(path, bytes));
    const veltrane::ImageRead read = ArenaImage::read(path);
    QVERIFY(!read.ok());
    QVERIFY2(read.error.startsWith("bad.picture: ") && read.error.contains(reason), qPrintable(read.error));
    QVERIFY(!veltrane::readArena(path, 660).ok());
}

void ArenaImageTest::toldByContentNotName()
{
    // A lattice text file named like a picture is read as a lattice, and the other way round.
    const QString text = dir.filePath("lattice.png");
    QVERIFY(writeBytes(text, "2222\n2012\n2032\n2222\n"));
    const veltrane::ReadResult asText = veltrane::readArena(text, 660, 50);
    QVERIFY2(asText.ok(), qPrintable(asText.error));
    QCOMPARE(asText.lattice.dimension, 4); // the image size does not apply to it
    QCOMPARE(asText.lattice.at(2, 2), 3);

    const QString picture = dir.filePath("picture.txt");
    QVERIFY(drawn(asText.lattice, 1).save(picture, "png"));
    const veltrane::ReadResult asPicture = veltrane::readArena(picture, 660);
    QVERIFY2(asPicture.ok(), qPrintable(asPicture.error));
    QVERIFY(asPicture.lattice.states == asText.lattice.states);

    // A picture larger than the lattice allowed, with no size given, is refused unread.
    const QString wide = dir.filePath("wide.bmp");
    QVERIFY(writeBytes(wide, bmpHeader(700, 2)));
    const veltrane::ReadResult refused = veltrane::readArena(wide, 660);
    QVERIFY(refused.error.contains("lattice of 700, more than 660"));
}

void ArenaImageTest::fitsPicturesKeepingProportions()
{
    // 4 by 2 pixels into a lattice of 4: the picture fills rows 1 and 2; the rest is repellent.
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 204));
    picture.setPixel(0, 0, qRgb(255, 205, 0));
    const LatticeStates fitted = ArenaImage::toLattice(picture, 4);
    const std::vector<std::uint8_t> expected = {2, 2, 2, 2, 3, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2};
    QVERIFY(fitted.states == expected);

    // Each cell takes the state most of its pixels have, not a blend of their colours: blue
    // and red pixels never average into another state.
    QImage votes(6, 6, QImage::Format_RGB32);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            votes.setPixel(x, y, (x + y) % 4 == 0 ? qRgb(0, 0, 204) : qRgb(255, 0, 0));
    const LatticeStates three = ArenaImage::toLattice(votes, 3);
    QVERIFY(std::all_of(three.states.begin(), three.states.end(), [](std::uint8_t s) { return s == 2; }));

    // Colours between two states go to the nearer one.
    QCOMPARE(ArenaImage::nearestState(qRgb(240, 20, 10)), 2);
    QCOMPARE(ArenaImage::nearestState(qRgb(255, 255, 255)), 6);
    QCOMPARE(ArenaImage::nearestState(qRgb(40, 170, 40)), 8);
}

void ArenaImageTest::defaultDimension_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("expected");
    QTest::newRow("fits: its larger side") << QSize(30, 20) << 30;
    QTest::newRow("one pixel") << QSize(1, 1) << 1;
    QTest::newRow("exactly the largest") << QSize(100, 660) << 660;
    QTest::newRow("too large: fitted") << QSize(5000, 700) << 660;
}

void ArenaImageTest::defaultDimension()
{
    QFETCH(QSize, size);
    QFETCH(int, expected);
    QCOMPARE(ArenaImage::defaultDimension(size, 660), expected);
}

void ArenaImageTest::dialogPreviewsBeforeAnythingIsReplaced()
{
    const LatticeStates lattice = patterned(10);
    const QString path = dir.filePath("dialog.png");
    QVERIFY(drawn(lattice, 2).save(path));
    ImageImportDialog dialog;
    QVERIFY(dialog.load(path, 660));
    QCOMPARE(dialog.dimension(), 20);
    dialog.setDimension(10);
    QVERIFY(dialog.lattice().states == lattice.states);
    // The preview shows the lattice in the cells' colours, a square of pixels per cell.
    const QImage preview = dialog.findChild<QLabel *>("previewLabel")->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(preview.width(), 320);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            QCOMPARE(preview.pixel(j * 32 + 16, i * 32 + 16) | 0xff000000u, ArenaImage::colourOf(lattice.at(i, j)));

    QVERIFY(writeBytes(path, "not a picture"));
    ImageImportDialog refused;
    QVERIFY(!refused.load(path, 660));
    QCOMPARE(refused.error(), QStringLiteral("dialog.png: not a PNG, JPEG, BMP or GIF picture"));
}

void ArenaImageTest::runnerTakesPictures()
{
#ifndef VELTRANE_RUN
    QSKIP("veltrane-run is not built");
#endif
    // The runner's own picture of a lattice reads back as that lattice, and runs as it does.
    const LatticeStates lattice = patterned(20);
    const QString text = dir.filePath("run.txt");
    QVERIFY(writeBytes(text, LatticeFile::format(lattice)));
    const QString picture = dir.filePath("run-picture.png");
    Run drawnRun = runner({"--generations", "0", "--seed", "1", "--picture", picture, text});
    QCOMPARE(drawnRun.code, 0);
    const veltrane::ReadResult back = veltrane::readArena(picture, 4096, 20);
    QVERIFY2(back.ok(), qPrintable(back.error));
    QVERIFY(back.lattice.states == lattice.states);

    const Run fromText = runner({"--generations", "40", "--seed", "7", "--output", "-", text});
    const Run fromPicture = runner({"--generations", "40", "--seed", "7", "--image-size", "20", "--output", "-", picture});
    QCOMPARE(fromText.code, 0);
    QCOMPARE(fromPicture.code, 0);
    QCOMPARE(fromPicture.out, fromText.out);

    // Without a size the picture's own (660 pixels here) is the dimension.
    const Run own = runner({"--generations", "0", "--seed", "1", "--output", "-", picture});
    QCOMPARE(own.code, 0);
    QCOMPARE(own.out.count('\n'), 660);

    const Run zero = runner({"--image-size", "0", picture});
    QCOMPARE(zero.code, 2);
    QVERIFY(zero.err.contains("--image-size '0'"));
    const QString huge = dir.filePath("huge.bmp");
    QVERIFY(writeBytes(huge, bmpHeader(16385, 2)));
    const Run tooLarge = runner({huge});
    QCOMPARE(tooLarge.code, 1);
    QVERIFY2(tooLarge.err.contains("lattice of 16385, more than 16384"), tooLarge.err.constData());
}

void ArenaImageTest::sweepTakesPictures()
{
#ifndef VELTRANE_SWEEP
    QSKIP("veltrane-sweep is not built");
#else
    // A lattice and a picture of it, 3 pixels a cell: the same runs give the same figures.
    LatticeStates lattice;
    lattice.dimension = 30;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j)
            lattice.states.push_back(i == 0 || j == 0 || i == 29 || j == 29 ? 2
                                     : i == 15 && j == 15                   ? 3
                                     : (i == 5 && j == 6) || (i == 24 && j == 20) ? 1
                                                                            : 0);
    const QString text = dir.filePath("sweep.txt");
    const QString picture = dir.filePath("sweep.bmp");
    QVERIFY(writeBytes(text, LatticeFile::format(lattice)));
    QVERIFY(drawn(lattice, 3).save(picture, "bmp"));
    const Run sweep = start(QStringLiteral(VELTRANE_SWEEP),
                            {"--seeds", "1-3", "--generations", "150", "--jobs", "2", "--image-size", "30", text, picture});
    QCOMPARE(sweep.code, 0);
    const QList<QByteArray> rows = sweep.out.trimmed().split('\n');
    QCOMPARE(rows.size(), 7);
    for (int k = 1; k <= 3; ++k) {
        QList<QByteArray> fromText = rows[k].split(','), fromPicture = rows[k + 3].split(',');
        QVERIFY(fromPicture[1].endsWith("sweep.bmp"));
        fromText.removeAt(1);
        fromText.removeAt(0);
        fromPicture.removeAt(1);
        fromPicture.removeAt(0);
        QCOMPARE(fromPicture, fromText);
    }
    QVERIFY(rows[1].contains(",true,")); // it grew a connected network

    const Run refused = start(QStringLiteral(VELTRANE_SWEEP), {"--image-size", "16385", picture});
    QCOMPARE(refused.code, 2);
#endif
}

QTEST_MAIN(ArenaImageTest)
#include "tst_arenaimage.moc"
