/*
 * Undoes and redoes a step by handing the restore callback the fields of both sides and then
 * writing cells back, the whole grid or only the changed ones. The grid is held by reference and
 * must outlive the step.
 */
#include "views/FormUndo.h"

#include <utility>

FormChange::FormChange(const QString& name, FormFields before, FormFields after, CellEdit cells,
                       CellGridModel& grid, RestoreFields restore, int mergeId)
    : QUndoCommand(name)
    , before_(std::move(before))
    , after_(std::move(after))
    , cells_(std::move(cells))
    , grid_(grid)
    , restore_(std::move(restore))
    , mergeId_(mergeId)
{
}

void FormChange::undo()
{
    restore_(before_, after_);
    if (cells_.wholeGrid)
        grid_.SetAllCells(cells_.wholeGrid->first);
    else
        grid_.SetCellTexts(cells_.changes, true);
    done_ = false;
}

void FormChange::redo()
{
    // The first redo is the push of a step that has already happened.
    if (done_)
        return;
    restore_(after_, before_);
    if (cells_.wholeGrid)
        grid_.SetAllCells(cells_.wholeGrid->second);
    else
        grid_.SetCellTexts(cells_.changes, false);
    done_ = true;
}

bool FormChange::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const FormChange*>(other);
    // A step that changed cells stays separate, since merging takes over only the later fields.
    // before_ stays, so one undo goes back past both.
    if (mergeId_ < 0 || next->mergeId_ != mergeId_ || !cells_.Empty() || !next->cells_.Empty())
        return false;
    after_ = next->after_;
    return true;
}
