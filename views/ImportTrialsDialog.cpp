/*
 * Turns a file with one row per trial into tables of counts that the user can load or summarise.
 * OpenFile surveys the file in the background, fills the selectors and puts back the mapping last
 * used for the same columns. Recount then reads the file again under the mapping chosen, and
 * leaves either counts_ and tables_ or a message in failure_ for ShowCounts to display. A change
 * to the mapping starts a short timer that ends in Recount. While filling_ is set such changes
 * start nothing, so code can refill the selectors freely.
 */
#include "views/ImportTrialsDialog.h"

#include "base/Failure.h"
#include "views/FailureBox.h"
#include "views/ScreenFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr std::size_t PreviewRows = 12;
// OtherLevel and NoCondition stand at index 0 of their combos. Mapping and Remember recognise them
// by that index and not by their text, so they must stay the first entries.
const QString OtherLevel = QStringLiteral("(the other level)");
const QString NoCondition = QStringLiteral("(none: one condition)");

// A string_view need not end in a null character, so its length is passed along with the pointer.
QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The progress of reading a source: the share of its bytes read, and Cancel.
TrialProgress ProgressOf(const TrialSource& source, WorkControl& control)
{
    // A source without a positive size reports no progress, which avoids a division by zero, but
    // can still be cancelled. With 1000 bytes, 250 done gives 0.25. The callback holds control by
    // reference and so must not outlive it.
    const double size = source.size > 0 ? static_cast<double>(source.size) : 0.0;
    return [size, &control](std::int64_t done) {
        if (size > 0)
            control.SetProgress(static_cast<double>(done) / size);
        return !control.CancelRequested();
    };
}

QComboBox* MakeCombo(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    // The width follows from the 14 characters below and not from the longest entry, so a file
    // with long column names or levels does not stretch the dialog.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(14);
    return combo;
}

} // namespace

ImportTrialsDialog::ImportTrialsDialog(const AnalysisKind& kind, QWidget* parent)
    : QDialog(parent)
    , kind_(kind)
    , openDialog_(this, { "TrialsOpenDialog",
                          QFileDialog::AcceptOpen,
                          QString(),
                          { "Trial files (*.csv *.tsv *.txt *.dat)", "All Files (*)" } })
{
    setObjectName("ImportTrialsDialog");
    setWindowTitle("Import Trials");
    auto* outer = new QVBoxLayout(this);
    content_ = new QWidget(this);
    content_->setObjectName("ImportContent");
    outer->addWidget(content_);
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);

    // Every label has an access key that takes the focus to its control; the tables are left
    // with Tab like any other control.
    auto* fileRow = new QHBoxLayout;
    auto* fileLabel = new QLabel("Trial &file:", content_);
    fileRow->addWidget(fileLabel);
    FileEdit = new QLineEdit(content_);
    FileEdit->setObjectName("FileEdit");
    FileEdit->setPlaceholderText("a CSV or TSV file with one row per trial and a header row; "
                                 "type or paste its name and press Enter, or choose it");
    FileEdit->setClearButtonEnabled(true);
    FileEdit->installEventFilter(this);
    fileLabel->setBuddy(FileEdit);
    fileRow->addWidget(FileEdit, 1);
    ChooseButton = new QPushButton("C&hoose File\u2026", content_);
    ChooseButton->setObjectName("ChooseButton");
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then open
    // the file chooser.
    ChooseButton->setAutoDefault(false);
    fileRow->addWidget(ChooseButton);
    layout->addLayout(fileRow);

    Preview = new QTableWidget(content_);
    Preview->setObjectName("Preview");
    Preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Preview->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    Preview->setMinimumHeight(140);
    Preview->setTabKeyNavigation(false);
    layout->addWidget(Preview, 2);

    auto* columns = new QHBoxLayout;
    auto* form = new QFormLayout;
    StimulusCombo = MakeCombo(content_, "StimulusCombo");
    form->addRow("S&timulus column:", StimulusCombo);
    SignalCombo = MakeCombo(content_, "SignalCombo");
    form->addRow("S&ignal level:", SignalCombo);
    NoiseCombo = MakeCombo(content_, "NoiseCombo");
    form->addRow("&Noise level:", NoiseCombo);
    // ResponseKindCombo and ConditionCombo are made for either sort of analysis and only hidden
    // where they do not apply, because Remember and Restore use both without asking which sort it
    // is.
    const bool conditions = kind_.trialUnits == TrialUnits::Conditions;
    ResponseKindCombo = MakeCombo(content_, "ResponseKindCombo");
    // The order matters: IsRating and Restore take index 0 as a rating and index 1 as yes or no.
    ResponseKindCombo->addItems({ "a rating", "yes or no" });
    if (!conditions)
        form->addRow("The r&esponse is:", ResponseKindCombo);
    else
        ResponseKindCombo->hide();
    ResponseCombo = MakeCombo(content_, "ResponseCombo");
    responseLabel_ = new QLabel("&Rating column:", content_);
    form->addRow(responseLabel_, ResponseCombo);
    // addRow sets the buddy only for a label it makes itself from a string. This label is made by
    // hand because its text changes later, so its access key needs the buddy set here.
    responseLabel_->setBuddy(ResponseCombo);
    YesCombo = MakeCombo(content_, "YesCombo");
    form->addRow("&Yes level:", YesCombo);
    NoCombo = MakeCombo(content_, "NoCombo");
    form->addRow("N&o level:", NoCombo);
    ConditionCombo = MakeCombo(content_, "ConditionCombo");
    if (conditions)
        form->addRow("&Condition column:", ConditionCombo);
    else
        ConditionCombo->hide();
    LevelList = new QListWidget(content_);
    LevelList->setObjectName("LevelList");
    // Dragging reorders the entries themselves, and Mapping passes the levels on in the order in
    // which they stand here.
    LevelList->setDragDropMode(QAbstractItemView::InternalMove);
    LevelList->setMaximumHeight(110);
    levelLabel_ = new QLabel("Rating or&der, low to high\n(drag to change):", content_);
    form->addRow(levelLabel_, LevelList);
    levelLabel_->setBuddy(LevelList);
    ByList = new QListWidget(content_);
    ByList->setObjectName("ByList");
    ByList->setMaximumHeight(110);
    form->addRow("One table &per\n(check columns):", ByList);
    columns->addLayout(form, 1);

    auto* countsColumn = new QVBoxLayout;
    CountsLabel = new QLabel(content_);
    CountsLabel->setObjectName("CountsLabel");
    CountsLabel->setWordWrap(true);
    CountsLabel->setTextFormat(Qt::PlainText); // it quotes the file's values
    CountsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    CountsLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    countsColumn->addWidget(CountsLabel);
    auto* groupRow = new QHBoxLayout;
    auto* groupLabel = new QLabel("Gro&up:", content_);
    groupRow->addWidget(groupLabel);
    GroupCombo = MakeCombo(content_, "GroupCombo");
    groupLabel->setBuddy(GroupCombo);
    groupRow->addWidget(GroupCombo, 1);
    countsColumn->addLayout(groupRow);
    CountsTable = new QTableWidget(content_);
    CountsTable->setObjectName("CountsTable");
    CountsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CountsTable->setTabKeyNavigation(false);
    countsColumn->addWidget(CountsTable, 1);
    columns->addLayout(countsColumn, 1);
    layout->addLayout(columns, 3);

    auto* buttons = new QDialogButtonBox(this);
    LoadGroupButton = buttons->addButton("&Load Group", QDialogButtonBox::AcceptRole);
    LoadGroupButton->setObjectName("LoadGroupButton");
    LoadGroupButton->setToolTip("The counts of the group shown go into the data grid");
    SummariseButton = buttons->addButton("Su&mmarise All Groups", QDialogButtonBox::ActionRole);
    SummariseButton->setObjectName("SummariseButton");
    SummariseButton->setToolTip("Every group's table is fitted and summarised in the output pane");
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName("CloseButton");
    // The layout belongs to content_, so adding the button box makes it a child of content_ too,
    // and SetBusy disables the buttons along with the rest.
    layout->addWidget(buttons);

    recountTimer_ = new QTimer(this);
    recountTimer_->setSingleShot(true);
    // Starting a timer that is already running begins its 150 ms anew, so a quick run of changes,
    // such as several checks in ByList, ends in a single count.
    recountTimer_->setInterval(150);
    connect(recountTimer_, &QTimer::timeout, this, [this] { Recount(); });

    connect(ChooseButton, &QPushButton::clicked, this, [this] { ChooseFile(); });
    // The levels offered for signal and noise belong to the stimulus column, so another column
    // refills both. Signal goes to the first guess that is found, noise to the other level.
    connect(StimulusCombo, &QComboBox::currentTextChanged, this, [this](const QString& column) {
        if (filling_)
            return;
        FillLevels(SignalCombo, column, { "1", "signal", "present", "old", "target", "yes", "true" });
        FillLevels(NoiseCombo, column, {}, true);
        ScheduleRecount();
    });
    // The kind of response decides whether the yes and no levels or the rating order apply, so the
    // label, the levels, the list and the enabled state all follow it before the recount.
    connect(ResponseKindCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (filling_)
            return;
        responseLabel_->setText(IsRating() ? "&Rating column:" : "&Response column:");
        FillLevels(YesCombo, ResponseCombo->currentText(), { "y", "yes", "j", "1", "old" });
        FillLevels(NoCombo, ResponseCombo->currentText(), {}, true);
        FillLevelList();
        UpdateControls();
        ScheduleRecount();
    });
    connect(ResponseCombo, &QComboBox::currentTextChanged, this, [this](const QString& column) {
        if (filling_)
            return;
        FillLevels(YesCombo, column, { "y", "yes", "j", "1", "old" });
        FillLevels(NoCombo, column, {}, true);
        FillLevelList();
        ScheduleRecount();
    });
    connect(ConditionCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (filling_)
            return;
        FillLevelList();
        ScheduleRecount();
    });
    // These handlers need no test of filling_, as ScheduleRecount makes it for them.
    for (QComboBox* combo : { SignalCombo, NoiseCombo, YesCombo, NoCombo })
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { ScheduleRecount(); });
    connect(LevelList->model(), &QAbstractItemModel::rowsMoved, this, [this] { ScheduleRecount(); });
    connect(ByList, &QListWidget::itemChanged, this, [this] { ScheduleRecount(); });
    // Another group needs no new count: its table is already in tables_ and is merely shown.
    connect(GroupCombo, &QComboBox::currentIndexChanged, this, [this] { ShowGroup(); });
    connect(LoadGroupButton, &QPushButton::clicked, this, [this] {
        const int group = SelectedGroup();
        if (group < 0)
            return;
        // The table is copied first because accept() closes the dialog and emits its own signals,
        // and what their receivers do must not affect the table sent afterwards.
        const TrialTable table = tables_[static_cast<std::size_t>(group)];
        accept();
        emit LoadGroup(table);
    });
    connect(SummariseButton, &QPushButton::clicked, this, [this] {
        if (tables_.empty())
            return;
        const std::vector<TrialTable> tables = tables_;
        QString heading = QString("Summary of %1 tables counted from %2")
                              .arg(tables.size())
                              .arg(QFileInfo(path_).fileName());
        // counts_ is tested before byColumns, and byColumns for being empty before front(), which
        // is undefined on an empty vector. Without a grouping column the heading ends with the
        // file name.
        if (counts_ && !counts_->byColumns.empty())
            heading += " (one per " + Text(counts_->byColumns.front()) + ")";
        accept();
        emit SummariseGroups(tables, heading);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    resize(SizeWithinScreen(*this, QSize(960, 680)));
    UpdateControls();
    // failure_ also carries plain prompts. With no file surveyed yet, ShowCounts shows this one
    // without the red of an error.
    failure_ = "Choose a trial file: one row per trial, a header row naming the columns.";
    ShowCounts();
}

// Disabling content_ disables all the controls at once. Enabling it again leaves those switched
// off one by one as they were, so UpdateControls then sets them by the present choices and
// results.
void ImportTrialsDialog::SetBusy(bool busy)
{
    content_->setEnabled(!busy);
    if (!busy)
        UpdateControls();
}

// Both tests are needed: in a conditions analysis ResponseKindCombo is hidden but may still stand
// at index 0, and the response must count as yes or no all the same.
bool ImportTrialsDialog::IsRating() const
{
    return kind_.trialUnits == TrialUnits::ResponseCategories
           && ResponseKindCombo->currentIndex() == 0;
}

void ImportTrialsDialog::ChooseFile()
{
    RunGuarded(this, [this] {
        // The chosen name comes as bytes in the file system's encoding and is decoded for display;
        // OpenFile encodes it again for reading. Without a name, nothing is opened.
        if (const std::optional<std::string> name = openDialog_.ChooseFileName(path_))
            OpenFile(QFile::decodeName(name->c_str()));
    });
}

// Enter in the name field opens the name typed there; it does not close the dialog with its
// default button. Leaving the field with a name not yet open opens it too.
bool ImportTrialsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FileEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OpenTypedFile(true);
            return true;
        }
    } else if (watched == FileEdit && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Opening a context menu or switching to another window takes the focus without the user
        // being done with the field, and a dialog being closed should not start to read a file.
        // The zero timer lets the focus change finish first, since opening can bring up a failure
        // box.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason
            && isVisible())
            QTimer::singleShot(0, this, [this] { OpenTypedFile(false); });
    }
    return QDialog::eventFilter(watched, event);
}

void ImportTrialsDialog::OpenTypedFile(bool always)
{
    QString typed = FileEdit->text().trimmed();
    // The length test keeps a lone quote from counting as both the opening and the closing one. A
    // quoted a.csv has 7 characters, and mid(1, 5) leaves the name.
    if (typed.size() >= 2 && typed.startsWith('"') && typed.endsWith('"'))
        typed = typed.mid(1, typed.size() - 2); // a name pasted in quotes
    // A file URL, as some file managers paste it, becomes a plain path, with escapes such as %20
    // decoded.
    if (typed.startsWith("file://"))
        typed = QUrl(typed).toLocalFile();
    // Leaving the field tries a name once: a name that failed is tried again only by Enter.
    if (typed.isEmpty() || (!always && (typed == path_ || typed == failedName_)))
        return;
    const QString path = QFileInfo(typed).absoluteFilePath();
    // What is kept is the name as typed, because that is what the test above compares. OpenFile
    // also returns false when the reading is cancelled, so leaving the field does not start a
    // cancelled file again.
    RunGuarded(this, [&] { failedName_ = OpenFile(path) ? QString() : typed; });
}

// Returns true only once the file has been surveyed and shown. The members and selectors change
// only after the survey has succeeded, so a failed or cancelled reading leaves the former file,
// its mapping and its counts in place.
bool ImportTrialsDialog::OpenFile(const QString& path)
{
    const std::string name = QFile::encodeName(path).toStdString();
    std::optional<TrialSurvey> survey;
    try {
        // The job works on its own copy of the name and touches no widget or member of the dialog,
        // as it runs in the background.
        survey = BackgroundTask::Compute<TrialSurvey>(
            this, "Reading the trial file\u2026", [name](WorkControl& control) {
                TrialSource source = OpenTrialFile(name);
                return SurveyTrials(source, PreviewRows, ProgressOf(source, control));
            });
    } catch (const Failure& failure) {
        ShowFailureBox(this, QFileInfo(path).fileName().toStdString() + ": " + failure.what());
        return false;
    }
    // An empty result means that the user cancelled, which calls for no message.
    if (!survey)
        return false;
    path_ = path;
    survey_ = std::move(*survey);
    // The old counts belong to the former file and must not stay on offer while the selectors are
    // filled for the new one.
    counts_.reset();
    tables_.clear();
    FileEdit->setText(path);

    Preview->clear();
    Preview->setColumnCount(static_cast<int>(survey_->columns.size()));
    Preview->setRowCount(static_cast<int>(survey_->firstRows.size()));
    QStringList headers;
    for (const std::string& column : survey_->columns)
        headers << Text(column);
    Preview->setHorizontalHeaderLabels(headers);
    // A row may have more or fewer values than the header has columns. Surplus values are left
    // out, and missing ones leave their cells empty.
    for (std::size_t r = 0; r < survey_->firstRows.size(); ++r)
        for (std::size_t c = 0; c < survey_->firstRows[r].size() && c < survey_->columns.size(); ++c)
            Preview->setItem(static_cast<int>(r), static_cast<int>(c),
                             new QTableWidgetItem(Text(survey_->firstRows[r][c])));
    Preview->resizeColumnsToContents();
    // Long values are cut to 220 pixels so that one column cannot fill the preview: a width of 500
    // becomes 220, while 80 stays.
    for (int c = 0; c < Preview->columnCount(); ++c)
        Preview->setColumnWidth(c, std::min(Preview->columnWidth(c), 220));

    // The order matters: Restore looks up the remembered names among the entries that FillColumns
    // has just made, and Recount reads the mapping from the result. Recount runs at once here,
    // without the timer's delay.
    FillColumns();
    Restore();
    UpdateControls();
    Recount();
    return true;
}

// Looks the column up by its displayed name and takes the first match; levels runs parallel to
// columns. An unknown or empty name, or no surveyed file, gives an empty list.
QStringList ImportTrialsDialog::LevelsOf(const QString& column) const
{
    QStringList levels;
    if (!survey_)
        return levels;
    for (std::size_t i = 0; i < survey_->columns.size(); ++i)
        if (Text(survey_->columns[i]) == column) {
            for (const std::string& level : survey_->levels[i])
                levels << Text(level);
            break;
        }
    return levels;
}

// Resets every selector to the columns of the surveyed file, so survey_ must be set. The level
// combos and the level list stay empty until a column is chosen or Restore fills them.
void ImportTrialsDialog::FillColumns()
{
    filling_ = true;
    QStringList columns;
    for (const std::string& column : survey_->columns)
        columns << Text(column);
    for (QComboBox* combo : { StimulusCombo, ResponseCombo }) {
        combo->clear();
        // The blank first entry means that no column is chosen yet; Mapping then returns nothing
        // and Recount asks for the column.
        combo->addItem(QString());
        combo->addItems(columns);
    }
    ConditionCombo->clear();
    ConditionCombo->addItem(NoCondition);
    ConditionCombo->addItems(columns);
    ByList->clear();
    for (const QString& column : columns) {
        auto* item = new QListWidgetItem(column, ByList);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // Setting the check state emits itemChanged, which starts no count here because filling_
        // is set.
        item->setCheckState(Qt::Unchecked);
    }
    for (QComboBox* combo : { SignalCombo, NoiseCombo, YesCombo, NoCombo })
        combo->clear();
    LevelList->clear();
    filling_ = false;
}

// Fills a level combo from a column and selects the first guess that is found, or else entry 0,
// which is the other level where that is offered. The order of the guesses decides, not that of
// the levels.
void ImportTrialsDialog::FillLevels(QComboBox* combo, const QString& column,
                                    const QStringList& guesses, bool other)
{
    // Restore calls this with filling_ already set, so the former value is put back at the end;
    // simply clearing the flag would let the rest of Restore start counts.
    const bool wasFilling = filling_;
    filling_ = true;
    combo->blockSignals(true);
    combo->clear();
    const QStringList levels = LevelsOf(column);
    if (other)
        combo->addItem(OtherLevel);
    combo->addItems(levels);
    int chosen = 0;
    for (const QString& guess : guesses) {
        // MatchFixedString compares whole texts without regard to case. For the levels No and Yes,
        // the guess y finds nothing and the guess yes finds index 1.
        const int at = combo->findText(guess, Qt::MatchFixedString);
        if (at >= 0) {
            chosen = at;
            break;
        }
    }
    combo->setCurrentIndex(combo->count() > 0 ? chosen : -1);
    combo->blockSignals(false);
    filling_ = wasFilling;
}

// Lists the levels whose order matters: those of the condition column in a conditions analysis, or
// of the response column for a rating. A yes or no response, or no condition column, leaves the
// list empty.
void ImportTrialsDialog::FillLevelList()
{
    const bool conditions = kind_.trialUnits == TrialUnits::Conditions;
    QString column;
    if (conditions)
        column = ConditionCombo->currentIndex() > 0 ? ConditionCombo->currentText() : QString();
    else if (IsRating())
        column = ResponseCombo->currentText();
    LevelList->clear();
    if (column.isEmpty() || !survey_)
        return;
    bool many = false;
    for (std::size_t i = 0; i < survey_->columns.size(); ++i)
        if (Text(survey_->columns[i]) == column)
            many = survey_->manyLevels[i];
    if (many) {
        auto* item = new QListWidgetItem("(more than 200 levels: numbers in ascending order)",
                                         LevelList);
        // An entry without flags can be neither dragged nor selected, and it marks the line as a
        // note: Mapping skips such entries and so passes no order of levels.
        item->setFlags(Qt::NoItemFlags);
        return;
    }
    LevelList->addItems(LevelsOf(column));
}

// Sets the enabled state from the present choices and from tables_, so it has to run after either
// changes. Loading and summarising need at least one table.
void ImportTrialsDialog::UpdateControls()
{
    const bool rating = IsRating();
    const bool conditions = kind_.trialUnits == TrialUnits::Conditions;
    YesCombo->setEnabled(!rating);
    NoCombo->setEnabled(!rating);
    const bool ordered = conditions ? ConditionCombo->currentIndex() > 0 : rating;
    LevelList->setEnabled(ordered);
    levelLabel_->setText(conditions ? "Condition or&der\n(drag to change):"
                                    : "Rating or&der, low to high\n(drag to change):");
    LoadGroupButton->setEnabled(!tables_.empty());
    SummariseButton->setEnabled(!tables_.empty());
}

// Does nothing while code fills the selectors, or before a file has been surveyed, when there is
// nothing to count.
void ImportTrialsDialog::ScheduleRecount()
{
    if (!filling_ && survey_)
        recountTimer_->start();
}

// Reads the mapping from the selectors, or returns nothing while a required choice is missing: the
// stimulus column, its signal level, the response column and, unless it is a rating, the yes
// level.
std::optional<TrialMapping> ImportTrialsDialog::Mapping() const
{
    TrialMapping m;
    m.stimulus = Utf8(StimulusCombo->currentText());
    m.signal = Utf8(SignalCombo->currentText());
    // Index 0 is the other level, which leaves noise unset instead of passing the text of the
    // entry on as a level; no is treated likewise below.
    if (NoiseCombo->currentIndex() > 0)
        m.noise = Utf8(NoiseCombo->currentText());
    const std::string response = Utf8(ResponseCombo->currentText());
    if (m.stimulus.empty() || m.signal.empty() || response.empty())
        return std::nullopt;
    // Takes the levels in the order shown, so dragging 3 above 1 and 2 gives 3, 1, 2.
    auto listed = [this] {
        std::vector<std::string> levels;
        for (int i = 0; i < LevelList->count(); ++i)
            if (LevelList->item(i)->flags() != Qt::NoItemFlags)
                levels.push_back(Utf8(LevelList->item(i)->text()));
        return levels;
    };
    if (IsRating()) {
        m.rating = response;
        m.ratingLevels = listed();
    } else {
        m.response = response;
        m.yes = Utf8(YesCombo->currentText());
        if (m.yes.empty())
            return std::nullopt;
        if (NoCombo->currentIndex() > 0)
            m.no = Utf8(NoCombo->currentText());
    }
    if (kind_.trialUnits == TrialUnits::Conditions && ConditionCombo->currentIndex() > 0) {
        m.condition = Utf8(ConditionCombo->currentText());
        m.conditionLevels = listed();
    }
    for (int i = 0; i < ByList->count(); ++i)
        if (ByList->item(i)->checkState() == Qt::Checked)
            m.by.push_back(Utf8(ByList->item(i)->text()));
    return m;
}

// Counts the whole file under the present mapping. It ends with either failure_ set and no tables,
// or counts_ and tables_ set together, which ShowCounts and ShowGroup rely on.
void ImportTrialsDialog::Recount()
{
    // OpenFile calls this directly, and a timer still running from an earlier change would make it
    // count a second time.
    recountTimer_->stop();
    counts_.reset();
    tables_.clear();
    failure_.clear();
    const std::optional<TrialMapping> mapping = Mapping();
    if (!survey_) {
        failure_ = "Choose a trial file: one row per trial, a header row naming the columns.";
    } else if (!mapping) {
        failure_ = IsRating() ? "Choose the stimulus column and its signal level, and the rating "
                                "column."
                              : "Choose the stimulus column and its signal level, and the "
                                "response column and its yes level.";
    } else {
        try {
            const std::string name = QFile::encodeName(path_).toStdString();
            // The file is opened and read afresh, since the survey keeps only its first rows and
            // the levels. The job gets copies of the name and the mapping, so it does not depend
            // on the selectors.
            std::optional<TrialCounts> counted = BackgroundTask::Compute<TrialCounts>(
                this, "Counting the trials\u2026", [name, m = *mapping](WorkControl& control) {
                    TrialSource source = OpenTrialFile(name);
                    return CountTrials(source, m, ProgressOf(source, control));
                });
            if (!counted) {
                failure_ = "Counting cancelled: change the mapping to count again.";
            } else {
                // The tables must be made before the next line moves the counts out of counted.
                // Remember comes last, so only a mapping that gave tables is stored.
                tables_ = MakeTrialTables(kind_, *counted, Utf8(QFileInfo(path_).fileName()));
                counts_ = std::move(counted);
                Remember();
            }
        } catch (const Failure& failure) {
            failure_ = Text(failure.what());
            // MakeTrialTables may fail after the counting itself succeeded, so both results are
            // cleared to keep them in step.
            tables_.clear();
            counts_.reset();
        }
    }
    ShowCounts();
    UpdateControls();
}

QString ImportTrialsDialog::CountsText() const
{
    return CountsLabel->text();
}

void ImportTrialsDialog::ShowCounts()
{
    if (!failure_.isEmpty()) {
        // The message is red only once a file has been surveyed; before that it is a prompt and
        // not an error.
        CountsLabel->setStyleSheet(counts_ || survey_ ? "color: #a00000" : "");
        CountsLabel->setText(failure_);
    } else if (counts_) {
        CountsLabel->setStyleSheet("");
        QStringList lines;
        for (const std::string& note : counts_->ReadingNotes())
            lines << Text(note);
        CountsLabel->setText(lines.join('\n'));
    }
    // The position in the list is kept across a recount as far as it still exists: 5 with only 3
    // groups left becomes 2, and -1 becomes 0. No tables are handled apart, because std::clamp is
    // undefined when its upper bound is below the lower.
    const int before = GroupCombo->currentIndex();
    // Clearing and refilling would otherwise call ShowGroup for passing selections; it is called
    // once at the end instead.
    GroupCombo->blockSignals(true);
    GroupCombo->clear();
    for (const TrialTable& table : tables_)
        GroupCombo->addItem(QString("%1 (%2 trials)")
                                .arg(table.label.empty() ? QString("All trials") : Text(table.label))
                                .arg(table.trials));
    GroupCombo->setCurrentIndex(tables_.empty() ? -1
                                                : std::clamp(before, 0, GroupCombo->count() - 1));
    GroupCombo->blockSignals(false);
    ShowGroup();
}

// The combo's index is also the index into tables_, because ShowCounts adds one entry per table in
// the same order. -1 stands for no group.
int ImportTrialsDialog::SelectedGroup() const
{
    return tables_.empty() ? -1 : GroupCombo->currentIndex();
}

void ImportTrialsDialog::ShowGroup()
{
    // clear() removes the items and headers but keeps the numbers of rows and columns, so these
    // are set to 0 below when there is nothing to show.
    CountsTable->clear();
    const int group = SelectedGroup();
    if (group < 0 || !counts_) {
        CountsTable->setRowCount(0);
        CountsTable->setColumnCount(0);
        return;
    }
    const TrialTable& table = tables_[static_cast<std::size_t>(group)];
    const int units = *table.contents.count;
    const int cells = static_cast<int>(kind_.cellKinds.size());
    const auto [columns, rows] = kind_.GridExtent(units);
    CountsTable->setColumnCount(columns);
    CountsTable->setRowCount(rows);
    const std::vector<std::string>& unitNames = kind_.trialUnits == TrialUnits::Conditions
                                                    ? counts_->conditions
                                                    : counts_->categories;
    QStringList unitLabels, cellLabels;
    // A unit with an empty name is headed 1, so that its header does not stay blank.
    for (const std::string& name : unitNames)
        unitLabels << (name.empty() ? QString("1") : Text(name));
    for (const CellKind& cell : kind_.cellKinds)
        cellLabels << Text(cell.label);
    // Units and cell kinds swap places with the analysis's axis, and the headers must follow the
    // same layout as GridExtent and GridCell.
    if (kind_.unitAxis == UnitAxis::Columns) {
        CountsTable->setHorizontalHeaderLabels(unitLabels);
        CountsTable->setVerticalHeaderLabels(cellLabels);
    } else {
        CountsTable->setVerticalHeaderLabels(unitLabels);
        CountsTable->setHorizontalHeaderLabels(cellLabels);
    }
    for (int unit = 0; unit < units; ++unit)
        for (int cell = 0; cell < cells; ++cell) {
            // GridCell gives the column first, while setItem takes the row first. The table takes
            // ownership of the item.
            const auto [column, row] = kind_.GridCell(unit, cell);
            auto* item = new QTableWidgetItem(
                QString::number(TrialTableCount(kind_, table, unit, cell)));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            CountsTable->setItem(row, column, item);
        }
    CountsTable->resizeColumnsToContents();
}

// Files with the same column names in the same order share one remembered mapping per kind of
// analysis. The hash only serves to make a key of fixed length from any number of names. Needs
// survey_ to be set.
QString ImportTrialsDialog::SettingsKey() const
{
    QByteArray columns;
    for (const std::string& column : survey_->columns) {
        columns += QByteArray::fromStdString(column);
        // The separator keeps different headers apart: without it, the columns ab, c and a, bc
        // would give the same bytes.
        columns += '\x1f';
    }
    return "ImportTrials/" + QString(kind_.name.data()) + "/"
           + QCryptographicHash::hash(columns, QCryptographicHash::Sha1).toHex();
}

void ImportTrialsDialog::Remember() const
{
    QVariantMap m;
    m["stimulus"] = StimulusCombo->currentText();
    m["signal"] = SignalCombo->currentText();
    // The entry for the other level is stored as an empty text, not as its label, so a stored text
    // is always a level of the file; the condition is treated likewise.
    m["noise"] = NoiseCombo->currentIndex() > 0 ? NoiseCombo->currentText() : QString();
    m["rating"] = IsRating();
    m["response"] = ResponseCombo->currentText();
    m["yes"] = YesCombo->currentText();
    m["no"] = NoCombo->currentIndex() > 0 ? NoCombo->currentText() : QString();
    m["condition"] = ConditionCombo->currentIndex() > 0 ? ConditionCombo->currentText() : QString();
    QStringList levels, by;
    for (int i = 0; i < LevelList->count(); ++i)
        levels << LevelList->item(i)->text();
    for (int i = 0; i < ByList->count(); ++i)
        if (ByList->item(i)->checkState() == Qt::Checked)
            by << ByList->item(i)->text();
    m["levels"] = levels;
    m["by"] = by;
    QSettings().setValue(SettingsKey(), m);
}

// Puts back the mapping stored for the same columns, or leaves the selectors as FillColumns made
// them when none is stored. The handlers are muted meanwhile, so it does their work itself: each
// column is chosen before its levels are filled, and the kind of response before IsRating is
// asked. The caller then updates the controls and counts.
void ImportTrialsDialog::Restore()
{
    const QVariantMap m = QSettings().value(SettingsKey()).toMap();
    if (m.isEmpty())
        return;
    filling_ = true;
    // A text that is no longer among the entries leaves the combo as it is.
    auto choose = [](QComboBox* combo, const QString& text) {
        const int at = combo->findText(text);
        if (at >= 0)
            combo->setCurrentIndex(at);
    };
    choose(StimulusCombo, m["stimulus"].toString());
    // The remembered level is passed as the only guess, so entry 0 is taken if the column no
    // longer has it.
    FillLevels(SignalCombo, StimulusCombo->currentText(), { m["signal"].toString() });
    FillLevels(NoiseCombo, StimulusCombo->currentText(), { m["noise"].toString() }, true);
    ResponseKindCombo->setCurrentIndex(m["rating"].toBool() ? 0 : 1);
    responseLabel_->setText(IsRating() ? "&Rating column:" : "&Response column:");
    choose(ResponseCombo, m["response"].toString());
    FillLevels(YesCombo, ResponseCombo->currentText(), { m["yes"].toString() });
    FillLevels(NoCombo, ResponseCombo->currentText(), { m["no"].toString() }, true);
    const QString condition = m["condition"].toString();
    // A condition column that is not found gives -1, which max turns into 0, the entry for no
    // condition.
    ConditionCombo->setCurrentIndex(condition.isEmpty() ? 0 : std::max(0, ConditionCombo->findText(condition)));
    FillLevelList();
    // The order chosen last, where the levels are the same.
    const QStringList levels = m["levels"].toStringList();
    QStringList now;
    for (int i = 0; i < LevelList->count(); ++i)
        now << LevelList->item(i)->text();
    // Sorted copies compare which levels there are and not their order: a remembered 3, 1, 2
    // matches 1, 2, 3 now and is put back, while 1, 2 does not match and leaves the file's order.
    QStringList sortedNow = now, sortedThen = levels;
    sortedNow.sort();
    sortedThen.sort();
    if (!levels.isEmpty() && sortedNow == sortedThen) {
        LevelList->clear();
        LevelList->addItems(levels);
    }
    const QStringList by = m["by"].toStringList();
    for (int i = 0; i < ByList->count(); ++i)
        ByList->item(i)->setCheckState(by.contains(ByList->item(i)->text()) ? Qt::Checked
                                                                            : Qt::Unchecked);
    filling_ = false;
}
