#pragma once

#include "fit/MetaDPrime.h"
#include "shell/CellTexts.h"
#include "views/BackgroundTask.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QChart;
class QChartView;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The Metacognition window of the rating program (View > Metacognition): meta-d', M-ratio and
// M-diff of the table in the main window (fit/MetaDPrime.h), read as confidence ratings. Two
// plots show each response's type-2 operating characteristic (how much more often confidence
// is high after a correct response than after an error): the observed points, the points and
// the curve of the fitted model, and chance. Below them the same report as sdtfit metad prints.
// The fit runs off the GUI thread; "Pad cells" adds 1/(2N) to every cell, as --pad does.
class MetacognitionWindow : public QWidget, public BusyWindow {
    Q_OBJECT
public:
    // The table of the main window, copied on the GUI thread.
    struct Table {
        std::string title;
        int count = 0;
        CellTexts cells;
    };
    using TableSource = std::function<Table()>;

    MetacognitionWindow(const QString& caption, TableSource source, QWidget* parent = nullptr);

    // Room for both plots above the report; ShowSecondaryWindow keeps it within the screen.
    QSize sizeHint() const override { return { 860, 860 }; }

    // Reads the main window's table, fits it off the GUI thread and shows the result, or why
    // there is none; a Cancel leaves the window as it was.
    void Refresh();
    void SetBusy(bool busy) override;

    const std::optional<MetaDFit>& Fit() const { return fit_; }
    QString Text() const;

    QLabel* StatusLabel = nullptr;
    QCheckBox* PadCheck = nullptr;
    QPushButton* RefreshButton = nullptr;
    QPushButton* CopyTextButton = nullptr;
    QChartView* NoiseRocView = nullptr;
    QChartView* SignalRocView = nullptr;
    QPlainTextEdit* ResultText = nullptr;

public slots:
    void RefreshButtonClick() { Refresh(); }
    void CopyTextButtonClick();

private:
    void ShowFit(const std::string& title, const MetaDFit& fit);
    void ShowProblem(const QString& message);
    void Plot(QChart* chart, const Type2Roc* roc, bool withModel = true);

    TableSource source_;
    std::optional<MetaDFit> fit_;
    bool busy_ = false;
};
