#pragma once

#include "analyses/TrialTables.h"
#include "fit/AnalysisKind.h"
#include "shell/TrialCounts.h"
#include "views/BackgroundTask.h"
#include "views/LazyFileDialog.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class QTimer;

// Data > Import Trials...: a trial-level file (one row per trial, shell/TrialCounts.h) counted
// into the window's tables. The user chooses the file and sees its first rows, picks the columns
// and values from lists filled from the file (the stimulus and its signal level, the rating and
// the order of its levels or the response and its yes level, the conditions, the grouping
// columns), sees the counts of every group as the mapping changes, and loads one group into the
// grid or all groups into a batch summary in the output pane. Reading and counting run off the
// GUI thread with progress and Cancel. The last mapping used for a file with the same columns
// is remembered (QSettings) and chosen again.
//
// The dialog is thin: the survey of the file, the counting and the tables are the core's.
class ImportTrialsDialog : public QDialog, public BusyWindow {
    Q_OBJECT
public:
    ImportTrialsDialog(const AnalysisKind& kind, QWidget* parent);

    // Reads the file's columns, first rows and levels and fills the lists, then chooses the
    // mapping remembered for its columns and counts. False when the file could not be read (a
    // box says why) or the reading was cancelled; the dialog is then as it was.
    bool OpenFile(const QString& path);
    // Counts the file with the mapping shown (at once; the controls ask for it as they change).
    void Recount();

    // What was counted last: nothing before a complete mapping, or when it failed.
    const std::optional<TrialCounts>& Counts() const { return counts_; }
    const std::vector<TrialTable>& Tables() const { return tables_; }
    // The group shown and loaded by Load Group.
    int SelectedGroup() const;
    // The text that says what the counting read, or why it failed.
    QString CountsText() const;

    void SetBusy(bool busy) override;

    // The trial file's name, typed or pasted: Enter opens it (a name that is already open reads it
    // again), and so does leaving the field with a new name.
    QLineEdit* FileEdit = nullptr;
    QPushButton* ChooseButton = nullptr;
    QTableWidget* Preview = nullptr;
    QComboBox* StimulusCombo = nullptr;
    QComboBox* SignalCombo = nullptr;
    QComboBox* NoiseCombo = nullptr; // "(the other level)" first
    QComboBox* ResponseKindCombo = nullptr; // rating: "a rating" or "yes or no"
    QComboBox* ResponseCombo = nullptr;
    QComboBox* YesCombo = nullptr;
    QComboBox* NoCombo = nullptr; // "(the other level)" first
    QComboBox* ConditionCombo = nullptr; // conditions only; "(none)" first
    QListWidget* LevelList = nullptr; // the rating's levels or the conditions, in order
    QListWidget* ByList = nullptr; // the grouping columns, checked
    QLabel* CountsLabel = nullptr;
    QComboBox* GroupCombo = nullptr;
    QTableWidget* CountsTable = nullptr;
    QPushButton* LoadGroupButton = nullptr;
    QPushButton* SummariseButton = nullptr;

signals:
    // Load Group: the table of the group chosen, for the grid.
    void LoadGroup(const TrialTable& table);
    // Summarise All Groups: every table, and the heading of their summary.
    void SummariseGroups(const std::vector<TrialTable>& tables, const QString& heading);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseFile();
    void OpenTypedFile(bool always);
    void FillColumns();
    void FillLevels(QComboBox* combo, const QString& column, const QStringList& guesses,
                    bool other = false);
    void FillLevelList();
    void UpdateControls();
    void ScheduleRecount();
    std::optional<TrialMapping> Mapping() const;
    void ShowCounts();
    void ShowGroup();
    void Remember() const;
    void Restore();
    QString SettingsKey() const;
    QStringList LevelsOf(const QString& column) const;
    bool IsRating() const;

    const AnalysisKind& kind_;
    LazyFileDialog openDialog_;
    QString path_;
    QString failedName_; // the name typed last that could not be opened
    std::optional<TrialSurvey> survey_;
    std::optional<TrialCounts> counts_;
    std::vector<TrialTable> tables_;
    QString failure_;
    QTimer* recountTimer_ = nullptr;
    bool filling_ = false; // the controls are being filled: no recount for each change
    QWidget* content_ = nullptr; // every control, disabled while the file is read
    QLabel* responseLabel_ = nullptr;
    QLabel* levelLabel_ = nullptr;
};
