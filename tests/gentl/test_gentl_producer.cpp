// Loading GenTL producers: the loader's own text, each missing entry point
// in the binding order, GCInitLib once (its error ignored) and GCCloseLib
// exactly once before the library is unloaded.

#include "Common/common/general_exception.h"
#include "Common/gentl/gentl_producer.h"
#include "tests/gentl/sim_producer_fixture.h"

#include <QFile>

#include <dlfcn.h>

namespace {

using TestSupport::SimProducerFixture;

std::string loaderText(const std::string& path)
{
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_EQ(library, nullptr);
    const char* text = dlerror();
    return text ? text : "";
}

TEST_F(SimProducerFixture, RefusesLibrariesItCannotUse)
{
    writeCameras("");
    const std::string junk = folder.path().toStdString() + "/junk.cti";
    QFile file(QString::fromStdString(junk));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared library");
    file.close();

    struct Row
    {
        std::string path;
        std::string failure;
    };
    const Row rows[] = {
        {folder.path().toStdString() + "/missing.cti",
         loaderText(folder.path().toStdString() + "/missing.cti")},
        {junk, loaderText(junk)},
        {QUARN_NOT_A_PRODUCER, "Cannot find function \"GCGetInfo\" in module"},
        // Bound right after GCGetPortURL, before any other table member.
        {QUARN_SIM_CTI_NO_PORT_URLS, "Cannot find function \"GCGetNumPortURLs\" in module"},
        {QUARN_SIM_CTI_NO_BUFFER_INFO, "Cannot find function \"DSGetBufferInfo\" in module"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        std::string failure = "(no failure)";
        try {
            GenTLProducer producer(QString::fromStdString(row.path));
        } catch (const Common::GeneralException& e) {
            failure = e.message();
        }
        EXPECT_FALSE(row.failure.empty());
        EXPECT_EQ(failure, row.failure);
        const auto records = log.capture->taken();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().text, row.failure);
        EXPECT_EQ(records.back().level, 7);
    }
    // A library refused for a missing name was neither initialised nor closed.
    EXPECT_TRUE(traced().empty());
}

TEST_F(SimProducerFixture, InitialisesOnceAndClosesOnceBeforeUnloading)
{
    writeCameras("[camera]\ninterface = coaxpress\nmodel = Quarn CXP-4K\n");
    for (const char* path : {QUARN_SIM_CTI, QUARN_SIM_CTI_INIT_ERROR}) {
        SCOPED_TRACE(path);
        std::remove((folder.path().toStdString() + "/trace.txt").c_str());
        {
            auto producer = std::make_shared<GenTLProducer>(QString::fromUtf8(path));
#define CHECK_BOUND(name) EXPECT_NE(producer->name, nullptr) << #name;
            GENTL_ENTRY_POINTS(CHECK_BOUND)
#undef CHECK_BOUND
            EXPECT_EQ(traced(), std::vector<std::string>{"GCInitLib"});
            {
                // Usable also when GCInitLib reported an error.
                TestSupport::OpenDevice device(*producer, 0, 0);
                EXPECT_EQ(device.deviceId, "QuarnSimDevice0");
            }
            auto share = producer;
            producer.reset();
            EXPECT_EQ(traced(), std::vector<std::string>{"GCInitLib"}); // a share still holds it
        }
        EXPECT_EQ(traced(), (std::vector<std::string>{"GCInitLib", "GCCloseLib", "unloaded"}));
    }
}

} // namespace
