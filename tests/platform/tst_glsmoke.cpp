// Proves the machine gives an OpenGL 4.5 core context without a window and that
// pixels rendered into a target can be read back: every GPU test depends on it.
#include <QtTest>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>
#include <QSurfaceFormat>

class TestGlSmoke : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clearAndReadBack();
};

void TestGlSmoke::clearAndReadBack()
{
    QSurfaceFormat format;
    format.setVersion(4, 5);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QOpenGLContext context;
    context.setFormat(format);
    QVERIFY2(context.create(), "no OpenGL context");
    QVERIFY2(context.format().majorVersion() > 4
                 || (context.format().majorVersion() == 4 && context.format().minorVersion() >= 5),
             qPrintable(QStringLiteral("OpenGL %1.%2").arg(context.format().majorVersion())
                            .arg(context.format().minorVersion())));
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    QVERIFY(surface.isValid());
    QVERIFY(context.makeCurrent(&surface));

    QOpenGLFunctions_4_5_Core functions;
    QVERIFY(functions.initializeOpenGLFunctions());
    auto *gl = &functions;
    qInfo("renderer: %s", reinterpret_cast<const char *>(gl->glGetString(GL_RENDERER)));

    GLuint texture = 0, framebuffer = 0;
    gl->glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    gl->glTextureStorage2D(texture, 1, GL_RGBA8, 8, 4);
    gl->glCreateFramebuffers(1, &framebuffer);
    gl->glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    QCOMPARE(gl->glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER),
             static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    gl->glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glViewport(0, 0, 8, 4);
    gl->glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    // A scissored clear marks one corner, so the read-back proves rows and columns too.
    gl->glEnable(GL_SCISSOR_TEST);
    gl->glScissor(0, 0, 2, 1);
    gl->glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glDisable(GL_SCISSOR_TEST);

    std::array<quint8, 8 * 4 * 4> pixels{};
    gl->glReadPixels(0, 0, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    QCOMPARE(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    auto at = [&](int x, int y) {
        const quint8 *p = pixels.data() + (y * 8 + x) * 4;
        return QColor(p[0], p[1], p[2], p[3]);
    };
    QCOMPARE(at(0, 0), QColor(255, 0, 0));
    QCOMPARE(at(1, 0), QColor(255, 0, 0));
    QCOMPARE(at(2, 0), QColor(51, 102, 153));
    QCOMPARE(at(7, 3), QColor(51, 102, 153));

    gl->glDeleteFramebuffers(1, &framebuffer);
    gl->glDeleteTextures(1, &texture);
    context.doneCurrent();
}

QTEST_MAIN(TestGlSmoke)
#include "tst_glsmoke.moc"
