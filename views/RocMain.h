#pragma once

#include "views/DataForm.h"

// The main window of the conditions program: an M x 4 grid, one row per condition with its
// rejections, false alarms, misses and hits.
class TRTForm : public TDataForm {
    Q_OBJECT
public:
    explicit TRTForm(QWidget* parent = nullptr);

    QLineEdit* TableCountEdit = nullptr; // the count field: number of conditions

public slots:
    void TableCountEditExit();

protected:
    RunJob RunAnalysis() override;
    void FillExample() override;
    void ClearCellBlock() override;
    void CountEditExit() override { TableCountEditExit(); }
};
