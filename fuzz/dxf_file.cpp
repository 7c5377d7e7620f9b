// ASCII DXF drawings through the reader that fills a DXF object.
#include "fuzz/FuzzSupport.h"
#include "scene/geometry/DxfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    D3D11SceneWidget::GuideObject object;
    QString error;
    readDxfBytes(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)), object, &error);
    return 0;
}
