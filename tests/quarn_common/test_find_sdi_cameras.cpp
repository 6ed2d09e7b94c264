// SDI discovery over simulated cameras on pseudo-terminals, mixed with ports
// that hold no camera, another kind of camera or a camera that talks noise:
// threaded and not threaded, every camera is found once, every failure is
// logged for its port, and each search ends with one sigFinished.

#include "Common/common/general_exception.h"
#include "platform/serial_port_list.h"
#include "quarn_common/find_sdi_cameras.h"
#include "quarn_common/quarn_constants.h"
#include "tests/common/test_support.h"
#include "tests/quarn_common/discovery_reports.h"
#include "tests/sim/sim_pty.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace QuarnCommon;

namespace {

QStringList noSystemPorts()
{
    return {};
}

using TestSupport::Reports;

class SdiDiscovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::setSystemSerialPortSource(&noSystemPorts);
        previousPorts = qgetenv("QUARN_SERIAL_PORTS");
    }

    void TearDown() override
    {
        Platform::setSystemSerialPortSource(nullptr);
        qputenv("QUARN_SERIAL_PORTS", previousPorts);
    }

    QString addCamera(const char* model, const std::string& serial,
                      const std::function<void(CamSim::Faults&)>& faults = {})
    {
        CamSim::Identity identity;
        identity.model = model;
        identity.serial = serial;
        auto camera = std::make_shared<CamSim::Camera>(identity);
        if (faults)
            camera->updateFaults(faults);
        ptys.push_back(std::make_unique<CamSim::PtyFrontEnd>(camera));
        return addPort(QString::fromStdString(ptys.back()->devicePath()));
    }

    QString addPort(const QString& path)
    {
        ports.append(path);
        qputenv("QUARN_SERIAL_PORTS", ports.join(':').toUtf8());
        return path;
    }

    // The ports of a typical bench: three cameras among failures of every kind.
    void addMixedPorts()
    {
        sdi[0] = addCamera(Constants::kModelSdi2K, "22A00001");
        silent = addCamera(Constants::kModelSdi2K, "22A00009", [](CamSim::Faults& f) { f.silent = true; });
        // Answers a bare CR with CR LF before its ACK, as interpreters that echo do.
        sdi[1] =
            addCamera(Constants::kModelSdi2KC, "23A00002", [](CamSim::Faults& f) { f.echoEmptyLine = true; });
        coaxpress = addCamera(Constants::kModelCxp2M, "CXP00003");
        noise = addCamera(Constants::kModelSdi2K, "22A00008", [](CamSim::Faults& f) { f.garbage = true; });
        sdi[2] = addCamera(Constants::kModelSdi4K, "C6A00004");
        missing = addPort(QStringLiteral("/dev/quarn-no-such-port"));
    }

    std::vector<std::string> lines(int level) { return log.capture->texts(level); }

    bool logged(int level, const QString& text)
    {
        const auto texts = lines(level);
        return std::count(texts.begin(), texts.end(), text.toStdString()) == 1;
    }

    // Every port's lines: its searching line, then its camera or its failure.
    void expectPortLines()
    {
        for (const QString& port : ports)
            EXPECT_TRUE(logged(5, QString("Searching for camera on SDI port \"%1\"").arg(port)))
                << port.toStdString();
        const char* found[] = {"Quarn SDI-2K 22A00001", "Quarn SDI-2K-C 23A00002", "Quarn SDI-4K C6A00004"};
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(logged(5, QString("Found camera \"%1\" on SDI port \"%2\".").arg(found[i], sdi[i])));
        EXPECT_TRUE(logged(5, silent + " : Timeout waiting for camera to respond (500ms)"));
        EXPECT_TRUE(logged(5, coaxpress + " : Ignoring Quarn CXP-2M found on COM port."));
        EXPECT_TRUE(logged(5, noise + " : Failed to reset port (probably because no camera is present)."));
        const auto info = lines(5);
        EXPECT_TRUE(std::any_of(info.begin(), info.end(), [&](const std::string& text) {
            return text.rfind((missing + " : ").toStdString(), 0) == 0;
        })) << "the missing port's failure is logged under its name";
        EXPECT_TRUE(logged(5, "Found 3 Quarn SDI camera(s)."));
    }

    TestSupport::LogScope log;
    std::vector<std::unique_ptr<CamSim::PtyFrontEnd>> ptys;
    QStringList ports;
    QString sdi[3], silent, coaxpress, noise, missing;
    QByteArray previousPorts;
};

} // namespace

TEST_F(SdiDiscovery, UnthreadedSearchReportsInPortOrderBeforeReturning)
{
    addMixedPorts();
    FindSDICameras search(false);
    Reports reports;
    reports.watch(search);
    search.find();
    EXPECT_EQ(reports.events, (std::vector<std::string>{"22A00001", "23A00002", "C6A00004", "finished 1"}));
    expectPortLines();
}

TEST_F(SdiDiscovery, ThreadedSearchFindsEveryCameraOnceAndEndsOnce)
{
    addMixedPorts();
    auto* search = new FindSDICameras(true);
    Reports reports;
    reports.watch(*search);
    search->find();
    reports.waitForEnd();
    ASSERT_EQ(reports.finished, 1);
    ASSERT_EQ(reports.events.size(), 4u);
    EXPECT_EQ(reports.events.back(), "finished 1") << "the end comes after every camera";
    std::vector<std::string> serials(reports.events.begin(), reports.events.end() - 1);
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<std::string>{"22A00001", "23A00002", "C6A00004"}));
    expectPortLines();

    // No late second end once the threads have wound down.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.finished, 1);
    delete search;
}

TEST_F(SdiDiscovery, WithoutPortsTheSearchEndsAtOnce)
{
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded);
        FindSDICameras search(threaded);
        Reports reports;
        reports.watch(search);
        search.find();
        EXPECT_EQ(reports.events, (std::vector<std::string>{"finished 1"}))
            << "ended inside find, without an event loop";
    }
    EXPECT_EQ(lines(5),
              (std::vector<std::string>{"Found 0 Quarn SDI camera(s).", "Found 0 Quarn SDI camera(s)."}));
}

TEST_F(SdiDiscovery, WorkerThatHitsAnUnexpectedErrorStillEndsTheSearch)
{
    // A receiver that fails with something other than the camera library's
    // exception: the worker logs it, gives up the port, and the search goes
    // on to the next port and ends as usual.
    addCamera(Constants::kModelSdi2K, "22A00001");
    addCamera(Constants::kModelSdi2KC, "23A00002");
    FindSDICameras search(false);
    Reports reports;
    reports.watch(search);
    int calls = 0;
    QObject::connect(&search, &FindSDICameras::sigCameraFound, [&](CameraPort::Handle) {
        if (++calls == 1)
            throw std::runtime_error("receiver out of memory");
    });
    search.find();
    EXPECT_EQ(reports.finished, 1);
    EXPECT_TRUE(logged(7, QString("Search on SDI port \"%1\" failed: receiver out of memory").arg(ports[0])));
    EXPECT_TRUE(logged(5, "Found 2 Quarn SDI camera(s)."));
}

TEST_F(SdiDiscovery, SearchOnItsOwnThreadReportsAcrossThreads)
{
    // The firmware programmer's arrangement: the searcher lives on a thread
    // of its own and its reports reach the window's thread as queued calls.
    addCamera(Constants::kModelSdi2K, "22A00001");
    addCamera(Constants::kModelSdi2KC, "23A00002");
    addPort(QStringLiteral("/dev/quarn-no-such-port"));

    auto* thread = new QThread;
    auto* search = new FindSDICameras(true);
    search->moveToThread(thread);
    QObject window;
    Reports reports;
    std::vector<CameraPort::Handle> held;
    QObject::connect(search, &FindSDICameras::sigCameraFound, &window, [&](CameraPort::Handle port) {
        EXPECT_EQ(QThread::currentThread(), window.thread());
        held.push_back(port);
        reports.events.push_back(port->getSerialNumber().toStdString());
    });
    QObject::connect(search, &FindSDICameras::sigFinished, &window, [&](CameraClass c) {
        ++reports.finished;
        reports.events.push_back("finished " + std::to_string(int(c)));
    });
    QObject::connect(thread, &QThread::started, search, &FindSDICameras::find);
    QObject::connect(search, &FindSDICameras::sigFinished, thread, &QThread::quit);
    QObject::connect(thread, &QThread::finished, search, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QPointer<QThread> running(thread);
    thread->start(QThread::InheritPriority);
    reports.waitForEnd();
    if (running)
        running->wait(5000);

    ASSERT_EQ(reports.finished, 1);
    EXPECT_EQ(reports.events.back(), "finished 1");
    EXPECT_EQ(held.size(), 2u);
    for (const auto& port : held) {
        // The port made on a worker thread answers commands here.
        QString reply;
        EXPECT_TRUE(port->sendCommand(QStringLiteral("ser"), &reply, true));
        EXPECT_EQ(reply, port->getSerialNumber());
    }
}
