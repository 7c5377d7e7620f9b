// Update descriptions: the readers with their alternative keys and levels, the update
// kind, the effective build number with the marker file, and the display text of builds.
#include <QtTest>

#include "online/UpdateInfo.h"

#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

UpdateInfo info(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

void writeMarker(const QString &folder, const QByteArray &content)
{
    QFile file(QDir(folder).filePath(appliedBuildMarkerFileName()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestUpdateInfo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("sha");
        QTest::addColumn<QString>("args");
        QTest::newRow("number build") << QByteArray(R"({"latestBuildNumber":2651})") << "2651" << "" << "" << "";
        QTest::newRow("blank top build falls to latest")
            << QByteArray(R"({"latestBuildNumber":"  ","latest":{"buildNumber":"2652"}})") << "2652" << "" << "" << "";
        QTest::newRow("top level wins for builds")
            << QByteArray(R"({"latestBuildNumber":"2651","latest":{"buildNumber":"2652"}})") << "2651" << "" << "" << "";
        QTest::newRow("later key at the top still beats latest")
            << QByteArray(R"({"latestVersion":"3.0","latest":{"buildNumber":"2652"}})") << "3.0" << "" << "" << "";
        QTest::newRow("latest wins for file properties")
            << QByteArray(R"({"downloadUrl":"a.exe","sha256":"top","installerArgs":"/top",
                             "latest":{"url":"b.zip","fileSha256":" inner ","arguments":"/S"}})")
            << "" << "b.zip" << "inner" << "/S";
        QTest::newRow("top level file properties when latest has none")
            << QByteArray(R"({"installerUrl":"c.exe","checksumSha256":"abc","installArgs":"-q","latest":{}})")
            << "" << "c.exe" << "abc" << "-q";
        QTest::newRow("fractional build rounds") << QByteArray(R"({"serverBuild":2650.6})") << "2651" << "" << "" << "";
        QTest::newRow("a number beyond 64 bits") << QByteArray(R"({"serverBuild":1e20})") << "100000000000000000000"
                                                 << "" << "" << "";
        QTest::newRow("latest that is no object")
            << QByteArray(R"({"latest":"x","url":"d.zip"})") << "" << "d.zip" << "" << "";
        QTest::newRow("bools, nulls and arrays are skipped")
            << QByteArray(R"({"latestBuildNumber":true,"serverBuildNumber":null,"serverBuild":[1],"latestVersion":"7"})")
            << "7" << "" << "" << "";
    }
    void readers()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, latest);
        QFETCH(QString, url);
        QFETCH(QString, sha);
        QFETCH(QString, args);
        const UpdateInfo update = info(json);
        QCOMPARE(updateLatestBuild(update), latest);
        QCOMPARE(updateDownloadUrl(update), url);
        QCOMPARE(updateSha256(update), sha);
        QCOMPARE(updateInstallerArgs(update), args);
    }

    void currentBuild_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("current");
        QTest::newRow("given") << QByteArray(R"({"currentBuildNumber":"2649"})") << "2649";
        QTest::newRow("a bool is skipped for the next key")
            << QByteArray(R"({"currentBuildNumber":true,"clientBuild":2648})") << "2648";
        QTest::newRow("nothing usable: the effective build") << QByteArray(R"({"currentBuildNumber":true})") << "2650";
        QTest::newRow("empty") << QByteArray("{}") << "2650";
    }
    void currentBuild()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, current);
        QCOMPARE(updateCurrentBuild(info(json)), current);
    }

    void kind_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("kind");
        QTest::newRow("upper case with a blank") << QByteArray(R"({"updateType":"ZIP "})") << "package";
        QTest::newRow("folder") << QByteArray(R"({"packageType":"folder"})") << "package";
        QTest::newRow("full in latest") << QByteArray(R"({"type":"exe","latest":{"installerType":"full"}})")
                                        << "package";
        QTest::newRow("installer") << QByteArray(R"({"type":"installer"})") << "exe";
        QTest::newRow("self") << QByteArray(R"({"type":"self"})") << "exe";
        QTest::newRow("unknown kind, zip path with a query")
            << QByteArray("{\"type\":\"msi\",\"downloadUrl\":\"https://x.example/a/setup.ZIP?sig=1.exe#f.exe\"}")
            << "package";
        QTest::newRow("unknown kind, exe path") << QByteArray(R"({"type":"msi","url":"files/setup.exe"})") << "exe";
        QTest::newRow("encoded zip suffix") << QByteArray(R"({"url":"files/setup%2Ezip"})") << "package";
        QTest::newRow("no kind and no address") << QByteArray("{}") << "exe";
        QTest::newRow("no suffix") << QByteArray(R"({"url":"files/tarvolentguide"})") << "exe";
    }
    void kind()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, kind);
        QCOMPARE(updateKind(info(json)), kind);
    }

    void fallbackDescription()
    {
        const UpdateInfo filled = fallbackUpdateInfo(info(R"({"updateAvailable":true,"channel":"beta"})"));
        QCOMPARE(filled.value(QLatin1String("updateAvailable")).toBool(true), false);
        QCOMPARE(filled.value(QLatin1String("currentBuildNumber")).toString(), QStringLiteral("2650"));
        QCOMPARE(filled.value(QLatin1String("channel")).toString(), QStringLiteral("beta"));
        const UpdateInfo kept = fallbackUpdateInfo(info(R"({"currentBuildNumber":7})"));
        QCOMPARE(kept.value(QLatin1String("currentBuildNumber")).toInt(), 7);
    }

    void buildParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("parts");
        QTest::newRow("plain") << "2651" << QList<qint64>{2651};
        QTest::newRow("dotted") << "1.2.10" << QList<qint64>{1, 2, 10};
        QTest::newRow("words") << " build 2651-rc2 " << QList<qint64>{2651, 2};
        QTest::newRow("no digits") << "beta" << QList<qint64>{};
    }
    void buildParts()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, parts);
        QCOMPARE(buildNumberParts(text), parts);
    }

    void effectiveBuild_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("effective");
        QTest::newRow("newer") << "2651" << "2651";
        QTest::newRow("same") << "2650" << "2650";
        QTest::newRow("older") << "2649" << "2650";
        QTest::newRow("newer by a further part, as written") << " 2650.1\n" << "2650.1";
        QTest::newRow("no digits") << "latest" << "2650";
        QTest::newRow("none") << "" << "2650";
        QTest::newRow("trailing zero part is no difference") << "2650.0" << "2650";
    }
    void effectiveBuild()
    {
        QFETCH(QString, marker);
        QFETCH(QString, effective);
        QCOMPARE(effectiveBuildNumberFor(marker), effective);
    }

    void markerFile()
    {
        QTemporaryDir folder;
        QCOMPARE(readAppliedBuildMarker(folder.path()), QString());
        writeMarker(folder.path(), " 2651\r\n");
        QCOMPARE(readAppliedBuildMarker(folder.path()), QStringLiteral("2651"));
    }

    void versionText_data()
    {
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("text");
        QTest::newRow("build number") << "2651" << "1.0.0.2651";
        QTest::newRow("with a dot") << " 2.1 " << "2.1";
        QTest::newRow("empty") << "  " << "Unknown";
    }
    void versionText()
    {
        QFETCH(QString, build);
        QFETCH(QString, text);
        QCOMPARE(buildVersionText(build), text);
    }
};

QTEST_GUILESS_MAIN(TestUpdateInfo)
#include "tst_updateinfo.moc"
