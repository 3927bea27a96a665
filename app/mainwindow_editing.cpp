// Editing: the stroke tools and the undo stack in the Edit menu, the image import in the File menu.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "arenaeditor.h"
#include "rectangulo.h"

void MainWindow::setUpEditing()
{
    veltrane::LatticeAccess access;
    access.dimension = [this] { return int(cells.size()); };
    access.cellSize = [this] { return cellSize; };
    access.cell = [this](int i, int j) { return cells[i][j]; };
    access.repaintAll = [this] { ui->graphicsView->viewport()->update(); };
    access.replace = [this](int n, const std::vector<int> &states) { loadStates(n, states); };
    editor = new ArenaEditor(std::move(access), this);
    editor->addEditActions(ui->menuEdit);
    connect(editor, &ArenaEditor::message, this, &MainWindow::showStatus);
    connect(ui->actionImportImage, &QAction::triggered, editor, [this] { editor->importImage(this); });
    // Enter in the dimension field does what its button does.
    connect(ui->dimensionText, &QLineEdit::returnPressed, ui->dimButton, &QPushButton::click);
}
