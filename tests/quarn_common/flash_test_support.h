#pragma once
// What the flash tests share: the simulated camera behind a pseudo-terminal
// and the real SDI port, a status bar that keeps every text shown on it, and
// the failure text of a call.

#include "Common/common/general_exception.h"
#include "quarn_common/camera_port_sdi.h"
#include "quarn_common/flash_access.h"
#include "quarn_common/quarn_constants.h"
#include "tests/sim/sim_flash.h"
#include "tests/sim/sim_pty.h"

#include <QStatusBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace FlashTestSupport {

using namespace QuarnCommon;

inline std::vector<char> pattern(std::size_t size, int seed = 3)
{
    std::vector<char> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * 131 + seed);
    return data;
}

inline QString failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Common::GeneralException& e) {
        return QString::fromUtf8(e.message());
    }
    return QStringLiteral("<no failure>");
}

// Collects every text a writer shows on its status bar.
struct StatusTexts
{
    StatusTexts()
    {
        bar = std::make_unique<QStatusBar>();
        QObject::connect(bar.get(), &QStatusBar::messageChanged,
                         [this](const QString& text) { texts.push_back(text); });
    }
    std::unique_ptr<QStatusBar> bar;
    std::vector<QString> texts;
};

struct SerialFlash : ::testing::Test
{
    std::shared_ptr<CamSim::Camera> camera;
    std::unique_ptr<CamSim::PtyFrontEnd> pty;
    std::shared_ptr<CamSim::SimFlash> sim;
    CameraPort::Handle port;

    void start(const char* model)
    {
        CamSim::Identity identity;
        identity.model = model;
        camera = std::make_shared<CamSim::Camera>(identity);
        sim = CamSim::flashOf(*camera);
        pty = std::make_unique<CamSim::PtyFrontEnd>(camera);
        port = std::make_shared<CameraPortSDI>(QString::fromStdString(pty->devicePath()));
    }

    void SetUp() override { start(Constants::kModelSdi2K); }

    std::shared_ptr<FlashAccess> flash(QStatusBar* bar = nullptr)
    {
        return FlashAccess::create(port, port->getModelName(), port->getSerialNumber(),
                                   port->getFirmwareVersion(), bar);
    }
};

} // namespace FlashTestSupport
