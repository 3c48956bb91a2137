/*
 * Forces two catalogue refreshes to finish in reverse order, using a local server that holds its
 * first reply until the test opens a gate. The two replies differ in one product id, which shows
 * whose answer the model kept.
 */
#include "ModelFixture.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include "LocalServer.h"

using namespace std::chrono_literals;

namespace {

// Starts from the shipped catalogue so the reply remains a full document, with just the first
// product's id replaced as a marker.
std::string shippedWithFirstId(const std::string& id) {
    std::ifstream in(std::string(QL_SOURCE_DIR) + "/resources/catalogue.json");
    std::stringstream text;
    text << in.rdbuf();
    auto doc = nlohmann::json::parse(text.str());
    doc["products"][0]["id"] = id;
    return doc.dump();
}

}  // namespace

class RefreshOrder : public ql::test::ModelFixture {};

// Two refreshes overlap and the older one answers last: what is shown stays
// the newer catalogue, and the model is "checking" until both have ended.
TEST_F(RefreshOrder, ALateOlderAnswerNeverReplacesANewerCatalogue) {
    ql::test::LocalServer server;
    std::atomic<int> requests{0};
    const std::string older = shippedWithFirstId("from-older"), newer = shippedWithFirstId("from-newer");
    server.http().Get("/api/catalogue", [&](const httplib::Request&, httplib::Response& res) {
        // fetch_add returns the count before adding, so exactly one request sees 0 and waits at
        // the gate.
        const bool isFirst = requests.fetch_add(1) == 0;
        if (isFirst) server.release.wait();
        res.set_content(isFirst ? older : newer, "application/json");
    });
    server.start();

    auto model = makeModel();
    model->setServer(server.base());
    auto first = model->refreshCatalogue();
    while (requests.load() < 1) std::this_thread::sleep_for(1ms);
    // Begun only after the server has counted the first request, or the two could arrive in either
    // order and swap replies.
    auto second = model->refreshCatalogue();
    await(second);
    EXPECT_TRUE(model->product("from-newer"));
    // The first refresh is still held at the gate, so the end of the second alone must not clear
    // the checking state.
    EXPECT_TRUE(model->checking());
    server.release.open();
    await(first);
    EXPECT_TRUE(model->product("from-newer"));
    EXPECT_FALSE(model->product("from-older"));
    EXPECT_FALSE(model->checking());
}
