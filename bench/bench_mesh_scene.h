#pragma once
// A 3D view holding a wavy mesh of about 1M triangles (a 708 x 708 grid, every inner corner
// shared by six triangles): the scene the export benchmarks write.
#include "scene/core/D3D11SceneWidget.h"
#include "scene/core/SceneObject.h"

class BenchScene : public D3D11SceneWidget {
public:
    BenchScene()
    {
        GuideObject mesh;
        mesh.kind = 6;
        mesh.name = QStringLiteral("Hall");
        mesh.sourceFilePath = QStringLiteral("/show/hall.obj");
        const int n = 708;
        const auto corner = [n](int x, int y) {
            return ColorVertex{x * 0.01f, y * 0.01f, 0.05f * float((x * 7 + y * 3) % 11), 0.5f, 0.5f, 0.5f, 1.0f};
        };
        mesh.meshColorVertices.reserve(qsizetype(n - 1) * (n - 1) * 6);
        for (int y = 0; y + 1 < n; ++y)
            for (int x = 0; x + 1 < n; ++x)
                mesh.meshColorVertices << corner(x, y) << corner(x + 1, y) << corner(x + 1, y + 1) << corner(x, y)
                                       << corner(x + 1, y + 1) << corner(x, y + 1);
        mesh.halfWidth = mesh.halfHeight = 3.54f;
        mesh.halfDepth = 0.25f;
        appendNewObject(std::move(mesh));
    }
};
