/*
 * Wires the menu actions and decides who gets the Space key. Menu entries reuse the slots behind
 * the form's buttons or go to the exporter, which reports back through signals that feed the
 * status bar and the record action's check mark. The start/stop action and the recording both ask
 * the step timer whether a run is on. The exporter is created in setUpMenus, so the export
 * choosers can be set only after that has run.
 */
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "exporter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QTimer>

using veltrane::Exporter;

namespace {

// A button, box or list that the keyboard moved to (Tab) takes a plain Space as its own key, before
// the window's start/stop shortcut does; one that a click focused leaves Space to the shortcut, so
// Space stops what a click on the start button started.
class SpaceForFocusedControl : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The focus reason is kept on the control itself, so one filter object can serve them all.
        // Each new focus overwrites it: a click after a Tab hands Space back to the shortcut.
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            watched->setProperty(kByKeyboard, reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
        } else if (event->type() == QEvent::ShortcutOverride && watched->property(kByKeyboard).toBool()) {
            // Accepting a ShortcutOverride tells Qt to skip the shortcut and deliver the key as an
            // ordinary press. Space with a modifier is left alone.
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier)
                event->accept();
        }
        return false;
    }

private:
    // A control that has never had focus lacks this property, which then reads as false, so Space
    // stays with the shortcut.
    static constexpr const char *kByKeyboard = "veltraneFocusByKeyboard";
};

} // namespace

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
    auto *space = new SpaceForFocusedControl(this);
    // The search is recursive but runs once: controls added to the form later do not get the
    // filter.
    for (QWidget *control : ui->centralWidget->findChildren<QWidget *>())
        if (qobject_cast<QAbstractButton *>(control) || qobject_cast<QComboBox *>(control) ||
            qobject_cast<QAbstractItemView *>(control))
            control->installEventFilter(space);
    // Ctrl+= as well: on most keyboards + is the shifted =.
    ui->actionZoomIn->setShortcuts({ui->actionZoomIn->shortcut(), QKeySequence(QStringLiteral("Ctrl+="))});
    connect(ui->actionZoomIn, &QAction::triggered, this, &MainWindow::on_vola_clicked);
    connect(ui->actionZoomOut, &QAction::triggered, this, &MainWindow::on_volb_clicked);
    connect(ui->actionZoomFit, &QAction::triggered, this, &MainWindow::fitLatticeInView);

    exporter = std::make_unique<Exporter>(automaton, ui->graphicWidget, this);
    connect(exporter.get(), &Exporter::message, this, &MainWindow::showStatus);
    // setChecked emits toggled but not triggered, so this update cannot come back as a new request
    // through the connection to triggered below.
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
