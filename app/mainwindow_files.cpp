/*
 * Loads and saves the lattice as text. Both slots take a path from the injected chooser or a file
 * dialog, treat an empty path as a cancel, and end in a status message. Loading goes through
 * loadStates, while saving reads the states back from the cell items.
 */
#include "mainwindow.h"

#include "arenaeditor.h"
#include "latticefile.h"
#include "outputfile.h"
#include "rectangulo.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

using veltrane::LatticeFile;

// ---- Lattice files ----

void MainWindow::on_fileButton_clicked()
{
    const QString path = openChooser ? openChooser()
                                     : QFileDialog::getOpenFileName(this, tr("Open Text File"), QString(),
                                                                    tr("Text Files (*.txt)"));
    if (path.isEmpty())
        return;
    // A named local lives until the slot returns, so it spans the loadStates call and the refusal
    // path too.
    const ArenaEditor::LatticeStep step(*editor, tr("load %1").arg(QFileInfo(path).fileName()));

    // The whole file is checked before anything of the current lattice is touched.
    const veltrane::ReadResult file = LatticeFile::read(path, LatticeFile::kMaxAppDimension);
    if (!file.ok()) {
        showStatus(tr("Refused %1").arg(file.error));
        return;
    }
    const int n = file.lattice.dimension;
    loadStates(n, std::vector<int>(file.lattice.states.begin(), file.lattice.states.end()));
    // The two-argument arg() substitutes in one pass, so a file name that itself contains %2 is
    // shown unchanged.
    showStatus(tr("Loaded %1 (%2 × %2)").arg(QFileInfo(path).fileName(), QString::number(n)));
}

void MainWindow::on_salvaButton_clicked()
{
    const QString chosen = saveChooser ? saveChooser() : QFileDialog::getSaveFileName();
    if (chosen.isEmpty())
        return;

    // From here on only the suffixed path is used, so the message names the file really written.
    const QString path = LatticeFile::withTxtSuffix(chosen);
    const int n = int(cells.size());
    const QByteArray text = LatticeFile::format(n, [this](int i, int j) { return cells[i][j]->getState(); });
    QString note;
    const QString error = veltrane::writeFile(path, text, &note);
    const QString saved = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (!error.isEmpty())
        showStatus(tr("Save failed: %1").arg(error));
    else if (note.isEmpty())
        showStatus(tr("Saved %1").arg(saved));
    else
        showStatus(tr("Saved %1 (%2)").arg(saved, note));
}
