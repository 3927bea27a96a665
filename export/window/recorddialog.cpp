/*
 * Runs the dialog that asks for a recording's folder, frame interval and film, and names the
 * film's file. The widgets hold the state; settings() reads them afresh at each call.
 */
#include "recorddialog.h"
#include "ui_recorddialog.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QSpinBox>

namespace veltrane {

QString RecordingSettings::filmPath() const
{
    switch (film) {
    case Film::Mp4:
        return QDir(folder).filePath(QStringLiteral("recording.mp4"));
    case Film::Gif:
        return QDir(folder).filePath(QStringLiteral("recording.gif"));
    case Film::None:
        break;
    }
    return QString();
}

RecordDialog::RecordDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::RecordDialog>())
{
    ui->setupUi(this);
    const auto nameUnit = [this](int every) { ui->everyBox->setSuffix(every == 1 ? tr(" generation") : tr(" generations")); };
    // Called once by hand, because valueChanged does not fire for the value the form starts with.
    nameUnit(ui->everyBox->value());
    connect(ui->everyBox, qOverload<int>(&QSpinBox::valueChanged), this, nameUnit);
    connect(ui->browseButton, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, tr("Folder of the recording"), ui->folderEdit->text());
        // A cancelled folder dialog returns an empty string, and the folder typed before stays.
        if (!folder.isEmpty())
            ui->folderEdit->setText(QDir::toNativeSeparators(folder));
    });
}

RecordDialog::~RecordDialog() = default;

RecordingSettings RecordDialog::settings() const
{
    RecordingSettings s;
    s.folder = QDir::fromNativeSeparators(ui->folderEdit->text().trimmed());
    s.every = ui->everyBox->value();
    // The box's entries must stand in the order of Film: index 1 becomes Film::Gif.
    s.film = Film(ui->filmBox->currentIndex());
    return s;
}

} // namespace veltrane
