/*
 * Feeds mixed URLs to imageFilePathsFromMimeData and checks that only local files with readable
 * image content come back, as absolute paths. Each test works in its own temporary directory.
 */
#include "guidetab/MimeImageFiles.h"

#include <QtTest>

class TestMimeImageFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyReadableLocalImages()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString png = dir.filePath(QStringLiteral("layer.png"));
        QImage image(8, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(png));
        // Content decides, not the name: a PNG without its extension still counts.
        const QString disguised = dir.filePath(QStringLiteral("picture.dat"));
        QVERIFY(QFile::copy(png, disguised));
        const QString text = dir.filePath(QStringLiteral("notes.png"));
        {
            QFile file(text);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not an image at all\n");
        }
        const QString missing = dir.filePath(QStringLiteral("gone.png"));

        QMimeData data;
        // The text file is named .png and the missing file does not exist, so neither can be read
        // as an image; the http address is not a local file.
        data.setUrls({QUrl::fromLocalFile(png), QUrl::fromLocalFile(text), QUrl::fromLocalFile(missing),
                      QUrl(QStringLiteral("http://127.0.0.1/layer.png")), QUrl::fromLocalFile(disguised),
                      QUrl::fromLocalFile(png)});
        // The result keeps the input order, and a file listed twice is returned twice.
        QCOMPARE(imageFilePathsFromMimeData(&data), (QStringList{png, disguised, png}));
    }

    void relativeAndEmptyInput()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(dir.filePath(QStringLiteral("a.png"))));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("a.png"))});
        const QStringList paths = imageFilePathsFromMimeData(&data);
        // Restored before the comparison, because a failing QCOMPARE leaves the function at once
        // and would keep later tests in the temporary directory.
        QDir::setCurrent(previous);
        QCOMPARE(paths, QStringList{QFileInfo(dir.filePath(QStringLiteral("a.png"))).absoluteFilePath()});

        QVERIFY(imageFilePathsFromMimeData(nullptr).isEmpty());
        QMimeData textOnly;
        // A path given as plain text is ignored even though the file exists; only URLs count.
        textOnly.setText(dir.filePath(QStringLiteral("a.png")));
        QVERIFY(imageFilePathsFromMimeData(&textOnly).isEmpty());
    }
};

QTEST_MAIN(TestMimeImageFiles)
#include "tst_mimeimagefiles.moc"
