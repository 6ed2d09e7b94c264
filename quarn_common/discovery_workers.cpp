/*
 * Registers once per process the types that discovery reports carry across threads, and turns the
 * exception being handled into text for log records.
 */
#include "quarn_common/discovery_workers.h"

#include "Common/common/general_exception.h"

#include <exception>

namespace QuarnCommon {
namespace Discovery {

void registerTypes()
{
    // Reports cross threads in queued calls, which need the types by name.
    static const bool registered = [] {
        qRegisterMetaType<CameraPort::Handle>("QuarnCommon::CameraPort::Handle");
        qRegisterMetaType<CameraClass>("QuarnCommon::CameraClass");
        return true;
    }();
    (void)registered;
}

QString currentExceptionText()
{
    try {
        // Rethrows the active exception so the clauses can sort it by type; without one, throw;
        // ends the program.
        throw;
    } catch (const Common::GeneralException& e) {
        return QString::fromUtf8(e.message());
    } catch (const SE_Exception& e) {
        return QString::fromStdString(e.message());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace Discovery
} // namespace QuarnCommon
