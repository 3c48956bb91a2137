#include "ModelFixture.h"
#include "tests/engine/MockService.h"

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>

#include "core/Log.h"
#include "platform/DirectRunner.h"

using namespace std::chrono_literals;
using ql::Format;
using ql::Job;
using ql::JobPhase;
using ql::Product;
using Scope = ql::InstalledBundle::Scope;
using PhaseKind = JobPhase::Kind;
namespace fs = std::filesystem;

// The queue end to end: the shipped catalogue's local products into test
// roots, all-users steps run directly; the mock's downloads where a job must
// be slow enough to catch.
class JobQueue : public ql::test::ModelFixture {
protected:
    // Members are built in the order they are declared and destroyed in reverse. The variable and
    // both roots therefore exist before the model below is made, and outlive it.
    ql::test::ScopedEnv dist{"QL_CENTER_DIST", (fs::path(QL_BINARY_DIR) / "dist/dist").string()};
    ql::test::TempDir userRoot, sysRoot;

    // The rescan comes last, once both roots have been swapped, so that what the model takes as
    // installed comes from the test folders.
    std::shared_ptr<ql::AppModel> model = [this] {
        auto m = makeModel();
        m->setServer("");
        m->start(false);
        m->installRoot = userRoot.path();
        m->systemRoot = sysRoot.path();
        m->runnerOverride = std::make_shared<ql::DirectRunner>();
        m->rescan();
        return m;
    }();

    // Returns a copy, which stays valid when a test replaces the catalogue. An unknown id throws
    // with its name instead of leading to a null pointer.
    Product get(const char* id) const {
        const auto* p = model->product(id);
        if (!p) throw std::runtime_error(std::string("no product ") + id);
        return *p;
    }
    void idle() { await(model->whenIdle()); }
    // Needs at least one job. It names whichever job is newest at the time of the call, so a test
    // that needs an older one afterwards has to keep a copy or its id.
    const Job& last() const { return model->jobs().back(); }
};

TEST_F(JobQueue, InstallRepairAndRemoveWithTheirNotes) {
    const Product mstrip = get("mstrip");
    std::vector<std::string> phases;
    // Adds a phase only when it differs from the one before, so a run of progress reports within
    // "Downloading" leaves one entry.
    auto record = [&] {
        if (model->jobs().empty()) return;
        const auto text = std::string(model->jobs().back().phase.text());
        if (phases.empty() || phases.back() != text) phases.push_back(text);
    };
    model->get(mstrip);
    ASSERT_EQ(model->jobs().size(), 1u);
    EXPECT_EQ(last().formats, (std::vector<Format>{Format::vst3, Format::au}));
    EXPECT_EQ(last().kind, Job::Kind::install);
    // One posted report at a time, so that every phase is seen.
    const auto done = model->whenIdle();
    // Taken before any report has run, which is why the first entry is "Waiting".
    record();
    while (!done.isDone()) {
        queue.runOne(50ms);
        record();
    }
    EXPECT_EQ(last().phase, JobPhase::done());
    EXPECT_EQ(last().progress, 1.0);
    EXPECT_EQ(last().note, "Installed for you only.");
    EXPECT_TRUE(last().finished);
    EXPECT_TRUE(model->isInstalled(mstrip));
    EXPECT_EQ(phases.front(), "Waiting");
    EXPECT_EQ(phases.back(), "Done");
    EXPECT_NE(std::find(phases.begin(), phases.end(), "Downloading"), phases.end());
    EXPECT_NE(std::find(phases.begin(), phases.end(), "Installing"), phases.end());

    model->repair(mstrip);
    EXPECT_EQ(last().kind, Job::Kind::repair);
    idle();
    EXPECT_EQ(last().note, "Reinstalled for you only.");

    model->askRemove(mstrip, {Format::au, Format::vst3});
    ASSERT_TRUE(model->removal());
    EXPECT_EQ(model->removal()->plan.scope, Scope::user);
    EXPECT_EQ(model->removal()->plan.items.size(), 2u);
    const auto request = *model->removal();
    // The second argument decides about the presets: false keeps them, as the note below says,
    // while true removes them along with the product.
    model->confirmRemove(request, false);
    EXPECT_FALSE(model->removal());
    EXPECT_EQ(last().kind, Job::Kind::remove);
    // Compared as sets, so the order of a removal's formats is left open, unlike that of the
    // install above.
    EXPECT_EQ(std::set<Format>(last().formats.begin(), last().formats.end()),
              (std::set<Format>{Format::au, Format::vst3}));
    idle();
    EXPECT_EQ(last().note, "Moved to the Trash. Your presets are kept.");
    EXPECT_FALSE(model->isInstalled(mstrip));

    // With nothing left to remove, the request ends in a toast and no removal is left waiting for
    // confirmation.
    model->askRemove(mstrip, {Format::au});
    EXPECT_FALSE(model->removal());
    EXPECT_EQ(model->toast(), "M-Strip is not installed there.");
}

TEST_F(JobQueue, AllUsersNotesAndTheInstalledScopeIsKept) {
    const Product tessera = get("tessera");
    // Nothing is installed yet, but the note follows the kind passed in, so it reads "Updated".
    // With nullopt the caller names no formats and leaves the choice to the model.
    model->install(tessera, std::nullopt, Job::Kind::update, Scope::system);
    idle();
    EXPECT_EQ(last().note, "Updated for all users. Your presets and settings are kept.");
    ASSERT_TRUE(model->inst(tessera));
    EXPECT_EQ(model->inst(tessera)->mainScope(), Scope::system);

    // Without a scope, a removal plans where the product is.
    model->askRemove(tessera, {Format::vst3, Format::au});
    ASSERT_TRUE(model->removal());
    EXPECT_EQ(model->removal()->plan.scope, Scope::system);
    model->confirmRemove(*model->removal(), true);
    idle();
    EXPECT_EQ(last().note, "Removed for all users, with your presets.");
}

TEST_F(JobQueue, RequestsThatQueueNothing) {
    const Product mstrip = get("mstrip");
    // An empty list is not the same as nullopt: it asks for no format at all, so there is nothing
    // to queue.
    model->install(mstrip, std::vector<Format>{});
    EXPECT_TRUE(model->jobs().empty());
    EXPECT_EQ(model->toast(), "M-Strip is not on the download server yet.");

    Product appOnly = mstrip;
    appOnly.name = "Only App";
    // The entry reuses a real artifact, so only its key "app" sets it apart. That key gives no
    // format to install, and the outcome is the same as for the empty list.
    appOnly.artifacts = {{"app", mstrip.artifacts.at("vst3")}};
    model->install(appOnly);
    EXPECT_TRUE(model->jobs().empty());
    EXPECT_EQ(model->toast(), "Only App is not on the download server yet.");

    model->repair(mstrip);  // not installed
    EXPECT_TRUE(model->jobs().empty());

    model->get(mstrip);
    // The first job is still unfinished, so neither a second get nor an update of the same product
    // adds another.
    model->get(mstrip);
    model->update(mstrip);
    EXPECT_EQ(model->jobs().size(), 1u);
    idle();
}

TEST_F(JobQueue, OneAtATimeInOrderAndACancelledWaiterNeverRuns) {
    model->get(get("mstrip"));
    model->get(get("tessera"));
    model->get(get("squeeze-mini"));
    ASSERT_EQ(model->jobs().size(), 3u);
    // The first job gets its task as soon as it is requested. Those behind it stay queued without
    // one until their turn.
    EXPECT_TRUE(model->running());
    EXPECT_TRUE(ql::AppModelTestAccess::hasTask(*model, model->jobs()[0].id));
    EXPECT_FALSE(ql::AppModelTestAccess::hasTask(*model, model->jobs()[1].id));
    EXPECT_EQ(model->jobs()[1].phase, JobPhase::queued());

    // A waiting job has no task to stop, so the cancel takes effect at once, before the queue is
    // run.
    model->cancel(model->jobs()[1]);
    EXPECT_EQ(model->jobs()[1].phase, JobPhase::cancelled());
    EXPECT_EQ(model->jobs()[1].note, "Cancelled before it started.");
    idle();
    const auto& jobs = model->jobs();
    EXPECT_EQ(jobs[0].phase, JobPhase::done());
    EXPECT_EQ(jobs[1].phase, JobPhase::cancelled());
    EXPECT_EQ(jobs[2].phase, JobPhase::done());
    // Equal times are allowed, as both jobs may finish at the same reading of the clock.
    EXPECT_LE(*jobs[0].finished, *jobs[2].finished);
    EXPECT_FALSE(model->isInstalled(get("tessera")));
    EXPECT_FALSE(model->running());
}

TEST_F(JobQueue, FailureIsLoggedAndRetryAsksAgain) {
    ql::Catalogue broken = model->catalogue();
    // Puts a checksum of the right length, 64 hex digits, on each tessera artifact. The file does
    // not match it, so the job fails instead of installing.
    for (auto& p : broken.products)
        if (p.id == "tessera")
            for (auto& [format, artifact] : p.artifacts) artifact.sha256 = std::string(64, '0');
    const ql::Catalogue good = model->catalogue();
    model->setCatalogue(broken);
    model->get(get("tessera"));
    idle();
    ASSERT_EQ(last().phase.kind(), PhaseKind::failed);
    EXPECT_EQ(last().note, last().phase.sentence());
    EXPECT_FALSE(last().note.empty());
    const auto lines = ql::Log::tail(20);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("job Install tessera failed: ") != std::string::npos;
    }));

    model->setCatalogue(good);
    // Copied, because the retry appends a job and last() then names the new one.
    const Job failed = last();
    // A retry leaves the failed job in the list and queues a new one, which uses the catalogue in
    // force now. With the good checksums back, it succeeds.
    model->retry(failed);
    ASSERT_EQ(model->jobs().size(), 2u);
    idle();
    EXPECT_EQ(last().phase, JobPhase::done());
    EXPECT_EQ(last().formats, failed.formats);

    // Gone from the catalogue: a retry does nothing.
    ql::Catalogue without = good;
    std::erase_if(without.products, [](const Product& p) { return p.id == "tessera"; });
    model->setCatalogue(without);
    model->retry(failed);
    EXPECT_EQ(model->jobs().size(), 2u);
}

TEST_F(JobQueue, AProductGoneBeforeItsTurnFailsAndTheQueueGoesOn) {
    model->get(get("mstrip"));
    model->get(get("tessera"));
    model->get(get("squeeze-mini"));
    // The catalogue changes while the second and third jobs wait. A product is looked up when its
    // job's turn comes, not when it is queued, so tessera fails there and squeeze-mini still runs.
    ql::Catalogue without = model->catalogue();
    std::erase_if(without.products, [](const Product& p) { return p.id == "tessera"; });
    model->setCatalogue(without);
    idle();
    EXPECT_EQ(model->jobs()[1].phase, JobPhase::failed("Unknown product"));
    EXPECT_EQ(model->jobs()[1].note, "This product is no longer in the catalogue.");
    EXPECT_EQ(model->jobs()[2].phase, JobPhase::done());

    // Failed jobs count as finished too, so the list ends up empty.
    model->clearFinished();
    EXPECT_TRUE(model->jobs().empty());
}

// A removal whose body has begun, stopped before it has touched anything:
// the short note, and everything still in place.
TEST_F(JobQueue, ARunningRemovalCancelledBeforeItTouchesAnythingSaysCancelled) {
    const Product mstrip = get("mstrip");
    model->install(mstrip, std::vector<Format>{Format::vst3, Format::au});
    idle();
    ASSERT_TRUE(model->isInstalled(mstrip));
    const auto bundles = model->inst(mstrip)->bundles;

    // The body's first report to the main queue waits there until the cancel is in.
    struct Stop {
        std::mutex m;
        std::condition_variable cv;
        bool reached = false, go = false;
    };
    // The callback holds its own reference, so the state lives as long as the callback does.
    auto stop = std::make_shared<Stop>();
    const auto mainThread = std::this_thread::get_id();
    // The wakeup runs on the thread that posts. A post from the main thread must return at once,
    // or the test would wait for a go that only it can give.
    queue.setWakeup([stop, mainThread] {
        if (std::this_thread::get_id() == mainThread) return;
        std::unique_lock lock(stop->m);
        // Once go is set, later posts pass straight through, so only the first report is held
        // back.
        if (stop->go) return;
        stop->reached = true;
        stop->cv.notify_all();
        stop->cv.wait(lock, [&] { return stop->go; });
    });
    model->askRemove(mstrip, {Format::vst3, Format::au});
    ASSERT_TRUE(model->removal());
    model->confirmRemove(*model->removal(), true);
    bool reached = false;
    {
        std::unique_lock lock(stop->m);
        // The time limit turns a removal that never reports into a failed test instead of a hang.
        reached = stop->cv.wait_for(lock, std::chrono::seconds(30), [&] { return stop->reached; });
    }
    if (reached) model->cancel(last());
    {
        // The worker is released whether or not it was seen in time, and before the ASSERT below.
        // That ASSERT returns from the test, and a worker still blocked in the wait could then
        // keep the model from shutting down.
        std::lock_guard lock(stop->m);
        stop->go = true;
        stop->cv.notify_all();
    }
    ASSERT_TRUE(reached);
    idle();
    queue.setWakeup({});

    EXPECT_EQ(last().kind, Job::Kind::remove);
    EXPECT_EQ(last().phase, JobPhase::cancelled());
    EXPECT_EQ(last().note, "Cancelled.");
    EXPECT_TRUE(last().finished);
    for (const auto& b : bundles) EXPECT_TRUE(fs::exists(b.url)) << b.url;
    EXPECT_TRUE(model->isInstalled(mstrip));
    EXPECT_TRUE(model->receipts.receipt("mstrip", Scope::user));
}

TEST_F(JobQueue, ProgressNeverGoesBackAndEndsOnce) {
    // Places a job straight into the list without starting it, so the set and finish calls below
    // are the only things that change it.
    model->setJobs({Job::make("a", Job::Kind::install, {Format::vst3}, Scope::user, wallNow())});
    const std::string id = model->jobs()[0].id;
    ql::AppModelTestAccess::set(*model, id, JobPhase::downloading(), 0.6);
    // The phase moves on, but progress keeps the highest value so far: 0.3 after 0.6 stays 0.6.
    // The 1.7 below is cut to 1.0.
    ql::AppModelTestAccess::set(*model, id, JobPhase::installing(), 0.3);
    EXPECT_EQ(model->jobs()[0].phase, JobPhase::installing());
    EXPECT_EQ(model->jobs()[0].progress, 0.6);
    ql::AppModelTestAccess::set(*model, id, JobPhase::installing(), 1.7);
    EXPECT_EQ(model->jobs()[0].progress, 1.0);
    ql::AppModelTestAccess::finish(*model, id, std::nullopt, std::string("No."), false);
    // A report that arrives after the end is ignored, so a finished job cannot come back to life.
    ql::AppModelTestAccess::set(*model, id, JobPhase::downloading(), 0.1);
    EXPECT_EQ(model->jobs()[0].phase, JobPhase::failed("No."));
}

TEST_F(JobQueue, ClearFinishedKeepsWaitingAndRunningInOrder) {
    auto job = [&](const char* id, JobPhase phase) {
        Job j = Job::make(id, Job::Kind::install, {Format::vst3}, Scope::user, wallNow());
        j.phase = phase;
        return j;
    };
    // Finished and unfinished jobs alternate, so the result shows both which ones go and that "w"
    // still stands before "r".
    model->setJobs({job("w", JobPhase::queued()), job("d", JobPhase::done()), job("r", JobPhase::downloading()),
                    job("f", JobPhase::failed("x"))});
    model->clearFinished();
    ASSERT_EQ(model->jobs().size(), 2u);
    EXPECT_EQ(model->jobs()[0].productId, "w");
    EXPECT_EQ(model->jobs()[1].productId, "r");
}

TEST_F(JobQueue, UpdateAllSaysHowMany) {
    // Nothing is installed, so there is nothing to update, and not even a toast appears.
    model->updateAll();
    EXPECT_FALSE(model->toast());
    const Product mstrip = get("mstrip");
    model->install(mstrip, std::vector<Format>{Format::vst3});
    idle();
    // Pretend the catalogue moved on.
    ql::Catalogue newer = model->catalogue();
    // Raises the catalogue's version above the installed one, which makes mstrip the one product
    // with an update.
    for (auto& p : newer.products)
        if (p.id == "mstrip") p.latest = "9.0.0";
    model->setCatalogue(newer);
    model->updateAll();
    EXPECT_EQ(model->toast(), "Updating 1 plugin. Your presets stay as they are.");
    EXPECT_EQ(last().kind, Job::Kind::update);
    // An update keeps to the formats already installed: only VST3 here, though the catalogue
    // offers an Audio Unit as well.
    EXPECT_EQ(last().formats, std::vector<Format>{Format::vst3});
    idle();
}

// The Audio Unit list is the real home's only, and waits for the music hosts.
class AudioUnitRefresh : public JobQueue {
protected:
    // Base members come first, so the model already exists when HOME changes. Its install root
    // still points at the test folder until a test moves it.
    ql::test::TempDir realHome;
    ql::test::ScopedEnv homeEnv{"HOME", realHome.path().string()};
    ql::test::ScopedEnv xdg{"XDG_DATA_HOME", (realHome / ".local/share").string()};
};

TEST_F(AudioUnitRefresh, WaitsWhileAHostRunsThenRefreshes) {
    // Makes the install root the same folder as HOME, which is what lets an Audio Unit install
    // count for the system's list.
    model->installRoot = realHome.path();
    platform->hosts = {"Logic Pro", "Ableton Live"};
    model->install(get("tessera"), std::vector<Format>{Format::au});
    idle();
    EXPECT_TRUE(model->auRefreshPending());
    EXPECT_EQ(model->toast(),
              "Close Logic Pro, Ableton Live so it sees the change. The Audio Unit list refreshes as soon as it quits.");
    // The status line names only the first host, while the toast lists them all.
    EXPECT_EQ(model->systemStatus().first, "AU refresh waits for Logic Pro");
    // A tick with the hosts still open must leave the refresh pending. The next one, after they
    // have gone, carries it out once.
    model->tick();
    EXPECT_EQ(platform->count("refresh audio units"), 0u);
    platform->hosts.clear();
    model->tick();
    EXPECT_EQ(platform->count("refresh audio units"), 1u);
    EXPECT_FALSE(model->auRefreshPending());
    EXPECT_EQ(model->toast(), "Audio Units refreshed. Your music apps will see the change.");

    // No host: at once, without a word.
    model->install(get("squeeze-mini"), std::vector<Format>{Format::au});
    idle();
    // The count goes from 1 to 2 without a tick, since no host was there to wait for.
    EXPECT_EQ(platform->count("refresh audio units"), 2u);
}

TEST_F(AudioUnitRefresh, TestRootsNeverTouchTheSystemList) {
    // The install root is still the temporary one and not HOME, so even a running host leads to no
    // pending refresh, toast or call.
    platform->hosts = {"Logic Pro"};
    model->install(get("tessera"), std::vector<Format>{Format::au});
    idle();
    EXPECT_FALSE(model->auRefreshPending());
    EXPECT_FALSE(model->toast());
    EXPECT_EQ(platform->count("refresh audio units"), 0u);
}

// Slow downloads from the mock, so that a job can be caught while it runs.
class JobCancel : public ql::test::WithMock<JobQueue> {
protected:
    void SetUp() override {
        mock_->resetDownloads();
        // The throttle is kept in the mock, and some tests lift it midway, so it is set again
        // before each test.
        mock_->control("config", {{"throttle", 400000}});
        model->setServer(mock_->base());
        model->setApi(std::make_shared<ql::ApiClient>(mock_->base(), "test-machine",
                                                      ql::SessionStore(ql::SecretFile(dirs / "session.json"))));
        // Replaces the shipped catalogue, so that get() hands out the mock's products and their
        // downloads are the slow ones.
        ql::Catalogue live = mock_->catalogue();
        model->setCatalogue(live);
    }
    void TearDown() override { mock_->resetDownloads(); }
};

TEST_F(JobCancel, AJobJustStartedIsStoppedThroughItsTaskAndEndsOnce) {
    model->install(get("mstrip"), std::vector<Format>{Format::au});
    // Its phase still reads "Waiting", but its body runs.
    ASSERT_EQ(last().phase, JobPhase::queued());
    // No report has been run since the install, so the phase still looks like that of a waiting
    // job. The cancel has to go by the task instead, and the phase changes only once the queue
    // runs. The note then differs from the "Cancelled before it started." of a true waiter.
    model->cancel(last());
    idle();
    EXPECT_EQ(last().phase, JobPhase::cancelled());
    EXPECT_EQ(last().note, "Cancelled. What was already downloaded is kept, so trying again continues from there.");
}

TEST_F(JobCancel, ADownloadingJobKeepsWhatArrived) {
    model->install(get("mstrip"), std::vector<Format>{Format::au});
    const std::string id = last().id;
    while (last().phase.kind() != PhaseKind::downloading || last().progress <= 0) queue.runOne(50ms);
    // Progress above zero means that part of the file has arrived, so the cache has something to
    // keep.
    model->cancel(last());
    idle();
    EXPECT_EQ(last().phase, JobPhase::cancelled());
    EXPECT_FALSE(model->running());
    // The part stays for the next try, which completes.
    EXPECT_GT(model->cache().bytes(), 0);
    // Lifts the throttle so that the retry can finish quickly.
    mock_->control("config", {{"throttle", 0}});
    model->retry(last());
    idle();
    EXPECT_EQ(last().phase, JobPhase::done());
    EXPECT_NE(last().id, id);
}

TEST_F(JobCancel, ARunningJobStopsBeforeTheModelIsGone) {
    model->install(get("mstrip"), std::vector<Format>{Format::au});
    while (last().phase.kind() != PhaseKind::downloading || last().progress <= 0) queue.runOne(50ms);
    // A copy, because the cache has to be read after the model has been destroyed.
    const ql::DownloadCache cache = model->cache();
    // Destroying the model has to end the running job before it returns, as the size read next is
    // taken as final.
    model.reset();
    // Nothing downloads on behind the model's back.
    const int64_t left = cache.bytes();
    EXPECT_GT(left, 0);
    // Leaves time for a download that was still running to add bytes; an unchanged size shows that
    // there was none.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(cache.bytes(), left);
}

TEST_F(JobCancel, ARemovalCancelledBeforeItsWorkSaysSo) {
    mock_->control("config", {{"throttle", 0}});
    model->install(get("mstrip"), std::vector<Format>{Format::au});
    idle();
    model->install(get("selftest-zip"));  // keeps the queue busy
    model->askRemove(get("mstrip"), {Format::au});
    ASSERT_TRUE(model->removal());
    model->confirmRemove(*model->removal(), false);
    // The removal stands behind the install, so it is cancelled as a waiter. Its note says that it
    // never started, where a removal stopped while running says only "Cancelled."
    model->cancel(last());
    idle();
    EXPECT_EQ(last().note, "Cancelled before it started.");
    EXPECT_TRUE(model->isInstalled(get("mstrip")));
}

// A download folder the engine cannot make: the note says so in a sentence,
// the file system's own text goes to the log.
TEST_F(JobQueue, AFailureOfTheFileSystemIsASentenceAndTheLogKeepsItsText) {
    // A plain file used as the parent of the download folder. No directory can be made beneath a
    // file, whatever rights the test runs with.
    const fs::path blocker = userRoot.path() / "not-a-folder";
    std::ofstream(blocker) << "x";
    model->updateSettings([&](ql::Settings& s) { s.downloadFolder = (blocker / "Downloads").string(); });
    model->get(get("tessera"));
    idle();
    ASSERT_EQ(last().phase.kind(), PhaseKind::failed);
    EXPECT_EQ(last().note, (blocker / "Downloads").string() +
                               " cannot be used: a file stands where a folder should be. Move the file or choose "
                               "another folder, then try again.");
    // The user's sentence is the same in phase and note; the exception's own text, which begins
    // "filesystem error: ", is looked for in the log only.
    EXPECT_EQ(last().phase.sentence(), last().note);
    const auto lines = ql::Log::tail(20);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("job Install tessera failed: filesystem error: ") != std::string::npos;
    })) << (lines.empty() ? "" : lines.back());
}
