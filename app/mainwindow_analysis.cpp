// The main window's Analysis menu: the network figures of the current lattice.

#include "mainwindow.h"

#include "analysisdialog.h"

void MainWindow::showAnalysis()
{
    if (!analysisDialog) {
        analysisDialog = new AnalysisDialog(automaton, this);
        analysisDialog->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        analysisDialog->refresh();
    }
    analysisDialog->show();
    analysisDialog->raise();
    analysisDialog->activateWindow();
}
