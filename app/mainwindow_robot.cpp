// Robot guidance: the ant marker's placement, the tracking walk and the Bluetooth link.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "antplacement.h"
#include "commandlink.h"
#include "hormiga.h"
#include "rectangulo.h"
#include "walk.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QListWidgetItem>
#include <QTimer>

// The filter reacts only to presses in the current scene. The event type is checked before the
// cast to a scene mouse event, which is valid for that type alone.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == scene && ui->checkHormiga->isChecked() && event->type() == QEvent::GraphicsSceneMousePress) {
        // A placement click always removes the old marker, whether or not it hits a cell.
        ant.reset();
        const QPointF at = static_cast<QGraphicsSceneMouseEvent *>(event)->scenePos();
        if (const auto cell = veltrane::antCellAt(at.x(), at.y(), dimension, cellSize)) {
            ant = Hormiga::onCell(cell->row, cell->column, veltrane::East, cellSize);
            scene->addItem(ant.get());
            const bool onNetwork = veltrane::onNetwork(automaton.lattice, cell->row, cell->column);
            showStatus(onNetwork ? tr("Ant at row %1, column %2, heading east: on the network.")
                                       .arg(cell->row).arg(cell->column)
                                 : tr("Ant at row %1, column %2, heading east: not on the network (state Q%3); "
                                      "it walks only along network cells next to it.")
                                       .arg(cell->row).arg(cell->column).arg(automaton.lattice.state(cell->row, cell->column)));
        } else {
            showStatus(tr("No ant placed: the press was not inside a cell."));
        }
    }
    // Never consumed: the press goes on to the cell item, which paints unless locked.
    return QMainWindow::eventFilter(watched, event);
}

// The lock is flipped on each cell, not set from the check box, so the two stay in step only if
// every change of the box passes through here once.
void MainWindow::on_checkHormiga_clicked()
{
    for (const auto &row : qAsConst(cells))
        for (Rectangulo *cell : row)
            cell->toggleLock();
}

// Makes one step of the walk. walkStep works out the outcome from the lattice and the marker's
// cell and heading; this slot then applies it to the marker and sends the matching commands.
// Without a marker, or with the outcome None, nothing moves and nothing is sent.
void MainWindow::rastreo()
{
    if (!ant)
        return;
    const veltrane::WalkStep step =
        veltrane::walkStep(automaton.lattice, ant->getRow(), ant->getColumn(), ant->getDirection());
    switch (step.outcome) {
    case veltrane::WalkOutcome::None:
        return;
    case veltrane::WalkOutcome::TurnRight:
        // A marker left from before a rebuild stays out of view until it moves.
        ant->setDirection(step.heading);
        break;
    case veltrane::WalkOutcome::LeftAndAdvance:
    case veltrane::WalkOutcome::Advance:
        // An advance replaces the marker instead of moving it, so the new one is built with the
        // present cell size even if the lattice was rebuilt since the last step.
        ant.reset();
        ant = Hormiga::onCell(step.row, step.column, step.heading, cellSize);
        scene->addItem(ant.get());
        break;
    }
    // The link is looked up at each step, so a command device set or destroyed during the walk
    // counts from the next step on.
    veltrane::sendCommands(commandLink(), step.commands);
}

// The list row holds the bare address because a click reads it back as the address to connect to.
// The name is kept apart in deviceNames, where a later report for the same address replaces it.
void MainWindow::deviceDiscovered(const QBluetoothDeviceInfo &device)
{
    const QString address = device.address().toString();
    deviceNames.insert(address, device.name());
    qDebug().noquote() << QStringLiteral("Found new device: %1 (%2)").arg(device.name(), address);
    ui->ListaV->insertItem(ui->ListaV->count(), address);
}

void MainWindow::on_ListaV_itemClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    // Stored before the connection is requested, since the messages set up in watchRobotLink read
    // deviceAddress when the socket's signals arrive.
    deviceAddress = item->data(Qt::DisplayRole).toString();
    ui->ListaV->insertItem(ui->ListaV->count(), deviceAddress);
    socket->connectToService(QBluetoothAddress(deviceAddress), QBluetoothUuid(QBluetoothUuid::SerialPort),
                             QIODevice::ReadWrite);
    // Only the error of the moment is shown; the outcome of the request arrives later, unobserved.
    qDebug().noquote() << QStringLiteral("--> ") + socket->errorString();
}

void MainWindow::on_pushButton_clicked()
{
    // Tracking starts with or without a writable link: the marker can walk on screen alone, and
    // the standing message says so.
    trackTimer->start();
    if (!commandLink()->isWritable())
        showStandingStatus(tr("Tracking without a robot: no device is connected, the commands are not being sent."));
}

void MainWindow::on_OffB_clicked()
{
    trackTimer->stop();
    // The zero after the command ends the array as a C string.
    const char stop[] = {veltrane::command::Stop, '\0'};
    veltrane::sendCommands(commandLink(), stop);
}

void MainWindow::setCommandDevice(QIODevice *device)
{
    commandDevice = device;
}

QIODevice *MainWindow::commandLink() const
{
    // commandDevice is a QPointer and turns null when its device is destroyed, which brings the
    // socket back without further bookkeeping.
    return commandDevice ? commandDevice.data() : static_cast<QIODevice *>(socket.get());
}

void MainWindow::reportDiscoveryError()
{
    // The flag is set on the first error of either kind and not cleared here, so repeated failures
    // do not keep replacing the status message.
    if (adapterMissingShown)
        return;
    adapterMissingShown = true;
    if (QBluetoothLocalDevice::allDevices().isEmpty())
        showStandingStatus(tr("No Bluetooth adapter found: the robot cannot be reached"));
    else
        showStandingStatus(tr("Bluetooth discovery failed: %1").arg(discoveryAgent->errorString()));
}

void MainWindow::watchRobotLink()
{
    // Evaluated when a signal arrives, not when it is connected, so the text names the device
    // chosen last. A device without a known name is shown by its address alone.
    const auto peer = [this] {
        const QString name = deviceNames.value(deviceAddress);
        return name.isEmpty() ? deviceAddress : tr("%1 (%2)").arg(name, deviceAddress);
    };
    connect(socket.get(), &QBluetoothSocket::connected, this,
            [this, peer] { showStatus(tr("Connected to the robot %1.").arg(peer())); });
    connect(socket.get(), &QBluetoothSocket::disconnected, this,
            [this, peer] { showStandingStatus(tr("Connection to the robot %1 lost.").arg(peer())); });
    // QOverload picks the signal, because error is also the name of the socket's getter.
    connect(socket.get(), QOverload<QBluetoothSocket::SocketError>::of(&QBluetoothSocket::error), this,
            [this, peer] { showStandingStatus(tr("No connection to %1: %2").arg(peer(), socket->errorString())); });
}
