// "sbd n": the camera acknowledges at its old rate, then listens at the new
// one. What n means depends on the family: a Camera Link camera takes an index
// of its rate table, the 4K SDI camera its two rates; any other argument, and
// every other camera, gets NAK.

#include "quarn_common/quarn_constants.h"
#include "tests/sim/sim_camera.h"

#include <map>
#include <string>

namespace CamSim {

namespace {

bool isCameraLinkModel(const std::string& model)
{
    using namespace QuarnCommon::Constants;
    for (const char* name :
         {kModelCameraLink2M, kModelCameraLink2MC, kModelCameraLink2MCC, kModelCameraLink4M,
          kModelCameraLink4MC, kModelCameraLink4MCC, kModelCameraLink12M, kModelCameraLink12MC}) {
        if (model == name)
            return true;
    }
    return false;
}

// The rate an "sbd" argument selects on this model; 0 when it selects none.
int rateOf(const std::string& model, const std::string& argument)
{
    static const std::map<std::string, int> cameraLinkRates{{"0", 9600}, {"1", 115200}, {"2", 460800}};
    static const std::map<std::string, int> sdi4KRates{{"0", 115200}, {"1", 460800}};
    const std::map<std::string, int>* rates = nullptr;
    if (isCameraLinkModel(model))
        rates = &cameraLinkRates;
    else if (model.find(QuarnCommon::Constants::kMarker4KSdi) != std::string::npos)
        rates = &sdi4KRates;
    if (!rates)
        return 0;
    const auto found = rates->find(argument);
    return found == rates->end() ? 0 : found->second;
}

const bool registered = registerCommand("sbd", [](Camera& camera, const Command& command) {
    const int rate = rateOf(camera.identityLocked().model, command.argument);
    if (rate == 0)
        return Answer::nak();
    // The answer is already on its way at the old rate when the line changes.
    camera.setBaudRateLocked(rate);
    return Answer::ack();
});

} // namespace

} // namespace CamSim
