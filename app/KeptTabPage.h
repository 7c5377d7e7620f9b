#pragma once
// A tab of a kind this build cannot show yet (canvas, 3D view, lidar), read from a project
// and held as its JSON so that saving writes it back unchanged in its place.
#include <QJsonObject>
#include <QString>
#include <QWidget>

class KeptTabPage : public QWidget {
public:
    KeptTabPage(const QString &kind, const QJsonObject &json, QWidget *parent = nullptr);

    const QString &kind() const { return m_kind; }
    const QJsonObject &json() const { return m_json; }
    // The JSON's "title" when it is a non-blank string, else empty.
    QString storedTitle() const;

private:
    QString m_kind;
    QJsonObject m_json;
};

// "canvas", "3dView" and "lidar": the kinds that are kept as JSON.
bool isKeptTabKind(const QString &kind);
