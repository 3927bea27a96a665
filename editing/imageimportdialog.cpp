/*
 * Previews the lattice a picture would give. load keeps the picture it read and sets up the
 * dimension box; later changes of the box reach updatePreview by signal, which works out the
 * lattice, its preview and its state counts afresh from the kept picture. lattice() thus hands out
 * the last result previewed, so load has to succeed first.
 */
#include "imageimportdialog.h"
#include "ui_imageimportdialog.h"

#include <QFileInfo>
#include <QPixmap>

#include <array>

ImageImportDialog::ImageImportDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ImageImportDialog)
{
    ui->setupUi(this);
    connect(ui->dimensionBox, qOverload<int>(&QSpinBox::valueChanged), this, &ImageImportDialog::updatePreview);
}

ImageImportDialog::~ImageImportDialog()
{
    delete ui;
}

bool ImageImportDialog::load(const QString &path, int maxDimension)
{
    const veltrane::ImageRead read = veltrane::ArenaImage::read(path, maxDimension);
    // A refusal returns before the picture, lattice or labels are touched, so an earlier picture
    // stays.
    if (!read.ok()) {
        refusal = read.error;
        return false;
    }
    refusal.clear();
    image = read.image;
    const QSize box = ui->sourceLabel->minimumSize();
    ui->sourceLabel->setPixmap(QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    ui->fileLabel->setText(tr("%1: %2 × %3 pixels").arg(QFileInfo(path).fileName()).arg(read.size.width()).arg(read.size.height()));
    // setRange and setValue can both emit valueChanged; blocked, they leave a single preview, made
    // below even when the value stays the same.
    const QSignalBlocker quiet(ui->dimensionBox);
    ui->dimensionBox->setRange(1, maxDimension);
    ui->dimensionBox->setValue(veltrane::ArenaImage::defaultDimension(read.size, maxDimension));
    updatePreview();
    return true;
}

void ImageImportDialog::setDimension(int n)
{
    ui->dimensionBox->setValue(n);
}

int ImageImportDialog::dimension() const
{
    return ui->dimensionBox->value();
}

void ImageImportDialog::updatePreview()
{
    arena = veltrane::ArenaImage::toLattice(image, dimension());
    const QSize box = ui->previewLabel->minimumSize();
    // Cells stay sharp squares: no smoothing when the lattice is enlarged.
    ui->previewLabel->setPixmap(
        QPixmap::fromImage(veltrane::ArenaImage::picture(arena).scaled(box, Qt::KeepAspectRatio, Qt::FastTransformation)));
    // State codes index this array directly, so they must lie in 0 to 8.
    std::array<int, 9> counts{};
    for (const std::uint8_t s : arena.states)
        ++counts[s];
    ui->countsLabel->setText(tr("Free space %1 · sources %2 · repellent %3 · initial points %4 · other states %5")
                                 .arg(counts[0])
                                 .arg(counts[1])
                                 .arg(counts[2])
                                 .arg(counts[3])
                                 .arg(int(arena.states.size()) - counts[0] - counts[1] - counts[2] - counts[3]));
}
