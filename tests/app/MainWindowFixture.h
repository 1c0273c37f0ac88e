#pragma once

#include "ProgramCopy.h"
#include "app/windows/Main.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace pw::test {

// The main window on a copy of the program folder, shown once so that its
// first-show work (work folder, galleries, default theme) has run.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FForm = std::make_unique<TMainForm>();
        // Unsaved work is thrown away without a box, unless a test answers.
        FForm->ProjectPrompts().AskSaveChanges = [this](const QString& text) {
            FSaveQuestions << text;
            return FSaveChangesAnswer;
        };
        FForm->show();
        QApplication::processEvents();
        ASSERT_TRUE(FForm->FirstShowDone());
    }
    void TearDown() override { FForm.reset(); }

    // The archiver and the player that publications call, beside the copy.
    void CopyHelperPrograms()
    {
        for (const char* program : {"morz.dll", "PagewrightPlayer.exe"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(PW_PROGRAM_DIR) + program, FProgram.file(program)));
    }

    ProgramCopy FProgram;
    std::unique_ptr<TMainForm> FForm;
    TMainForm::TSaveChangesAnswer FSaveChangesAnswer = TMainForm::TSaveChangesAnswer::No;
    QStringList FSaveQuestions;
};

} // namespace pw::test
