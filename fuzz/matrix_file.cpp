// Calibration matrix files: the text read back into a projection and model pair, and the
// pair turned into a projector camera as the matrix import does.
#include "fuzz/FuzzSupport.h"
#include "calibration/CameraEstimation.h"
#include "calibration/MatrixFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    MatrixValues projection{}, model{};
    QString error;
    if (!parseMatrixFileText(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)), &projection,
                             &model, &error))
        return 0;
    ProjectorCameraModel camera;
    cameraModelFromMatrices(projection, model, 1920, 1080, &camera, &error);
    cameraModelFromMatrices(projection, model, 1, 1, &camera, &error);
    return 0;
}
