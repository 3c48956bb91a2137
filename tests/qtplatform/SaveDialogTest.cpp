// The desktop services that need the widgets application, as the windowed
// app runs them: the save dialog of the diagnostics report.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QWindow>

#include <optional>

#include "DesktopApp.h"
#include "TestEnv.h"
#include "shell/app/QtPlatform.h"

namespace fs = std::filesystem;

namespace {

// Keeps "the callback never ran" apart from "it ran and gave no path": path is empty in both
// cases, so called has to tell them apart.
struct Chosen {
    bool called = false;
    std::optional<fs::path> path;
};

}  // namespace

class SaveDialog : public ::testing::Test {
protected:
    // Made once the application exists.
    void SetUp() override {
        ql::test::desktopApp();
        // The window comes first because the platform is given a plain pointer to it two lines on.
        window.emplace();
        platform.emplace(queue);
        platform->setWindow(&*window);
    }
    void TearDown() override {
        // Reverse of SetUp: the platform goes while the window it was pointed at still exists.
        platform.reset();
        window.reset();
    }
    // Opens the dialog as the report's export does and hands it over.
    QFileDialog& open(Chosen& chosen) {
        // The callback keeps a reference to the caller's Chosen, so that object has to live until
        // the answer has been run by settle().
        platform->chooseSaveLocation("Quellon Center diagnostics 2026-12-01.json",
                                    [&chosen](std::optional<fs::path> where) {
                                        chosen.called = true;
                                        chosen.path = std::move(where);
                                    });
        // The cast gives null both for no dialog and for one of another class; throwing ends the
        // test here instead of returning a reference made from null.
        auto* dialog = qobject_cast<QFileDialog*>(platform->openSaveDialog());
        if (!dialog) throw std::runtime_error("no save dialog open");
        return *dialog;
    }
    // The answer reaches the model through its queue.
    void settle() { queue.runPending(); }

    // Declared before the platform, so it is built before it and destroyed after it.
    ql::MainQueue queue;
    std::optional<QWindow> window;
    std::optional<ql::QtPlatform> platform;
};

TEST_F(SaveDialog, OffersOnlyJsonAndBelongsToTheWindow) {
    Chosen chosen;
    QFileDialog& dialog = open(chosen);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("JSON (*.json)")});
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("json"));
    ASSERT_NE(dialog.windowHandle(), nullptr);
    EXPECT_EQ(dialog.windowHandle()->transientParent(), &*window);
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    // Compares the last path component, which leaves the starting folder out of this test.
    EXPECT_EQ(dialog.selectedFiles().value(0).section('/', -1),
              QStringLiteral("Quellon Center diagnostics 2026-12-01.json"));
    dialog.reject();
}

TEST_F(SaveDialog, TheChosenPathIsJsonAndCancelGivesNone) {
    ql::test::TempDir dir;
    struct Case {
        const char* typed;
        const char* saved;
    };
    // The suffix is added unless the name already ends in it, in either case: report becomes
    // report.json, REPORT.JSON stays as typed, and report.txt keeps its own ending and becomes
    // report.txt.json.
    for (const Case& c : {Case{"report.json", "report.json"}, Case{"report", "report.json"},
                          Case{"report.txt", "report.txt.json"}, Case{"REPORT.JSON", "REPORT.JSON"}}) {
        Chosen chosen;
        QFileDialog& dialog = open(chosen);
        dialog.selectFile(QString::fromStdString((dir / c.typed).string()));
        // QFileDialog::accept is protected, so it is reached by name as a slot.
        QMetaObject::invokeMethod(&dialog, "accept");
        settle();
        ASSERT_TRUE(chosen.called) << c.typed;
        EXPECT_EQ(chosen.path, dir / c.saved) << c.typed;
    }
    Chosen cancelled;
    // Cancelling still calls back, with no path, so the caller is not left waiting for an answer.
    open(cancelled).reject();
    settle();
    EXPECT_TRUE(cancelled.called);
    EXPECT_EQ(cancelled.path, std::nullopt);
}
