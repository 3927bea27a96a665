#pragma once

#include <QDialog>

#include <functional>

namespace Ui {
class AnalysisDialog;
}

namespace veltrane {
class Automaton;
}

// A small window with the network figures of the automaton's lattice as copyable text. It only
// reads the automaton, when it opens and on Refresh; it never changes it or its timers.
class AnalysisDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AnalysisDialog(const veltrane::Automaton &automaton, QWidget *parent = nullptr);
    ~AnalysisDialog() override;

    // The figures as shown.
    QString text() const;

public slots:
    // Analyses the lattice as it stands now.
    void refresh();

private:
    const veltrane::Automaton &automaton;
    Ui::AnalysisDialog *ui;
};
