// SPDX-License-Identifier: MIT
// The main window's progress while a command runs: the bars, their pace
// and direction, and what closing the window does to a running command.
#include "tests/ui/main_window_fixture.h"

using namespace glossmith;
using namespace glossmith::test;

class TestFrmMainProgress : public QObject, protected TMainWindowFixture {
    Q_OBJECT

private slots:
    void init() { Init(); }
    void cleanup() { Cleanup(); }

    void progressIsRepaintedAtRefreshPace()
    {
        TEventCounter paints(FWindow->ProgressBar, QEvent::Paint);
        TReporter& reporter = *FWindow->reporter;
        constexpr int kSteps = 200000;
        QElapsedTimer timer;
        timer.start();
        reporter.SetMax(TProgress::Item, kSteps);
        for (int i = 0; i < kSteps; ++i) {
            reporter.Step(TProgress::Item);
            reporter.ProcessEvents();
        }
        const qint64 elapsed = timer.elapsed();
        // The bar followed the work, but not at every step.
        QVERIFY(FWindow->ProgressBar->value() > 0);
        const qint64 interval = TfrmMain::kRefreshInterval.count();
        QVERIFY2(paints.count <= elapsed / interval + 2,
                 qPrintable(QStringLiteral("%1 paints in %2 ms").arg(paints.count).arg(elapsed)));
        // Setting the position shows at once and exactly.
        reporter.SetPosition(TProgress::Item, 0);
        QCOMPARE(FWindow->ProgressBar->value(), 0);
    }

    // Inside one data file the core lets no events through, yet the item bar
    // follows the steps, repainted no more often than the refresh interval.
    void itemBarFollowsStepsBetweenEvents()
    {
        TReporter& reporter = *FWindow->reporter;
        constexpr int kSteps = 400;
        reporter.SetMax(TProgress::Item, kSteps);
        QList<int> shown;
        connect(FWindow->ProgressBar, &QProgressBar::valueChanged, this, [&](int value) { shown << value; });
        TEventCounter paints(FWindow->ProgressBar, QEvent::Paint);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kSteps; ++i) {
            reporter.Step(TProgress::Item);
            BusyFor(std::chrono::microseconds(500));
        }
        const qint64 elapsed = timer.elapsed();
        const qint64 interval = TfrmMain::kRefreshInterval.count();
        const QString seen = QStringLiteral("%1 values and %2 paints in %3 ms").arg(shown.size()).arg(paints.count).arg(elapsed);
        QVERIFY2(shown.size() >= 2, qPrintable(seen));
        QVERIFY(std::is_sorted(shown.begin(), shown.end()));
        // One paint per interval at most; under Wine, Windows adds paints of
        // its own when the window is exposed, allowed here as many again.
        // Without the limit there would be one per step.
#ifdef Q_OS_WIN
        const qint64 allowed = 2 * (elapsed / interval) + 2;
#else
        const qint64 allowed = elapsed / interval + 2;
#endif
        QVERIFY2(paints.count >= 2 && paints.count <= allowed, qPrintable(seen));
    }

    // The same through the commands: while the one large data file is read
    // (export) or rebuilt (import), the item bar shows values between its
    // ends, rising within each pass over the entries.
    void itemBarMovesWhileADataFileIsWorkedOn_data()
    {
        QTest::addColumn<bool>("import");
        QTest::newRow("export reads") << false;
        QTest::newRow("import rebuilds") << true;
    }

    void itemBarMovesWhileADataFileIsWorkedOn()
    {
        QFETCH(bool, import);
        constexpr int kEntries = 50000;
        WriteFile(StdPath("root/big.std"), WellFormedDataFile(std::vector<std::string>(kEntries, "Cartman")));
        if (import) {
            FDialogs->answers = {Path("root")};
            FWindow->btnDAT->click();
        }
        // However fast the machine, the file takes longer than the refresh
        // interval: the window last let events through before it began. The
        // status line names the file as it is begun (the import's log lines
        // wait until the exchange file is read through).
        bool waited = false;
        FWindow->onStep = [&](TPhase) {
            if (!waited && FWindow->lblFileName->text().endsWith(QStringLiteral("big.std"))) {
                waited = true;
                BusyFor(2 * TfrmMain::kRefreshInterval);
            }
        };
        QList<int> shown;  // values shown while big.std is being worked on
        connect(FWindow->ProgressBar, &QProgressBar::valueChanged, this, [&](int value) {
            if (FWindow->lblFileName->text().endsWith(QStringLiteral("big.std")))
                shown << value;
        });
        FDialogs->answers = {Path("root")};
        (import ? FWindow->btnXML : FWindow->btnDAT)->click();

        FWindow->onStep = nullptr;
        QCOMPARE(FDialogs->errors, QStringList());
        QVERIFY(waited);
        const auto between = [](int value) { return value > 0 && value < kEntries; };
        QVERIFY2(std::any_of(shown.begin(), shown.end(), between), qPrintable(QStringLiteral("%1 values").arg(shown.size())));
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY2(shown[i] > shown[i - 1] || shown[i] == 0, "moved back within a pass");
        CheckIdle();
    }

    // Closing the window while a command runs asks; "Stop" ends the command
    // after the current file with nothing written or changed, says so in the
    // log, and then closes the window.
    void closingDuringACommandStopsItAfterTheCurrentFile_data()
    {
        QTest::addColumn<int>("button");  // 0 export, 1 import, 2 translate
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("logged");
        QTest::newRow("export") << 0 << "An export is running."
                                << "Export stopped by the user; 'export.xml' was not written.";
        QTest::newRow("import") << 1 << "An import is running."
                                << "Import stopped by the user; no data file was changed.";
        QTest::newRow("translate") << 2 << "A merge is running." << "Merge stopped by the user; '%1' was not written.";
    }

    void closingDuringACommandStopsItAfterTheCurrentFile()
    {
        QFETCH(int, button);
        QFETCH(QString, asked);
        QFETCH(QString, logged);
        const char* names[] = {"a.std", "b.std", "c.std", "d.std"};
        for (const char* name : names)
            WriteFile(StdPath(QStringLiteral("root/") + name), WellFormedDataFile({"Hello", name}));
        FDialogs->answers = {Path("root")};
        FWindow->btnDAT->click();
        const std::string exported = ReadFile(StdPath("work/export.xml"));
        // An earlier file to keep: a stopped export must not touch it.
        WriteFile(StdPath("work/export.xml"), exported + "<!-- earlier -->");
        std::map<std::string, std::string> before;
        for (const char* name : names)
            before[name] = ReadFile(StdPath(QStringLiteral("root/") + name));
        const int linesBefore = static_cast<int>(LogLines(*FWindow).size());

        FDialogs->stopAnswers = {true};
        if (button == 2) {
            WriteFile(StdPath("work/fresh.xml"), exported);
            FDialogs->answers = {Path("work/fresh.xml"), Path("work/fresh.xml"), Path("work/out.xml")};
            // At the first chance the merge gives events: at its first
            // step, since the window last let events through long ago.
            QTest::qWait(2 * int(TfrmMain::kRefreshInterval.count()));
            QTimer::singleShot(0, FWindow.get(), [this] { FWindow->close(); });
            FWindow->btnTranslate->click();
            logged = logged.arg(QDir::toNativeSeparators(Path("work/out.xml")));
        } else {
            // While the second data file is worked on: the first is done,
            // and for the import its new version is already written. The
            // status line names it as it is begun.
            bool closed = false;
            FWindow->onStep = [&](TPhase) {
                if (!closed && FWindow->lblFileName->text().endsWith(QStringLiteral("b.std"))) {
                    closed = true;
                    FWindow->close();
                }
            };
            FDialogs->answers = {Path("root")};
            (button == 0 ? FWindow->btnDAT : FWindow->btnXML)->click();
            FWindow->onStep = nullptr;
        }

        QCOMPARE(FDialogs->stopQuestions.size(), 1);
        QVERIFY2(FDialogs->stopQuestions[0].startsWith(asked), qPrintable(FDialogs->stopQuestions[0]));
        QCOMPARE(FDialogs->errors, QStringList());
        const QStringList added = LogLines(*FWindow).mid(linesBefore);
        if (button != 2)  // stopped after the current file, b.std
            QCOMPARE(added, (QStringList{"a.std", "b.std", "", kLogRule, logged}));
        else
            QCOMPARE(added, (QStringList{"", kLogRule, logged}));
        QVERIFY(!FWindow->isVisible());
        CheckIdle();

        // Nothing written, nothing changed, nothing left behind.
        QCOMPARE(ReadFile(StdPath("work/export.xml")), exported + "<!-- earlier -->");
        QVERIFY(!fs::exists(StdPath("work/out.xml")));
        for (const char* name : names)
            QCOMPARE(ReadFile(StdPath(QStringLiteral("root/") + name)), before[name]);
        QCOMPARE(QDir(Path("root")).entryList(QDir::Files), (QStringList{"a.std", "b.std", "c.std", "d.std"}));
        QCOMPARE(QDir(Path("work")).entryList(QDir::Files),
                 (button == 2 ? QStringList{"export.xml", "fresh.xml"} : QStringList{"export.xml"}));
    }

    // A conversion on its second thread stops as the commands on the
    // window's own do: closed while it asks whether to take the
    // translations of changed texts (and told to), it reads the exchange
    // file again, stops there, writes nothing and logs its stop line.
    void closingDuringAConversionStopsItWithNothingWritten()
    {
        MakeTranslatedExchangeFile();
        TNullReporter quiet;
        TMyItems items;
        LoadItemsFromXML(items, quiet, StdPath("work/export.xml"));
        items.GetByID("menu.std", 0)->SetItemValue("New game!");
        items.GetByID("menu.std", 0)->SetItemTranslation("");
        SaveItemsToXML(items, quiet, StdPath("work/export.xml"));
        const std::string exchange = ReadFile(StdPath("work/export.xml"));

        struct TClosingDialogs : TScriptedDialogs {
            QWidget* window = nullptr;
            int Ask(QWidget* parent, const QString& text, const QStringList& buttons, int escape) override
            {
                TScriptedDialogs::Ask(parent, text, buttons, escape);
                window->close();
                return 1;  // take them as they are: the conversion goes on
            }
        };
        FWindow.reset();
        auto dialogs = std::make_unique<TClosingDialogs>();
        TClosingDialogs* closing = dialogs.get();
        FDialogs = closing;
        FWindow = std::make_unique<TWatchedWindow>(std::move(dialogs));
        closing->window = FWindow.get();
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
        const int linesBefore = static_cast<int>(LogLines(*FWindow).size());

        FDialogs->stopAnswers = {true};
        FDialogs->answers = {Path("work/fr.po"), Path("work/export.xml")};
        FWindow->actConvert->trigger();
        QTRY_VERIFY(!FWindow->isVisible());

        QCOMPARE(FDialogs->questions.size(), 1);
        QCOMPARE(FDialogs->stopQuestions.size(), 1);
        QCOMPARE(FDialogs->errors, QStringList());
        const QStringList added = LogLines(*FWindow).mid(linesBefore);
        QVERIFY2(added.size() >= 3, qPrintable(added.join('\n')));
        QCOMPARE(added.mid(added.size() - 3),
                 (QStringList{"", kLogRule, "Convert stopped by the user; nothing was written."}));
        QVERIFY(!added.join('\n').contains("Wrote "));
        QCOMPARE(ReadFile(StdPath("work/export.xml")), exchange);
        QCOMPARE(QDir(Path("work")).entryList(QDir::Files), (QStringList{"export.xml", "fr.po"}));
    }

    // Answering "keep running" keeps the window until the command ends; the
    // window then closes without a question.
    void closingDuringACommandCanLetItFinish()
    {
        MakeRoot();
        FWindow->onLog = [this](const std::string& line) {
            if (line == "menu.std")
                FWindow->close();
        };
        FDialogs->answers = {Path("root")};
        FWindow->btnDAT->click();

        QCOMPARE(FDialogs->stopQuestions.size(), 1);
        QVERIFY(FWindow->isVisible());
        QCOMPARE(LogLines(*FWindow).last(), QStringLiteral("Text items were exported to file 'export.xml'"));
        QCOMPARE(ExchangeItemCount(StdPath("work/export.xml")), std::size_t(4));
        CheckIdle();

        FWindow->onLog = nullptr;
        QVERIFY(FWindow->close());
        QVERIFY(!FWindow->isVisible());
        QCOMPARE(FDialogs->stopQuestions.size(), 1);
    }

    // The lower bar is the whole command and never moves back while it
    // runs, each phase within its share of the bar as the command's row
    // gives it; every phase lets events through (so the window paints to
    // the end), and the status line says the phases without files.
    void progressNeverRunsBackwards_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("command");  // a TCommand
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("statuses");  // seen while the command ran
        QTest::addColumn<bool>("background");  // shown at the refresh pace only: few values
        QTest::addColumn<int>("files");  // data files of 2000 entries: enough that every phase takes a while
        // The export writes each data file's items as it reads it: the status
        // names the data files, and the exchange file only while it is finished;
        // the import and its dry run read the exchange file as they rebuild.
        QTest::newRow("export") << "actExport" << int(TCommand::Export) << QStringList{"root"} << QStringList{} << false << 30;
        QTest::newRow("import") << "actImport" << int(TCommand::Import) << QStringList{"root"}
                                << QStringList{"Replacing data files…"} << false << 30;
        QTest::newRow("dry run") << "actDryRun" << int(TCommand::DryRun) << QStringList{"root"} << QStringList{} << false << 30;
        // The merge streams both files: it needs more of them to take a while.
        QTest::newRow("carry translations")
            << "actMerge" << int(TCommand::Merge) << QStringList{"work/export.xml", "work/export.xml", "work/merged.xml"}
            << QStringList{"Reading export.xml…", "Writing merged.xml…"} << false << 150;
        QTest::newRow("convert") << "actConvert" << int(TCommand::Convert) << QStringList{"work/export.xml", "work/out.po"} << QStringList{}
                                 << true << 30;
        QTest::newRow("check") << "actCheck" << int(TCommand::Check) << QStringList{"work/export.xml"} << QStringList{} << true << 30;
        QTest::newRow("statistics") << "actStats" << int(TCommand::Stats) << QStringList{"work/export.xml"} << QStringList{} << true << 30;
    }

    void progressNeverRunsBackwards()
    {
        QFETCH(QString, action);
        QFETCH(int, command);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, statuses);
        QFETCH(bool, background);
        QFETCH(int, files);
        for (int f = 0; f < files; ++f)
            WriteFile(StdPath(QStringLiteral("root/f%1.std").arg(f)),
                      WellFormedDataFile(std::vector<std::string>(2000, "Cartman " + std::to_string(f))));
        {
            TCommandState state;
            TNullReporter quiet;
            ExportCommand(state, quiet, StdPath("root"), StdPath("work/export.xml"));
        }
        // The status line as each step finds it, and the lowest and highest
        // the lower bar showed in each phase.
        QStringList seen;
        std::map<TPhase, std::pair<int, int>> shownIn;
        FWindow->onStep = [&](TPhase phase) {
            if (!seen.contains(FWindow->lblFileName->text()))
                seen << FWindow->lblFileName->text();
            const int value = FWindow->ProgressBarTotal->value();
            const auto range = shownIn.try_emplace(phase, value, value).first;
            range->second = {std::min(range->second.first, value), std::max(range->second.second, value)};
        };
        QList<int> lower;
        connect(FWindow->ProgressBarTotal, &QProgressBar::valueChanged, this, [&](int value) {
            if (QApplication::overrideCursor() != nullptr)
                lower << value;
        });
        for (const QString& answer : answers)
            FDialogs->answers.push_back(Path(answer));
        FWindow->findChild<QAction*>(action)->trigger();
        QTRY_VERIFY(!FDialogs->calls.empty() && QApplication::overrideCursor() == nullptr);
        FWindow->onStep = nullptr;

        QCOMPARE(FDialogs->errors, QStringList());
        QVERIFY2(background || lower.size() >= 2, qPrintable(QStringLiteral("%1 values").arg(lower.size())));
        QString values;
        for (int v : lower)
            values += QString::number(v) + ' ';
        QVERIFY2(std::is_sorted(lower.begin(), lower.end()), qPrintable(values));
        for (const QString& status : statuses)
            QVERIFY2(seen.contains(status), qPrintable(status + " not in: " + seen.join(" | ")));
        // Each phase of the row within its share, a later one starting where
        // the one before ended; the bar reaches the start of the last one,
        // and moves in the largest where the steps are the window's own.
        const std::vector<TPhaseShare>& phases = CommandRow(static_cast<TCommand>(command)).phases;
        int total = 0;
        for (const TPhaseShare& share : phases)
            total += share.weight;
        QVERIFY(total > 0);
        QCOMPARE(FWindow->ProgressBarTotal->maximum(), int(TCommandProgress::kLowerMax));
        int before = 0, largest = 0;
        for (std::size_t i = 0; i < phases.size(); ++i) {
            const int from = before * 1000 / total, to = (before + phases[i].weight) * 1000 / total;
            before += phases[i].weight;
            if (phases[i].weight > phases[largest].weight)
                largest = int(i);
            const auto range = shownIn.find(phases[i].phase);
            if (range == shownIn.end())
                continue;
            const auto [low, high] = range->second;
            const QString shown = QStringLiteral("phase %1 showed %2 to %3, its share %4 to %5")
                                      .arg(int(phases[i].phase))
                                      .arg(low)
                                      .arg(high)
                                      .arg(from)
                                      .arg(to);
            QVERIFY2(low >= from && high <= to, qPrintable(shown));
            QVERIFY2(i == 0 || low <= from + (to - from) / 10, qPrintable(shown));
        }
        const int lastFrom = (total - phases.back().weight) * 1000 / total;
        QVERIFY2(lastFrom == 0 || (!lower.isEmpty() && *std::max_element(lower.begin(), lower.end()) >= lastFrom),
                 qPrintable(values));
        if (!background) {
            const auto range = shownIn.find(phases[largest].phase);
            QVERIFY2(range != shownIn.end(), "no steps in the largest phase");
            QVERIFY2(range->second.second > range->second.first, "the bar did not move in the largest phase");
        }
        // Events went through in every phase the core announced.
        for (const auto& [phase, events] : FWindow->eventsInPhase)
            QVERIFY2(events > 0, qPrintable(QStringLiteral("no events in phase %1").arg(int(phase))));
        CheckIdle();
    }
};

QTEST_MAIN(TestFrmMainProgress)
#include "test_frmMain_progress.moc"
