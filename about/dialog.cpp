#include "dialog.h"
#include "ui_dialog.h"

#include <QBrush>
#include <QPalette>
#include <QPixmap>

namespace {

// The picture in file, scaled to size; an empty picture when the file is missing or unreadable.
QPixmap loadScaled(const QString &file, const QSize &size, Qt::AspectRatioMode mode)
{
    const QPixmap picture(file);
    if (picture.isNull())
        return QPixmap();
    return picture.scaled(size, mode, Qt::FastTransformation);
}

} // namespace

Dialog::Dialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::Dialog)
{
    ui->setupUi(this);

    // Without the picture the dialog keeps the palette it inherits.
    const QPixmap background = loadScaled(QStringLiteral("phy.jpg"), size(), Qt::IgnoreAspectRatio);
    if (!background.isNull()) {
        QPalette backgroundPalette;
        backgroundPalette.setBrush(QPalette::Window, QBrush(background));
        setPalette(backgroundPalette);
    }

    ui->orvaneLabel->setPixmap(
        loadScaled(QStringLiteral("logoorvane.png"), ui->orvaneLabel->size(), Qt::KeepAspectRatio));
    ui->dulmarLabel->setPixmap(
        loadScaled(QStringLiteral("logodulmar.png"), ui->dulmarLabel->size(), Qt::KeepAspectRatio));
}

Dialog::~Dialog()
{
    delete ui;
}
