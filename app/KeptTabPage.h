#pragma once
// A tab of a kind this build cannot show yet (3D view), read from a project and held in its
// stored form so that saving writes it back in its place, as its record in today's form.
#include "view3d/Guide3DViewSettings.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

class KeptTabPage : public QWidget {
public:
    KeptTabPage(const QString &kind, const QJsonObject &json, QWidget *parent = nullptr);
    explicit KeptTabPage(const Guide3DViewSettings &view, QWidget *parent = nullptr);

    const QString &kind() const { return m_kind; }
    // The JSON it was made from.
    const QJsonObject &json() const { return m_json; }
    // 3D views.
    const Guide3DViewSettings &view() const { return m_view; }
    void setView(const Guide3DViewSettings &view) { m_view = view; }
    // The stored title when it is not blank, else empty.
    QString storedTitle() const;

private:
    void buildNotice();

    QString m_kind;
    QJsonObject m_json;
    Guide3DViewSettings m_view;
};

// "3dView": the kind that is kept.
bool isKeptTabKind(const QString &kind);
