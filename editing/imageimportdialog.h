#pragma once

#include "arenaimage.h"

#include <QDialog>
#include <QImage>

namespace Ui {
class ImageImportDialog;
}

// Shows a picture beside the lattice it makes at the chosen dimension, before anything is replaced.
class ImageImportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ImageImportDialog(QWidget *parent = nullptr);
    ~ImageImportDialog() override;

    // Reads the picture at path for lattices of 1..maxDimension; false when it is refused (error()).
    bool load(const QString &path, int maxDimension);
    QString error() const { return refusal; }

    void setDimension(int n);
    int dimension() const;
    // The lattice at the chosen dimension, as the preview shows it.
    const veltrane::LatticeStates &lattice() const { return arena; }

private:
    void updatePreview();

    Ui::ImageImportDialog *ui;
    QImage image;
    veltrane::LatticeStates arena;
    QString refusal;
};
