// The indented JSON writer against QJsonDocument::toJson(Indented): the same bytes for every
// kind of value at the root and nested at depth, and for a document whose array is spliced
// in from texts written apart; the project text of a large project is what Qt writes too.
#include <QtTest>

#include "guide/GuideJson.h"
#include "project/IndentedJson.h"
#include "project/ProjectDocument.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

class TestIndentedJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesAsQtWritesThem_data();
    void valuesAsQtWritesThem();
    void splicedArrayAsQtWritesIt();
    void projectTextAsQtWritesIt();
};

void TestIndentedJson::valuesAsQtWritesThem_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("ints") << QJsonValue(QJsonArray{0, -1, 7, qint64(1) << 53, std::numeric_limits<qint64>::min(),
                                                    std::numeric_limits<int>::max()});
    QTest::newRow("doubles") << QJsonValue(QJsonArray{0.1, 1.0, 1e6, 1e21, -0.0, 1e-7, 123456789.125,
                                                       9007199254740994.0, -2.5e-300, 1.7976931348623157e308});
    QTest::newRow("not finite") << QJsonValue(QJsonArray{std::nan(""), std::numeric_limits<double>::infinity(),
                                                          -std::numeric_limits<double>::infinity()});
    const QString controls = QString(QChar(1)) + QChar(0x1f) + QChar(8) + QChar(12) + QChar(9) + QChar(10)
                             + QChar(13) + QChar(0x7f);
    QTest::newRow("strings") << QJsonValue(QJsonArray{
        QString(), QStringLiteral("plain"), QStringLiteral("quote \" and \\ backslash / slash"), controls,
        QStringLiteral("무대 Bühne"), QString::fromUcs4(U"\U0001F3AD mask"), QString(QChar(0xd83c)) + "x",
        QString(QChar(0xdc00)), QString(QChar(0xd800))});
    QTest::newRow("other kinds") << QJsonValue(QJsonArray{true, false, QJsonValue(), QJsonArray(), QJsonObject()});
    QJsonObject nested{{"b", QJsonArray{QJsonObject{{"z", 1}, {"a", QJsonArray{QJsonArray{}, 2.5}}}}},
                       {"a key with \"quotes\"", QJsonObject{{"inner", QJsonObject()}}},
                       {"", 3},
                       {"é", "x"}};
    QTest::newRow("nested object") << QJsonValue(nested);
    QTest::newRow("empty object") << QJsonValue(QJsonObject());
}

void TestIndentedJson::valuesAsQtWritesThem()
{
    QFETCH(QJsonValue, value);
    // At the root and two levels down, where the guides of a project stand.
    const QJsonObject root{{"value", value}, {"deeper", QJsonArray{QJsonObject{{"value", value}}}}};
    QCOMPARE(indentedJsonDocument(root), QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (value.isArray())
        QCOMPARE(indentedJsonDocument(QJsonObject{{"a", value}}),
                 QJsonDocument(QJsonObject{{"a", value}}).toJson(QJsonDocument::Indented));
}

void TestIndentedJson::splicedArrayAsQtWritesIt()
{
    GuideSettings first;
    first.explain = QStringLiteral("Hall \"A\"\n무대");
    first.ensureCellColors();
    GuideSettings second;
    second.scale = 1e6;
    second.font_scale = 0.1;
    second.image_objects.append(GuideImageObject());
    for (const QList<GuideSettings> &guides : {QList<GuideSettings>{}, QList<GuideSettings>{first},
                                                QList<GuideSettings>{first, second}}) {
        QJsonArray array;
        QList<QByteArray> texts;
        for (const GuideSettings &guide : guides) {
            array.append(guideSettingsToJson(guide));
            QByteArray text;
            appendIndentedJson(text, guideSettingsToJson(guide), 2);
            texts.append(text);
        }
        const QJsonObject whole{{"active", 0}, {"guides", array}, {"zeta", "last"}};
        QJsonObject placeholder = whole;
        placeholder.insert(QStringLiteral("guides"), QJsonArray());
        QCOMPARE(indentedJsonDocument(placeholder, QStringLiteral("guides"), texts),
                 QJsonDocument(whole).toJson(QJsonDocument::Indented));
    }
}

void TestIndentedJson::projectTextAsQtWritesIt()
{
    // What the project writer gives for many guides with layers, canvases and tabs, against
    // Qt's text of the same tree read back: the reader keeps each number's kind.
    ProjectDocument document;
    for (int g = 0; g < 12; ++g) {
        GuideSettings guide;
        guide.explain = QStringLiteral("Guide %1 \t é").arg(g);
        guide.real_width = 1000 + g;
        guide.scale = 0.25 * g;
        guide.ensureCellColors();
        for (int l = 0; l < 3; ++l) {
            GuideImageObject layer;
            layer.name = QStringLiteral("Layer %1").arg(l);
            layer.center_x = 0.1 * l;
            layer.width = 1e6 * l;
            guide.image_objects.append(layer);
        }
        document.guides.append(guide);
        document.entries.append(ProjectTabEntry{QStringLiteral("guide"), g, {}});
    }
    CanvasTabSettings canvas;
    canvas.title = QStringLiteral("Board");
    CanvasObjectSettings comment;
    comment.objectType = QStringLiteral("comment");
    comment.commentText = QStringLiteral("Door");
    canvas.objects.append(comment);
    document.canvasTabs.append(canvas);
    document.currentTab = 3;
    const QByteArray text = buildProjectJson(document);
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(text, parsed.toJson(QJsonDocument::Indented));
    QCOMPARE(parsed.object().value("guides").toArray().size(), 12);
}

QTEST_MAIN(TestIndentedJson)
#include "tst_indentedjson.moc"
