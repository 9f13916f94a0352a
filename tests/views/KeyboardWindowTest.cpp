// The main windows used from the keyboard alone: Tab through every control and out of the grid,
// the focus kept over a command that works off the GUI thread, the Edit menu, a block pasted
// into an open cell editor.
#include "tests/views/UiTestSupport.h"
#include "views/ApplicationInfo.h"
#include "views/RateMain.h"
#include "views/RocMain.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include <memory>
#include <tuple>

namespace {

QModelIndex At(TDataForm& form, int column, int row)
{
    return form.Grid().index(row, column);
}

QWidget* Focused()
{
    return QApplication::focusWidget();
}

std::unique_ptr<TDataForm> MakeForm(const QString& program)
{
    if (program == "rating")
        return std::make_unique<TRateForm>();
    return std::make_unique<TRTForm>();
}

} // namespace

class KeyboardWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qApp->setProperty(ApplicationTitleProperty, "Ordavin: SDT fit to rating data");
    }

    void program_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("Ordavin") << "rating";
        QTest::newRow("Borvane") << "conditions";
    }

    // Tab from the title visits every control once, the grid's cells on the way, and comes back:
    // no control is out of reach and the grid does not hold the focus for ever.
    void tabReachesEveryControl_data() { program_data(); }
    void tabReachesEveryControl()
    {
        QFETCH(QString, program);
        auto form = MakeForm(program);
        QVERIFY(ShowActive(*form));
        form->TitleEdit->setFocus();
        QList<QWidget*> visited { form->TitleEdit };
        for (int i = 0; i < 200 && (visited.size() == 1 || Focused() != form->TitleEdit); ++i) {
            QTest::keyClick(Focused(), Qt::Key_Tab);
            if (Focused() != visited.last())
                visited << Focused();
        }
        QCOMPARE(Focused(), form->TitleEdit);
        for (QPushButton* button : form->centralWidget()->findChildren<QPushButton*>())
            QVERIFY2(visited.contains(button), qPrintable(button->objectName()));
        QVERIFY(visited.contains(form->DataGrid));
        QVERIFY(visited.contains(form->EqualCheck));
        QVERIFY(visited.contains(form->OutMemo));
        QCOMPARE(visited.count(form->DataGrid), 1); // entered once, left once
    }

    // Tab at the last cell and Shift+Tab at the first leave the grid; Ctrl+Tab and
    // Ctrl+Shift+Tab leave it from any cell; Tab in the last cell's open editor commits it and
    // leaves. The Run button is then two Tabs away.
    void tabLeavesTheGrid()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        auto* run = NamedChild(form, "RunButton");
        auto* clearData = NamedChild(form, "ClearDataButton");
        ModalAnswerer answer; // none expected
        form.ExampleButtonClick();
        form.DataGrid->setFocus();
        form.DataGrid->setCurrentIndex(At(form, 4, 1));
        QTest::keyClick(form.DataGrid, Qt::Key_Tab);
        QCOMPARE(form.DataGrid->currentIndex(), At(form, 5, 1)); // within the grid
        QCOMPARE(Focused(), form.DataGrid);
        QTest::keyClick(form.DataGrid, Qt::Key_Tab);
        QCOMPARE(Focused(), clearData);
        QTest::keyClick(Focused(), Qt::Key_Tab);
        QTest::keyClick(Focused(), Qt::Key_Tab);
        QCOMPARE(Focused(), run);
        QTest::keyClick(run, Qt::Key_Space);
        QVERIFY(form.OutMemo->toPlainText().startsWith("Signal Detection analysis"));
        QCOMPARE(Focused(), run); // back after the Run

        form.DataGrid->setFocus();
        form.DataGrid->setCurrentIndex(At(form, 0, 0));
        QTest::keyClick(form.DataGrid, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Focused(), form.EqualCheck);

        using Leave = std::tuple<Qt::KeyboardModifiers, Qt::Key, QWidget*>;
        for (const auto& [modifiers, key, target] :
             { Leave { Qt::ControlModifier, Qt::Key_Tab, clearData },
               Leave { Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backtab,
                       form.EqualCheck } }) {
            form.DataGrid->setFocus();
            form.DataGrid->setCurrentIndex(At(form, 1, 0));
            QTest::keyClick(form.DataGrid, key, modifiers);
            QCOMPARE(Focused(), target);
            QCOMPARE(form.DataGrid->currentIndex(), At(form, 1, 0));
        }

        form.DataGrid->setFocus();
        form.DataGrid->setCurrentIndex(At(form, 5, 1));
        QTest::keyClicks(form.DataGrid, "7");
        QWidget* editor = Focused();
        QVERIFY(form.DataGrid->isAncestorOf(editor));
        QTest::keyClick(editor, Qt::Key_Tab);
        QCOMPARE(Focused(), clearData);
        QCOMPARE(form.Grid().CellText(5, 1), QString("7"));
        QCOMPARE(answer.boxes.size(), std::size_t { 0 });
    }

    // The Edit menu as desktop programs have it, with the standard shortcuts, acting on the
    // control with the focus.
    void editMenu()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        QStringList menus;
        for (QAction* a : form.menuBar()->actions())
            menus << a->text();
        QCOMPARE(menus, (QStringList { "&Data", "&Edit", "&Run", "&Output", "&View", "&Help" }));
        QStringList items;
        for (QAction* a : NamedChild<QMenu>(form, "Edit1")->actions())
            if (!a->isSeparator())
                items << a->text().remove('&') + " " + a->shortcut().toString();
        QCOMPARE(items,
                 (QStringList { "Undo Ctrl+Z", "Redo Ctrl+Shift+Z", "Cut Ctrl+X", "Copy Ctrl+C",
                                "Paste Ctrl+V", "Delete Del", "Select All Ctrl+A" }));

        form.ExampleButtonClick();
        form.DataGrid->setFocus();
        NamedChild<QAction>(form, "SelectAll1")->trigger();
        NamedChild<QAction>(form, "Copy2")->trigger();
        QCOMPARE(QApplication::clipboard()->text(),
                 QString("166\t161\t138\t128\t63\t43\n47\t65\t66\t92\t136\t294\n"));
        NamedChild<QAction>(form, "Delete1")->trigger();
        QCOMPARE(form.Grid().CellText(5, 1), QString());
        form.Undo1->trigger();
        QCOMPARE(form.Grid().CellText(5, 1), QString("294"));

        // In the title field the same items edit the field, and undo walks the window's history.
        form.TitleEdit->setFocus();
        NamedChild<QAction>(form, "SelectAll1")->trigger();
        NamedChild<QAction>(form, "Cut1")->trigger();
        QCOMPARE(form.TitleEdit->text(), QString());
        QCOMPARE(QApplication::clipboard()->text(),
                 QString("Example from Chapter 5 of Corvash: Velmarra"));
        NamedChild<QAction>(form, "Paste1")->trigger();
        NamedChild<QAction>(form, "Paste1")->trigger();
        QCOMPARE(form.TitleEdit->text(),
                 QString("Example from Chapter 5 of Corvash: Velmarra").repeated(2));
        form.Undo1->trigger();
        QCOMPARE(form.TitleEdit->text(), QString("Example from Chapter 5 of Corvash: Velmarra"));
    }

    // The Edit menu opened from the keyboard (Alt with its key, or Alt and then its key) acts on
    // the control the menu bar took the focus from, with the text that was selected in it.
    void editMenuFromTheKeyboard()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        auto* editMenu = NamedChild<QMenu>(form, "Edit1");
        const auto chooseFromEdit = [&](bool altAlone, Qt::Key item) {
            QApplication::clipboard()->clear();
            if (altAlone) {
                QTest::keyClick(Focused(), Qt::Key_Alt);
                QTest::keyClick(Focused(), Qt::Key_E);
            } else {
                QTest::keyClick(Focused(), Qt::Key_E, Qt::AltModifier);
            }
            HELPER_VERIFY(QTest::qWaitFor([&] { return editMenu->isVisible(); }));
            QTest::keyClick(editMenu, item);
            HELPER_VERIFY(QTest::qWaitFor([&] { return !editMenu->isVisible(); }));
            return true;
        };
        for (const bool altAlone : { false, true }) {
            form.DataGrid->setFocus();
            form.DataGrid->setCurrentIndex(At(form, 0, 0));
            QVERIFY(chooseFromEdit(altAlone, Qt::Key_A));
            QVERIFY(chooseFromEdit(altAlone, Qt::Key_C));
            QCOMPARE(QApplication::clipboard()->text(),
                     QString("166\t161\t138\t128\t63\t43\n47\t65\t66\t92\t136\t294\n"));

            form.TitleEdit->setFocus();
            form.TitleEdit->setSelection(0, 7);
            QVERIFY(chooseFromEdit(altAlone, Qt::Key_C));
            QCOMPARE(QApplication::clipboard()->text(), QString("Example"));
            QCOMPARE(Focused(), form.TitleEdit);
        }
        // The selection put back served that command only: one undone since is not restored.
        QApplication::processEvents();
        form.TitleEdit->deselect();
        NamedChild<QAction>(form, "Cut1")->trigger();
        QCOMPARE(form.TitleEdit->text(), QString("Example from Chapter 5 of Corvash: Velmarra"));
    }

    // Clear Data from the menu, with the focus in the grid, leaves the grid a current cell that
    // takes typing: the one it had, or the nearest the smaller table still has.
    void clearDataKeepsTheFocus()
    {
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.ExampleButtonClick();
        form.DataGrid->setFocus();
        form.DataGrid->setCurrentIndex(At(form, 5, 1));
        QTest::keyClick(form.DataGrid, Qt::Key_D, Qt::AltModifier);
        auto* dataMenu = NamedChild<QMenu>(form, "Data1");
        QTRY_VERIFY(dataMenu->isVisible());
        QTest::keyClick(dataMenu, Qt::Key_C);
        QTRY_VERIFY(!dataMenu->isVisible());
        QCOMPARE(Focused(), form.DataGrid);
        QTest::keyClicks(Focused(), "7");
        form.DataGrid->CommitEditor();
        QCOMPARE(form.Grid().CellText(2, 1), QString("7")); // three categories after Clear Data
    }

    // A block pasted while a cell's editor is open is a block paste at that cell (by Ctrl+V or
    // Edit > Paste); a single value is pasted into the editor as text.
    void blockPastedIntoAnOpenEditor()
    {
        for (const char* how : { "Ctrl+V", "Edit > Paste" }) {
            TRateForm form;
            QVERIFY(ShowActive(form));
            form.DataGrid->setFocus();
            form.DataGrid->setCurrentIndex(At(form, 1, 0));
            QTest::keyClicks(form.DataGrid, "9");
            QWidget* editor = Focused();
            QVERIFY(form.DataGrid->isAncestorOf(editor));
            QApplication::clipboard()->setText("10\t20\n5\t10\n");
            if (QByteArray(how) == "Ctrl+V")
                QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
            else
                NamedChild<QAction>(form, "Paste1")->trigger();
            QCOMPARE(form.Grid().CellText(1, 0), QString("10"));
            QCOMPARE(form.Grid().CellText(2, 0), QString("20"));
            QCOMPARE(form.Grid().CellText(1, 1), QString("5"));
            QCOMPARE(form.Grid().CellText(2, 1), QString("10"));
            QCOMPARE(Focused(), form.DataGrid);
            form.Undo1->trigger();
            QCOMPARE(form.Grid().CellText(1, 0), QString());
        }
        TRateForm form;
        QVERIFY(ShowActive(form));
        form.DataGrid->setFocus();
        form.DataGrid->setCurrentIndex(At(form, 1, 0));
        QTest::keyClicks(form.DataGrid, "9");
        QWidget* editor = Focused();
        QApplication::clipboard()->setText("12\n");
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(qobject_cast<QLineEdit*>(editor)->text(), QString("912"));
    }
};

QTEST_MAIN(KeyboardWindowTest)
#include "KeyboardWindowTest.moc"
