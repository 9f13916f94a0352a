#pragma once

#include "views/DataForm.h"

// The main window of the rating program: a 2 x K grid of noise (row 0) and signal (row 1)
// counts, one column per rating category.
class TRateForm : public TDataForm {
    Q_OBJECT
public:
    explicit TRateForm(QWidget* parent = nullptr);

    QLineEdit* RespCountEdit = nullptr; // the count field: number of response categories

public slots:
    void RespCountEditExit();

protected:
    RunJob RunAnalysis() override;
    void FillExample() override;
    void ClearCellBlock() override;
    void CountEditExit() override { RespCountEditExit(); }
};
