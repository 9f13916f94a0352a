#pragma once

#include "views/DataForm.h"

class MetacognitionWindow;

// The main window of the rating program: a 2 x K grid of noise (row 0) and signal (row 1)
// counts, one column per rating category.
class TRateForm : public TDataForm {
    Q_OBJECT
public:
    explicit TRateForm(QWidget* parent = nullptr);

    QLineEdit* RespCountEdit = nullptr; // the count field: number of response categories
    // View > Metacognition: meta-d' of the table read as confidence ratings, made on first use.
    MetacognitionWindow* MetaWindow = nullptr;
    QAction* Metacognition1 = nullptr;

public slots:
    void RespCountEditExit();
    void Metacognition1Click();

protected:
    RunJob RunAnalysis() override;
    void FillExample() override;
    void ClearCellBlock() override;
    void CountEditExit() override { RespCountEditExit(); }
};
