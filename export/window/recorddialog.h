#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class RecordDialog;
}

namespace veltrane {

enum class Film { Mp4, Gif, None };

// What a recording writes: numbered frames into folder, one every `every` generations, and a film.
struct RecordingSettings
{
    QString folder;
    int every = 1;
    Film film = Film::Mp4;

    // The film's file in the folder ("recording.mp4" or "recording.gif"); "" for Film::None.
    QString filmPath() const;
};

// Asks for the settings of a recording.
class RecordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RecordDialog(QWidget *parent = nullptr);
    ~RecordDialog() override;

    RecordingSettings settings() const;

private:
    std::unique_ptr<Ui::RecordDialog> ui;
};

} // namespace veltrane
