// quarn_demo_firmware: writes a firmware file (".fpf") for the model of each
// camera in a camera file, so that the demo installation folder that
// scripts/run.sh makes offers an update for every demo camera.
//
//     quarn_demo_firmware <camera-file> <folder>
//
// One file per model, named after it ("Quarn_CL-4M-C.fpf"); cameras of the
// same model share it. Prints the files' paths. A CoaXPress model's file
// carries the simulated camera's own description (under the file's name with
// ".xml"): the camera serves what an update wrote, and the search knows a
// camera by its description's vendor, so the updated camera is found again.

#include "Common/common/general_exception.h"
#include "quarn_common/quarn_models.h"
#include "tests/quarn_isp/firmware_file_generator.h"
#include "tests/sim/sim_config.h"
#include "tests/sim/sim_cxp.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <exception>
#include <set>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <camera-file> <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "%s: cannot make %s\n", argv[0], argv[2]);
        return 1;
    }
    try {
        std::set<int> written;
        for (const CamSim::CameraConfig& camera : CamSim::loadConfig(argv[1])) {
            const QString model = QString::fromStdString(camera.identity.model);
            const int id = QuarnCommon::getModelId(model, QString::fromStdString(camera.identity.serial),
                                                   std::stoul(camera.identity.version, nullptr, 16));
            if (!QuarnCommon::isValidModelId(id)) {
                std::fprintf(stderr, "%s: no firmware for %s\n", argv[0], qPrintable(model));
                continue;
            }
            if (!written.insert(id).second)
                continue;
            FirmwareFixture::FileRecipe recipe;
            recipe.model = static_cast<quint32>(id);
            // Enough pages for the update's progress to show.
            recipe.pageCount = 64;
            const QString name = QString(model).replace(' ', '_');
            if (FirmwareFixture::isCoaXPress(recipe.model)) {
                recipe.xml = QByteArray::fromStdString(CamSim::cxpDescriptionXml());
                recipe.xmlFileName = (name + ".xml").toLatin1();
            }
            const QString path = QDir(folder).filePath(name + ".fpf");
            std::printf("%s\n", qPrintable(FirmwareFixture::writeFile(path, FirmwareFixture::build(recipe))));
        }
    } catch (const Common::GeneralException& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.message());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
