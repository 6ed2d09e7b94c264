/*
 * Gives the four placeholder operations of the camera-access interface their bodies, each failing
 * at once with "Function not implemented", and defines the interface's virtual destructor.
 */
#include "quarn_common/quarn_camera_access.h"

#include "Common/common/general_exception.h"

namespace QuarnCommon {

QuarnCameraAccess::~QuarnCameraAccess() = default;

// A port that does not override this operation inherits this failure.
void QuarnCameraAccess::unimplementedOperation1()
{
    COMMON_THROW(QStringLiteral("Function not implemented"));
}

void QuarnCameraAccess::unimplementedOperation2()
{
    COMMON_THROW(QStringLiteral("Function not implemented"));
}

void QuarnCameraAccess::unimplementedOperation3()
{
    COMMON_THROW(QStringLiteral("Function not implemented"));
}

void QuarnCameraAccess::unimplementedOperation4()
{
    COMMON_THROW(QStringLiteral("Function not implemented"));
}

} // namespace QuarnCommon
