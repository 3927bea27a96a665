#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "exporter.h"

#include <QAction>
#include <QTimer>

using veltrane::Exporter;

// ---- Menus and exports ----

void MainWindow::setUpMenus()
{
    connect(ui->actionOpen, &QAction::triggered, this, &MainWindow::on_fileButton_clicked);
    connect(ui->actionSave, &QAction::triggered, this, &MainWindow::on_salvaButton_clicked);
    connect(ui->actionStartStop, &QAction::triggered, this, [this] {
        if (stepTimer->isActive())
            on_StopButton_clicked();
        else
            on_StartButton_clicked();
    });
    connect(ui->actionZoomIn, &QAction::triggered, this, &MainWindow::on_vola_clicked);
    connect(ui->actionZoomOut, &QAction::triggered, this, &MainWindow::on_volb_clicked);
    connect(ui->actionZoomFit, &QAction::triggered, this, &MainWindow::fitLatticeInView);

    exporter = std::make_unique<Exporter>(automaton, ui->graphicWidget, this);
    connect(exporter.get(), &Exporter::message, this, &MainWindow::showStatus);
    connect(exporter.get(), &Exporter::recordingChanged, ui->actionRecord, &QAction::setChecked);
    connect(ui->actionExportLattice, &QAction::triggered, exporter.get(), &Exporter::exportLattice);
    connect(ui->actionExportPlot, &QAction::triggered, exporter.get(), &Exporter::exportPlot);
    connect(ui->actionExportHistory, &QAction::triggered, exporter.get(), &Exporter::exportHistory);
    connect(ui->actionRecord, &QAction::triggered, this,
            [this](bool on) { exporter->setRecording(on, stepTimer->isActive()); });
}

void MainWindow::setExportChoosers(veltrane::ExportChoosers choosers)
{
    exporter->setChoosers(std::move(choosers));
}
