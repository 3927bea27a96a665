/*
 * Checks the Dialog window: its labels, translated texts, background picture and two logos. Each
 * test first makes a PictureDir, which moves the process into an empty scratch directory, and then
 * builds a Dialog, so the pictures the dialog finds are just those the test wrote there. The order
 * matters: a picture has to be on disk before the dialog is constructed. Slots with a _data twin
 * run once per row, with a fresh directory and dialog each time.
 */
#include "dialog.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// A scratch directory that is the current directory while the object lives.
class PictureDir
{
public:
    // The old path is read in the initializer list, before the body changes the current directory.
    PictureDir() : previous_(QDir::currentPath())
    {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir::setCurrent(dir_.path()));
    }
    // This body runs before dir_ is destroyed, so the process has left the directory by the time
    // QTemporaryDir deletes it; some platforms refuse to remove a current directory.
    ~PictureDir() { QDir::setCurrent(previous_); }

    // An image of size whose left half is red and right half blue, saved under name.
    static void writeSplit(const QString &name, const QSize &size)
    {
        // A relative name lands in the current directory, so a PictureDir must be alive when this
        // is called. The format follows from the name's suffix.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // The whole image starts blue and columns 0 to width / 2 - 1 are overwritten: for a width
        // of 400 red covers columns 0 to 199.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width() / 2; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        QVERIFY(image.save(name, nullptr, 100));
    }

private:
    QString previous_;
    QTemporaryDir dir_;
};

// Finds a label by its object name, at whatever depth below the dialog; null if there is none,
// which callers check where a missing label is a plausible failure.
QLabel *label(const Dialog &dialog, const char *name)
{
    return dialog.findChild<QLabel *>(QLatin1String(name));
}

// Tags every text looked up in one context, to see which context the dialog asks for.
class TaggingTranslator : public QTranslator
{
public:
    // Keeps the pointer without copying the text, so the context must outlive the translator; the
    // tests pass string literals.
    explicit TaggingTranslator(const char *context) : context_(context) {}
    // The base class reports an empty translator because no file was loaded, and installTranslator
    // would then return false.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, context_) == 0 && source && *source)
            return QStringLiteral("<%1>").arg(QLatin1String(source));
        // A null string means "not found here", so Qt goes on to the next translator and finally
        // to the source text.
        return QString();
    }

private:
    const char *context_;
};

// Thresholds instead of exact colours, because JPEG compression and smooth scaling can shift the
// values slightly.
bool isReddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }
bool isBluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }

} // namespace

class TestDialog : public QObject
{
    Q_OBJECT

private slots:
    void window();
    void textLabels_data();
    void textLabels();
    void logoLabels();
    void textsUseTheDialogContext();
    void background();
    void backgroundMissing_data();
    void backgroundMissing();
    void logosKeepAspect_data();
    void logosKeepAspect();
    void logosMissing();
    void parentOwnsDialog();
};

// With no pictures in the directory this is the bare window. The eight labels are the six of
// textLabels_data and the two logos.
void TestDialog::window()
{
    PictureDir dir;
    Dialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.size(), QSize(680, 447));
    QVERIFY(dialog.styleSheet().isEmpty());
    QVERIFY(!dialog.isModal());
    QCOMPARE(dialog.findChildren<QLabel *>().size(), 8);
}

// One row per text label. Geometries are relative to the dialog, whose client area is 680 by 447.
void TestDialog::textLabels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("institute") << "label_5" << QRect(180, 120, 311, 21) << "Dulmar Institute";
    QTest::newRow("school") << "label_6" << QRect(180, 160, 311, 21) << "Orvane School";
    QTest::newRow("model") << "label_7" << QRect(90, 200, 521, 21)
                           << "Physarum polycephalum cellular automaton";
    QTest::newRow("title") << "label_2" << QRect(20, 310, 631, 16) << "Veltrane Simulator  V 1.0";
    QTest::newRow("author") << "label_3" << QRect(20, 340, 371, 21) << "Autor: Veltrane developers";
    QTest::newRow("contact") << "label_4" << QRect(20, 370, 371, 21) << "Email: veltrane@example.org";
}

void TestDialog::textLabels()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    PictureDir dir;
    Dialog dialog;
    QLabel *l = label(dialog, name.toLatin1().constData());
    QVERIFY(l);
    QCOMPARE(l->parentWidget(), &dialog);
    QCOMPARE(l->geometry(), geometry);
    QCOMPARE(l->text(), text);

    // The style sheet takes effect once the label is polished.
    l->ensurePolished();
    // QFont::family() gives the requested family, not the one the system substitutes, so this
    // holds where the font is not installed.
    QCOMPARE(l->font().family(), QStringLiteral("URW Bookman L"));
    QCOMPARE(l->font().pointSize(), 15);
    QCOMPARE(l->palette().color(QPalette::WindowText), QColor(238, 238, 236));
}

void TestDialog::logoLabels()
{
    PictureDir dir;
    Dialog dialog;
    QLabel *dulmar = label(dialog, "dulmarLabel");
    QLabel *orvane = label(dialog, "orvaneLabel");
    QVERIFY(dulmar && orvane);
    QCOMPARE(dulmar->geometry(), QRect(20, 60, 131, 121));
    QCOMPARE(orvane->geometry(), QRect(510, 70, 131, 101));
    QVERIFY(dulmar->hasScaledContents());
    QVERIFY(!orvane->hasScaledContents());
    QVERIFY(dulmar->text().isEmpty());
    QVERIFY(orvane->text().isEmpty());
}

// The translators go in before the dialog is built, so the lookups made during construction pass
// through them; a tagged text shows that it was looked up and not set as a plain string.
void TestDialog::textsUseTheDialogContext()
{
    PictureDir dir;
    TaggingTranslator other("MainWindow");
    TaggingTranslator own("Dialog");
    QVERIFY(QCoreApplication::installTranslator(&other));
    QVERIFY(QCoreApplication::installTranslator(&own));
    {
        // The inner scope destroys the dialog while both translators are still installed, so
        // removing them finds no dialog to notify.
        Dialog dialog;
        QCOMPARE(label(dialog, "label_5")->text(), QStringLiteral("<Dulmar Institute>"));
        QCOMPARE(label(dialog, "label_2")->text(), QStringLiteral("<Veltrane Simulator  V 1.0>"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("<Dialog>"));
    }
    QCoreApplication::removeTranslator(&own);
    QCoreApplication::removeTranslator(&other);
}

void TestDialog::background()
{
    PictureDir dir;
    // Wider than the dialog's proportions: a kept aspect ratio would leave a margin.
    PictureDir::writeSplit(QStringLiteral("phy.jpg"), QSize(400, 100));
    Dialog dialog;
    // A palette holds a separate brush for each colour group, so a background set for one group
    // alone would vanish when the window loses focus or is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QBrush brush = dialog.palette().brush(group, QPalette::Window);
        QCOMPARE(brush.style(), Qt::TexturePattern);
        QCOMPARE(brush.texture().size(), QSize(680, 447));
    }
    // Stretched from 400 to 680 pixels, the colour border moves from x = 200 to x = 340, so 300
    // and 380 lie 40 pixels to either side. Row 436 is near the bottom: with the aspect kept, the
    // picture would be just 170 pixels high and not reach it.
    const QImage texture = dialog.palette().brush(QPalette::Window).texture().toImage();
    QVERIFY(isReddish(texture.pixel(10, 10)));
    QVERIFY(isReddish(texture.pixel(300, 436)));
    QVERIFY(isBluish(texture.pixel(380, 10)));
    QVERIFY(isBluish(texture.pixel(669, 436)));
}

void TestDialog::backgroundMissing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("not a picture") << QByteArray("this is not a JPEG\n");
    QTest::newRow("empty file") << QByteArray("");
}

void TestDialog::backgroundMissing()
{
    QFETCH(QByteArray, content);
    PictureDir dir;
    // A null array stands for no file at all, an empty but non-null one for a file of zero bytes;
    // isEmpty() would treat the two rows alike.
    if (!content.isNull()) {
        // The file is closed and flushed at the end of this block, before the dialog looks for it.
        QFile file(QStringLiteral("phy.jpg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
    }
    Dialog dialog;
    const QBrush brush = dialog.palette().brush(QPalette::Window);
    QVERIFY(brush.texture().isNull());
    QVERIFY(brush.style() != Qt::TexturePattern);
    QCOMPARE(label(dialog, "label_5")->text(), QStringLiteral("Dulmar Institute"));
}

// The shown size is the largest of the picture's proportions that fits the label, fractions
// dropped. A 200 x 100 picture in 131 x 101 is limited by width: 131 x 65.5 becomes 131 x 65. A
// 100 x 300 one is limited by height: 33.67 x 101 becomes 33 x 101. Small pictures are enlarged,
// so 20 x 20 gives 101 x 101.
void TestDialog::logosKeepAspect_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("labelName");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shown");

    // orvaneLabel is 131 x 101, dulmarLabel 131 x 121.
    QTest::newRow("school, wide") << "logoorvane.png" << "orvaneLabel" << QSize(200, 100) << QSize(131, 65);
    QTest::newRow("school, tall") << "logoorvane.png" << "orvaneLabel" << QSize(100, 300) << QSize(33, 101);
    QTest::newRow("school, small") << "logoorvane.png" << "orvaneLabel" << QSize(20, 20) << QSize(101, 101);
    QTest::newRow("institute, wide") << "logodulmar.png" << "dulmarLabel" << QSize(200, 100) << QSize(131, 65);
    QTest::newRow("institute, tall") << "logodulmar.png" << "dulmarLabel" << QSize(100, 300) << QSize(40, 121);
    QTest::newRow("institute, exact") << "logodulmar.png" << "dulmarLabel" << QSize(131, 121) << QSize(131, 121);
}

void TestDialog::logosKeepAspect()
{
    QFETCH(QString, file);
    QFETCH(QString, labelName);
    QFETCH(QSize, picture);
    QFETCH(QSize, shown);

    PictureDir dir;
    PictureDir::writeSplit(file, picture);
    Dialog dialog;
    // pixmap() returns what the dialog handed to the label, not what the label paints, so the size
    // reflects the dialog's own scaling even for dulmarLabel, which has scaledContents on.
    const QPixmap pixmap = label(dialog, labelName.toLatin1().constData())->pixmap(Qt::ReturnByValue);
    QCOMPARE(pixmap.size(), shown);
    const QImage image = pixmap.toImage();
    // Red at the first column and blue at the last show that the full width is there, neither
    // cropped nor mirrored.
    QVERIFY(isReddish(image.pixel(0, shown.height() / 2)));
    QVERIFY(isBluish(image.pixel(shown.width() - 1, shown.height() / 2)));

    // The other logo's file is absent, so its label stays empty.
    const char *other = labelName == QLatin1String("orvaneLabel") ? "dulmarLabel" : "orvaneLabel";
    QVERIFY(label(dialog, other)->pixmap(Qt::ReturnByValue).isNull());
}

void TestDialog::logosMissing()
{
    PictureDir dir;
    Dialog dialog;
    QVERIFY(label(dialog, "orvaneLabel")->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(label(dialog, "dulmarLabel")->pixmap(Qt::ReturnByValue).isNull());
    // Showing the window also takes it through layout and painting without pictures.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(label(dialog, "label_4")->text(), QStringLiteral("Email: veltrane@example.org"));
}

void TestDialog::parentOwnsDialog()
{
    PictureDir dir;
    // QPointer turns null when its object is destroyed, which makes the deletion by the owner
    // visible after the block.
    QPointer<Dialog> dialog;
    {
        QWidget owner;
        dialog = new Dialog(&owner);
        QCOMPARE(dialog->parentWidget(), &owner);
        // A dialog given a parent stays a top-level window instead of being embedded in it.
        QVERIFY(dialog->isWindow());
    }
    QVERIFY(dialog.isNull());
}

// Widgets need a QApplication, which QTEST_MAIN creates. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDialog)
#include "tst_dialog.moc"
