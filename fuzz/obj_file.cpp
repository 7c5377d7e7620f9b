// Wavefront OBJ files through the reader that fills an imported mesh object.
#include "fuzz/FuzzSupport.h"
#include "scene/geometry/ObjReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    D3D11SceneWidget::GuideObject object;
    QString error;
    parseObjBytes(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)),
                  QStringLiteral("fuzz.obj"), object, &error);
    return 0;
}
