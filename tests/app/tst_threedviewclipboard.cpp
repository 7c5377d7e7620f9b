// The 3D view and the system clipboard on the real window under Xvfb: copied objects paste
// with unique names in their own view and keep their names in another, only within this
// process (a second process pastes none and says the clipboard holds no image); Copy View
// writes the titled PNG and offers it to file managers, and pasting a picture adds an image
// plane saved in a per-user, owner-only folder.
#include <QtTest>

#include "app/MainWindow.h"
#include "app/ThreeDViewTab.h"
#include "guide/DrawingHelpers.h"
#include "platform/gpu/GpuDevice.h"
#include "scene/core/D3D11SceneWidget.h"
#include "tests/app/clipboard_child.h"
#include "tests/app/threedview_fixture.h"
#include "tests/dialog_answers.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTextStream>

namespace {

const char *const kChildArgument = "--paste-3d-objects-child";
const QString kObjectFormat = QStringLiteral("application/x-tarvolentguide-3d-object-copy");

void useTestSettings(const QString &application)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("TarvolentSolution"));
    QCoreApplication::setApplicationName(application);
}

D3D11SceneWidget *addView(MainWindow &window)
{
    window.show3DView(nullptr);
    return window.threeDViewTabs.constLast()->state()->sceneWidget;
}

void addSelectedBox(D3D11SceneWidget *scene, const QString &name)
{
    scene->addBox(name, 1000, 1000, 1000, -200006);
    scene->selectObject(scene->objectCount() - 1);
}

using threedview_test::showAndActivate;

QString statusText(MainWindow &window)
{
    return window.statusBar()->currentMessage();
}

// The second process: a window of its own with one 3D view pastes what the clipboard
// offers, then prints the view's object count and the status line.
int runPasteChild()
{
    useTestSettings(QStringLiteral("TarvolentGuideThreeDClipboardChild"));
    MainWindow window;
    D3D11SceneWidget *scene = addView(window);
    bool offered = false;
    for (int attempt = 0; attempt < 100 && !offered; ++attempt) {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        offered = data && data->hasFormat(kObjectFormat) && !data->data(kObjectFormat).isEmpty();
        if (!offered)
            QTest::qWait(50);
    }
    if (!offered)
        return 2;
    if (window.paste3DObjects())
        return 3;
    window.pasteClipboardImageTo3DView();
    QTextStream(stdout) << scene->objectCount() << '|' << statusText(window) << Qt::endl;
    return 0;
}

} // namespace

class TestThreeDViewClipboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        useTestSettings(QStringLiteral("tst_threedviewclipboard"));
        QSettings().clear();
    }

    void cleanup()
    {
        QSettings().clear();
        QApplication::clipboard()->clear();
    }

    // The Copy and Paste keys of the tab: each paste into the source view proposes "Copy".
    void pastesIntoTheSameViewGetNumberedCopies()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = addView(window);
        addSelectedBox(scene, QStringLiteral("Box"));
        QTRY_VERIFY(scene->hasFocus());

        QTest::keySequence(scene, QKeySequence::Copy);
        QCOMPARE(statusText(window), QStringLiteral("Copied 1 3D object."));
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), QStringLiteral("TarvolentGuide 3D object copy (1 object)"));
        QCOMPARE(QString::fromUtf8(data->data(kObjectFormat)), window.copied3DObjectsToken);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(window.copied3DObjectsToken)
                    .hasMatch());

        for (int i = 0; i < 3; ++i) {
            QTest::keySequence(scene, QKeySequence::Paste);
            QTRY_VERIFY(scene->hasFocus());
        }
        QCOMPARE(scene->objectDisplayNames(),
                 QList<QString>({QStringLiteral("Box"), QStringLiteral("Box Copy"), QStringLiteral("Box Copy 2"),
                                 QStringLiteral("Box Copy 3")}));
        QCOMPARE(statusText(window), QStringLiteral("Pasted 1 3D object."));
    }

    // Another view keeps the names it does not have yet; the copy outlives the copied objects,
    // and copying nothing keeps it.
    void anotherViewKeepsTheNames()
    {
        MainWindow window;
        D3D11SceneWidget *source = addView(window);
        addSelectedBox(source, QStringLiteral("Box"));
        source->addBox(QStringLiteral("Stage"), 2000, 500, 2000, -200006);
        source->setSelectedObjectIndices({0, 1}, 0);
        window.copySelected3DObjects();
        QCOMPARE(window.copied3DObjectCount, 2);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("TarvolentGuide 3D object copy (2 objects)"));
        QCOMPARE(statusText(window), QStringLiteral("Copied 2 3D objects."));
        QVERIFY(source->removeObjects(0, 2));

        D3D11SceneWidget *target = addView(window);
        QCOMPARE(window.active3DView.sceneWidget, target);
        target->addBox(QStringLiteral("Wall"), 1000, 1000, 1000, -200006);
        target->setCurrentObjectIndex(-1);
        window.copySelected3DObjects();
        QCOMPARE(statusText(window), QStringLiteral("Select a 3D object to copy."));

        QVERIFY(window.paste3DObjects());
        QVERIFY(window.paste3DObjects());
        QCOMPARE(target->objectDisplayNames(),
                 QList<QString>({QStringLiteral("Wall"), QStringLiteral("Box"), QStringLiteral("Stage"),
                                 QStringLiteral("Box Copy"), QStringLiteral("Stage Copy")}));
        QCOMPARE(statusText(window), QStringLiteral("Pasted 2 3D objects."));
        QCOMPARE(source->objectCount(), 0);
    }

    // Without this process's token on the clipboard nothing pastes.
    void onlyTheOwnTokenPastes()
    {
        MainWindow window;
        D3D11SceneWidget *scene = addView(window);
        addSelectedBox(scene, QStringLiteral("Box"));
        window.copySelected3DObjects();
        auto *foreign = new QMimeData;
        foreign->setData(kObjectFormat, QByteArrayLiteral("5a0e7c1e-0000-4000-8000-000000000000"));
        QApplication::clipboard()->setMimeData(foreign);
        QVERIFY(!window.paste3DObjects());
        QApplication::clipboard()->setText(window.copied3DObjectsToken);
        QVERIFY(!window.paste3DObjects());
        QCOMPARE(scene->objectCount(), 1);
    }

    // A second process holds no copy with the token: it pastes no objects and, with no image
    // and no image files on the clipboard, says so.
    void aSecondProcessPastesNoObjects()
    {
        MainWindow window;
        D3D11SceneWidget *scene = addView(window);
        addSelectedBox(scene, QStringLiteral("Box"));
        window.copySelected3DObjects();

        expectChildPrints(kChildArgument, QByteArray("0|Clipboard does not contain an image."));
    }

    // The title's forbidden characters become underscores in the file name; the paste key
    // then adds the copied picture as an image plane.
    void copyViewOffersTheTitledFileAndPastesAsAPlane()
    {
        MainWindow window;
        QVERIFY(showAndActivate(&window));
        D3D11SceneWidget *scene = addView(window);
        addSelectedBox(scene, QStringLiteral("Box"));
        window.active3DView.panel.titleEdit->setText(QStringLiteral("Main: Hall"));
        const QString expected = QDir(clipboardTempDirectory()).filePath(QStringLiteral("Main_ Hall_view.png"));
        QFile::remove(expected);

        window.active3DView.panel.copyViewButton->click();
        QVERIFY(QFileInfo(expected).isFile());
        const QImage written(expected);
        QVERIFY(!written.isNull());
        QCOMPARE(statusText(window),
                 QStringLiteral("Copied 3D View: %1 x %2px").arg(written.width()).arg(written.height()));
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data && data->hasImage());
        const QUrl url = QUrl::fromLocalFile(expected);
        QCOMPARE(data->urls(), QList<QUrl>{url});
        QCOMPARE(data->text(), QDir::toNativeSeparators(expected));
        QCOMPARE(data->data(QStringLiteral("x-special/gnome-copied-files")),
                 QByteArray("copy\n") + url.toEncoded());
        QVERIFY(!data->hasFormat(kObjectFormat));

        QTRY_VERIFY(scene->hasFocus());
        QTest::keySequence(scene, QKeySequence::Paste);
        QCOMPARE(scene->objectCount(), 2);
        scene->setCurrentObjectIndex(1);
        const QFileInfo pasted(scene->currentImageFilePath());
        QCOMPARE(pasted.absolutePath(), pasted3DImagesDirectory());
        QVERIFY2(QRegularExpression(QStringLiteral("^clipboard_3d_\\d{8}_\\d{6}_\\d{3}_[0-9a-f-]{36}\\.png$"))
                     .match(pasted.fileName())
                     .hasMatch(),
                 qPrintable(pasted.fileName()));
        QCOMPARE(scene->currentObjectName(), pasted.completeBaseName());
        QCOMPARE(QImage(pasted.filePath()).size(), written.size());
        QCOMPARE(QSettings().value(QStringLiteral("paths/3dImageImportDirectory")).toString(),
                 pasted3DImagesDirectory());
    }

    // Per user and for the owner alone; looser rights of an existing folder are taken back.
    void thePastedImagesFolderIsTheOwnersAlone()
    {
        const QString folder = pasted3DImagesDirectory();
        QCOMPARE(folder, QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                             .filePath(QStringLiteral("Pasted3DImages")));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(folder) & others, QFile::Permissions());
        QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther | QFile::WriteGroup));
        QCOMPARE(pasted3DImagesDirectory(), folder);
        QCOMPARE(QFile::permissions(folder) & others, QFile::Permissions());
    }

    // A file where the folder should be: a warning, nothing added, the clipboard as it was.
    void anUnusableFolderAddsNothing()
    {
        const QString folder = pasted3DImagesDirectory();
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        MainWindow window;
        D3D11SceneWidget *scene = addView(window);
        QImage picture(32, 16, QImage::Format_RGBA8888);
        picture.fill(Qt::blue);
        QApplication::clipboard()->setImage(picture);
        QString title;
        QString text;
        whenShown<QMessageBox>([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        window.pasteClipboardImageTo3DView();
        QVERIFY(QFile::remove(folder));
        QCOMPARE(title, QStringLiteral("Paste Image"));
        QCOMPARE(text, QStringLiteral("Could not create a folder for pasted images."));
        QCOMPARE(scene->objectCount(), 0);
        QCOMPARE(QApplication::clipboard()->image().size(), picture.size());
    }
};

int main(int argc, char **argv)
{
    gpu::prepareApplication();
    QApplication application(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], kChildArgument) == 0)
        return runPasteChild();
    TestThreeDViewClipboard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_threedviewclipboard.moc"
