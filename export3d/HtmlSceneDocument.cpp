#include "export3d/HtmlSceneDocument.h"

#include <QJsonDocument>

QString htmlObjectMaterial(int index)
{
    return QStringLiteral("scene_%1_material").arg(index + 1);
}

QJsonArray htmlJsonVector(const D3D11SceneWidget::Vector3 &v)
{
    return QJsonArray{double(v.x), double(v.y), double(v.z)};
}

QByteArray htmlSceneJson(const QJsonObject &document)
{
    QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);
    // "<" only ever stands inside strings, where \u003c reads back as the same character.
    json.replace('<', "\\u003c");
    return json;
}
