#pragma once

#include "views/CellGridModel.h"

#include <QString>
#include <QUndoCommand>

#include <functional>

// The fields of a main window besides its cells that a step of the undo history restores, the
// data file the data came from among them: undoing Example gives back the loaded data and the
// name of their file in the title bar.
struct FormFields {
    QString title;
    QString countText;
    bool equal = false;
    int tableSize = 0;
    int shownCount = 0;
    QString dataFile; // absolute; empty for data that have none

    bool operator==(const FormFields&) const = default;
};

// One step of a main window's undo history: the fields before and after it and the cells it
// changed. Undo and redo restore only the fields that the step changed, so undoing a typed cell
// does not take back a count changed since. The step has already happened when it is pushed.
class FormChange : public QUndoCommand {
public:
    // Sets the fields of `to` that differ from those of `from`.
    using RestoreFields = std::function<void(const FormFields& to, const FormFields& from)>;

    // Title typing merges into one step, as a line edit's own history does; the window gives each
    // stay in the title field another id (TitleTypingId or the next), so that they do not merge.
    static constexpr int TitleTypingId = 1;

    FormChange(const QString& name, FormFields before, FormFields after, CellEdit cells,
               CellGridModel& grid, RestoreFields restore, int mergeId = -1);

    void undo() override;
    void redo() override;
    int id() const override { return mergeId_; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    FormFields before_, after_;
    CellEdit cells_;
    CellGridModel& grid_;
    RestoreFields restore_;
    int mergeId_;
    bool done_ = true;
};
